#include "Help.h"

#include "Accessibility.h"
#include "Appearance.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QKeySequence>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace kalvor {

namespace {

// Registered by the constructor and cleared by the destructor; it does not own the window.
HelpWindow *currentHelp = nullptr;

// Holds heading text, not anchors: sectionAnchor puts it through headingAnchor, as nameHeadings
// does with the loaded guide. A heading reworded in a guide must be reworded here too, or the two
// anchors no longer match.
struct SectionHeading {
    HelpSection section;
    const char *russian;
    const char *english;
};

// The headings of the windows' sections, as the guides write them.
constexpr SectionHeading kSectionHeadings[] = {
    {HelpSection::MainWindow, "Главное окно", "The main window"},
    {HelpSection::OptimalControlWindow, "Окно оптимального управления",
     "The optimal control window"},
    {HelpSection::DCurveWindow, "Окно кривой D-разбиения", "The D-partition window"},
    {HelpSection::TuningWindow, "Окно настройки коэффициента усиления", "The gain-tuning window"},
    {HelpSection::SummaryWindow, "Сводка проекта", "The design summary"},
};

// What the help window says, and what it names for a screen reader, in a guide's language.
struct HelpTexts {
    const char *title;
    const char *browser;
    const char *view;
    const char *verticalScroll;
    const char *horizontalScroll;
    const char *missingGuide; // %1: the guide's file name
    const char *sectionShown; // %1: the heading of the section shown
};

constexpr HelpTexts kRussianTexts{
    "Kalvor — справка",       "Руководство пользователя", "Текст руководства",
    "Прокрутка по вертикали", "Прокрутка по горизонтали", "Руководство не найдено: нет файла %1.",
    "Раздел руководства: %1"};
constexpr HelpTexts kEnglishTexts{"Kalvor — help",     "User's guide",
                                  "Text of the guide", "Vertical scroll",
                                  "Horizontal scroll", "The guide is missing: no file %1.",
                                  "Guide section: %1"};

const HelpTexts &textsOf(GuideLanguage language) {
    return language == GuideLanguage::Russian ? kRussianTexts : kEnglishTexts;
}

bool holdsBothGuides(const QString &directory) {
    const QDir dir(directory);
    return dir.exists(guideFileName(GuideLanguage::Russian)) &&
           dir.exists(guideFileName(GuideLanguage::English));
}

} // namespace

GuideLanguage guideLanguage(const QLocale &locale) {
    return locale.language() == QLocale::Russian ? GuideLanguage::Russian : GuideLanguage::English;
}

QString guideFileName(GuideLanguage language) {
    return language == GuideLanguage::Russian ? QStringLiteral("guide.ru.md")
                                              : QStringLiteral("guide.md");
}

// Each inner space gives its own hyphen and other signs are dropped without one, so "The
// D-partition window" becomes "the-d-partition-window" and "A & B" becomes "a--b".
QString headingAnchor(const QString &heading) {
    QString anchor;
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            anchor += c;
        else if (c == QLatin1Char(' '))
            anchor += QLatin1Char('-');
    }
    return anchor;
}

QString sectionAnchor(HelpSection section, GuideLanguage language) {
    for (const SectionHeading &heading : kSectionHeadings)
        if (heading.section == section)
            return headingAnchor(QString::fromUtf8(
                language == GuideLanguage::Russian ? heading.russian : heading.english));
    return QString();
}

QStringList nameHeadings(QTextDocument &document) {
    QStringList anchors;
    QHash<QString, int> seen;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A block's length counts its closing separator, so a length of 1 is a heading without
        // text; it gets no anchor and does not count as a repeat.
        if (block.blockFormat().headingLevel() == 0 || block.length() <= 1)
            continue;
        QString anchor = headingAnchor(block.text());
        // The count is kept under the anchor without its number, and the old value is used: three
        // headings "Notes" give "notes", "notes-1" and "notes-2".
        const int earlier = seen[anchor]++;
        if (earlier > 0)
            anchor += QStringLiteral("-%1").arg(earlier);
        QTextCursor cursor(block);
        // Stops before the block's separator, so that only the heading's text is selected.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorNames({anchor});
        // Merging adds the anchor and leaves the heading's other character formatting, such as its
        // size, in place.
        cursor.mergeCharFormat(format);
        anchors << anchor;
    }
    return anchors;
}

namespace {
// Whether the running program is one of this build tree's, not an installed copy.
bool runsFromBuildTree() {
#ifndef KALVOR_BUILD_TREE
    return false; // built outside the project's own build (the fuzz targets)
#else
    const QString program = QDir::cleanPath(QCoreApplication::applicationDirPath());
    const QString tree = QDir::cleanPath(QStringLiteral(KALVOR_BUILD_TREE));
    return program == tree || program.startsWith(tree + QLatin1Char('/'));
#endif
}
} // namespace

QString guideDirectory() {
    QStringList candidates = {
        QDir(QCoreApplication::applicationDirPath())
            .absoluteFilePath(QStringLiteral(KALVOR_GUIDE_RELATIVE_TO_PROGRAM))};
    if (runsFromBuildTree())
        candidates << QStringLiteral(KALVOR_GUIDE_SOURCE_DIR);
    for (const QString &candidate : candidates)
        if (holdsBothGuides(candidate))
            return QDir::cleanPath(candidate);
    return QString();
}

namespace {

QString htmlFileName(GuideLanguage language) {
    return language == GuideLanguage::Russian ? QStringLiteral("guide.ru.html")
                                              : QStringLiteral("guide.html");
}

bool holdsBothPages(const QString &directory) {
    const QDir dir(directory);
    return dir.exists(htmlFileName(GuideLanguage::Russian)) &&
           dir.exists(htmlFileName(GuideLanguage::English));
}

// Runs a helper of the desktop with a fixed argument list and returns what it printed, empty
// when it is missing, fails or takes more than two seconds.
QString desktopToolOutput(const QString &tool, const QStringList &arguments) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return QString();
    QProcess process;
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(500);
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

bool platformHasDesktop() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// The desktop entry (its file name, "….desktop") of the browser registered for HTML pages.
QString registeredBrowserEntry() {
    // Asked once: the answer does not change while the program runs.
    static const QString entry = [] {
        if (!platformHasDesktop())
            return QString();
        const QString answer = desktopToolOutput(
            QStringLiteral("xdg-mime"),
            {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
        return answer.endsWith(QLatin1String(".desktop")) && !answer.contains(QLatin1Char('/'))
                   ? answer
                   : QString();
    }();
    return entry;
}

// The command of a desktop entry (its Exec key) for a URL, as the desktop starts it: %u and %U
// give the whole URL, anchor included, %f and %F the file's path, the other codes nothing; the
// URL goes last when the command names none. Empty when the entry has no command.
QStringList desktopEntryCommand(const QString &entryFile, const QUrl &url) {
    QFile file(entryFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inMainGroup = false;
    QString exec;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Exec="))) {
            exec = line.mid(5);
            break;
        }
    }
    QStringList command;
    bool urlGiven = false;
    for (const QString &word : QProcess::splitCommand(exec)) {
        if (word == QLatin1String("%u") || word == QLatin1String("%U")) {
            command << QString::fromLatin1(url.toEncoded());
            urlGiven = true;
        } else if (word == QLatin1String("%f") || word == QLatin1String("%F")) {
            command << url.toLocalFile();
            urlGiven = true;
        } else if (word.size() == 2 && word.startsWith(QLatin1Char('%'))) {
            continue; // the icon, the name, the entry's file: not needed to open a page
        } else {
            command << QString(word).replace(QLatin1String("%%"), QLatin1String("%"));
        }
    }
    if (!command.isEmpty() && !urlGiven)
        command << QString::fromLatin1(url.toEncoded());
    return command;
}

// The page beside the guide that refers a browser to the section `url` names (PAGE.sections/
// ANCHOR.html): a browser started with a file:// URL drops its anchor. The URL itself when there
// is no such page.
QUrl sectionPage(const QUrl &url) {
    if (!url.isLocalFile() || !url.hasFragment())
        return url;
    const QFileInfo page(url.toLocalFile());
    const QString section =
        QDir(page.absolutePath())
            .filePath(page.completeBaseName() + QStringLiteral(".sections/") +
                      url.fragment(QUrl::FullyDecoded) + QStringLiteral(".html"));
    return QFileInfo(section).isFile() ? QUrl::fromLocalFile(section) : url;
}

bool openInBrowser(const QUrl &guideUrl) {
    const QUrl url = sectionPage(guideUrl);
    // Started from its desktop entry with the whole URL, as the desktop starts it.
    const QString entry =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, registeredBrowserEntry());
    if (!registeredBrowserEntry().isEmpty() && !entry.isEmpty()) {
        QStringList command = desktopEntryCommand(entry, url);
        if (!command.isEmpty()) {
            const QString program = QStandardPaths::findExecutable(command.takeFirst());
            if (!program.isEmpty() && QProcess::startDetached(program, command))
                return true;
        }
    }
    return QDesktopServices::openUrl(url);
}

DesktopBrowser currentBrowser = systemBrowser();

} // namespace

QString guideHtmlDirectory() {
    QStringList candidates = {
        QDir(QCoreApplication::applicationDirPath())
            .absoluteFilePath(QStringLiteral(KALVOR_GUIDE_RELATIVE_TO_PROGRAM))};
#ifdef KALVOR_GUIDE_HTML_BUILD_DIR
    if (runsFromBuildTree())
        candidates << QStringLiteral(KALVOR_GUIDE_HTML_BUILD_DIR);
#endif
    for (const QString &candidate : candidates)
        if (holdsBothPages(candidate))
            return QDir::cleanPath(candidate);
    return QString();
}

QUrl guideHtmlUrl(const QString &directory, HelpSection section, GuideLanguage language) {
    if (directory.isEmpty())
        return QUrl();
    const QString file = QDir(directory).absoluteFilePath(htmlFileName(language));
    if (!QFileInfo(file).isFile())
        return QUrl();
    QUrl url = QUrl::fromLocalFile(file);
    url.setFragment(sectionAnchor(section, language));
    return url;
}

DesktopBrowser systemBrowser() {
    return {[] { return !registeredBrowserEntry().isEmpty(); }, openInBrowser};
}

void setDesktopBrowser(DesktopBrowser browser) {
    const DesktopBrowser system = systemBrowser();
    currentBrowser = {browser.registered ? std::move(browser.registered) : system.registered,
                      browser.open ? std::move(browser.open) : system.open};
}

GuideReader chosenGuideReader() {
    if (qEnvironmentVariable("KALVOR_HELP") == QLatin1String("window"))
        return GuideReader::HelpWindow;
    return currentBrowser.registered() ? GuideReader::Browser : GuideReader::HelpWindow;
}

bool openGuideInBrowser(HelpSection section, GuideLanguage language) {
    if (chosenGuideReader() != GuideReader::Browser)
        return false;
    const QUrl url = guideHtmlUrl(guideHtmlDirectory(), section, language);
    return !url.isEmpty() && currentBrowser.open(url);
}

void GuideBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type) {
    const QString path = name.toLocalFile();
    if (path.endsWith(QLatin1String(".md")))
        type = QTextDocument::MarkdownResource;
    QTextBrowser::doSetSource(name, type);
    // The base class has looked for the fragment before the headings carried their names.
    if (type == QTextDocument::MarkdownResource) {
        nameHeadings(*document());
        if (name.hasFragment())
            showHeading(name.fragment(QUrl::FullyDecoded));
    }
}

QString GuideBrowser::showHeading(const QString &anchor) {
    scrollToAnchor(anchor);
    // The caret at the heading too: a screen reader reads on from the caret, and its
    // "read all" then starts at the section, not at the top of the guide.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0)
            continue;
        QTextCursor first(block); // the format of the heading's first character
        first.movePosition(QTextCursor::NextCharacter);
        if (!first.charFormat().anchorNames().contains(anchor))
            continue;
        setTextCursor(QTextCursor(block));
        return block.text();
    }
    return QString();
}

HelpWindow::HelpWindow(QString directory)
    : QWidget(nullptr, Qt::Window), directory_(std::move(directory)),
      browser_(new GuideBrowser(this)) {
    setObjectName(QStringLiteral("HelpWindow"));
    // Only the main window keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    browser_->setObjectName(QStringLiteral("GuideBrowser"));
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    // Text to be read at length: larger than the windows' designed 11 pixels.
    QFont font = browser_->font();
    font.setPixelSize(14);
    browser_->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(820, 640);
    // Closing hides the window without destroying it, as WA_DeleteOnClose is not set here; the
    // next F1 can show it again.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    currentHelp = this;
}

HelpWindow::~HelpWindow() {
    // The check keeps the registration of a window created after this one.
    if (currentHelp == this)
        currentHelp = nullptr;
}

HelpWindow *HelpWindow::current() {
    return currentHelp;
}

void HelpWindow::showSection(HelpSection section) {
    const GuideLanguage language = guideLanguage(QLocale());
    const HelpTexts &texts = textsOf(language);
    setWindowTitle(QString::fromUtf8(texts.title));
    browser_->setAccessibleName(QString::fromUtf8(texts.browser));
    browser_->viewport()->setAccessibleName(QString::fromUtf8(texts.view));
    browser_->verticalScrollBar()->setAccessibleName(QString::fromUtf8(texts.verticalScroll));
    browser_->horizontalScrollBar()->setAccessibleName(QString::fromUtf8(texts.horizontalScroll));
    const QString file = QDir(directory_).absoluteFilePath(guideFileName(language));
    QString heading;
    if (directory_.isEmpty() || !QFileInfo::exists(file)) {
        loadedFile_.clear();
        browser_->setPlainText(QString::fromUtf8(texts.missingGuide).arg(guideFileName(language)));
    } else {
        QUrl url = QUrl::fromLocalFile(file);
        url.setFragment(sectionAnchor(section, language));
        if (loadedFile_ != file) {
            browser_->clearHistory();
            loadedFile_ = file;
        }
        browser_->setSource(url, QTextDocument::MarkdownResource);
        heading = browser_->showHeading(url.fragment());
    }
    if (!isVisible())
        fitOnScreen();
    show();
    raise();
    activateWindow();
    browser_->setFocus(Qt::OtherFocusReason);
    if (!heading.isEmpty())
        announce(*this, QString::fromUtf8(texts.sectionShown).arg(heading));
}

void HelpWindow::fitOnScreen() {
    // Its frame included, within the available area of its screen, at every scale: moved, and
    // made smaller where it cannot fit whole.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize frame(kFrameWidth, kFrameHeight);
    const QRect outer = fitInside(QRect(pos(), size() + frame), screen->availableGeometry());
    resize(outer.size() - frame);
    move(outer.topLeft());
}

void addHelpKey(QWidget &window, HelpSection section) {
    auto *key = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, &window, [section] {
        if (openGuideInBrowser(section, guideLanguage(QLocale())))
            return;
        if (HelpWindow *help = HelpWindow::current())
            help->showSection(section);
    });
}

} // namespace kalvor
