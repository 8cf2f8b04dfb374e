// F1 in each of the four windows opens the help at that window's section, in the language of
// the locale; the boxes' tooltips: a line of the guide for an input, the whole value for a
// result.
#include "CalcOpt.h"
#include "DCurve.h"
#include "Help.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "Model.h"
#include "NumberText.h"
#include "SummaryForm.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

#include <memory>

using kalvor::GuideLanguage;
using kalvor::HelpSection;

Q_DECLARE_METATYPE(GuideLanguage)
Q_DECLARE_METATYPE(HelpSection)

namespace {

const QLocale russian(QLocale::Russian, QLocale::Russia);
const QLocale english(QLocale::English, QLocale::UnitedStates);

const char *const resultBoxes[] = {"RankUEdit", "RankYEdit", "A11Edit", "A12Edit", "A22Edit"};

bool isResultBox(const QString &name) {
    for (const char *result : resultBoxes)
        if (name == QLatin1String(result))
            return true;
    return false;
}

// The program's four windows and its help window, as main() makes them.
struct Program {
    kalvor::RecordedMessages messages;
    kalvor::HelpWindow help;
    TMainForm main{messages};
    TCalcOptForm calcOpt{main.regulatorData(), messages};
    TDCurveForm dCurve{main.regulatorData(), messages};
    TModelForm model{main.regulatorData(), messages};
    TSummaryForm summary{main.regulatorData(), messages};
    Program() { main.setTaskWindows(&calcOpt, &dCurve, &model); }

    QWidget *window(HelpSection section) {
        switch (section) {
        case HelpSection::MainWindow:
            return &main;
        case HelpSection::OptimalControlWindow:
            return &calcOpt;
        case HelpSection::DCurveWindow:
            return &dCurve;
        case HelpSection::TuningWindow:
            return &model;
        case HelpSection::SummaryWindow:
            return &summary;
        }
        return nullptr;
    }
};

// The anchor of the heading that stands at the top of the help's view.
QString anchorAtTop(const QTextBrowser &browser) {
    QTextBlock block = browser.cursorForPosition(QPoint(8, 8)).block();
    while (block.isValid() && block.blockFormat().headingLevel() == 0)
        block = block.next();
    return block.isValid() ? kalvor::headingAnchor(block.text()) : QString();
}

QString guideText(GuideLanguage language) {
    QFile file(QDir(kalvor::guideDirectory()).filePath(kalvor::guideFileName(language)));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString htmlPage(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The ids of a page's elements, and the headings' among them.
QSet<QString> idsOf(const QString &page, const QString &tags = QStringLiteral("[a-z0-9]+")) {
    QSet<QString> ids;
    const QRegularExpression id(QStringLiteral("<(?:%1) [^>]*id=\"([^\"]+)\"").arg(tags));
    for (const QRegularExpressionMatch &match : id.globalMatch(page))
        ids.insert(match.captured(1));
    return ids;
}

// A desktop browser that records the pages it is asked to open.
struct RecordingBrowser {
    bool registered = true;
    bool starts = true;
    QList<QUrl> opened;
    kalvor::DesktopBrowser seam() {
        return {[this] { return registered; },
                [this](const QUrl &url) {
                    opened << url;
                    return starts;
                }};
    }
};

// The desktop's own browser again, and no choice of the user's, after a test.
struct BrowserRestored {
    ~BrowserRestored() {
        kalvor::setDesktopBrowser({});
        qunsetenv("KALVOR_HELP");
    }
};

} // namespace

class TestHelpKeys : public QObject {
    Q_OBJECT
private slots:
    void f1OpensTheWindowsSection_data();
    void f1OpensTheWindowsSection();
    void f1OpensTheHtmlSectionInTheBrowser_data();
    void f1OpensTheHtmlSectionInTheBrowser();
    void helpWindowWhenTheBrowserIsNotTheReader_data();
    void helpWindowWhenTheBrowserIsNotTheReader();
    void htmlGuideIsADocument_data();
    void htmlGuideIsADocument();
    void inputToolTipsAreLinesOfTheGuide_data();
    void inputToolTipsAreLinesOfTheGuide();
    void resultToolTipShowsTheWholeNumber();
};

void TestHelpKeys::f1OpensTheWindowsSection_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<GuideLanguage>("language");
    QTest::newRow("Russian locale, Russian guide") << russian << GuideLanguage::Russian;
    QTest::newRow("English locale, English guide") << english << GuideLanguage::English;
}

// F1 pressed in a control of each window in turn, the help already open at another section.
void TestHelpKeys::f1OpensTheWindowsSection() {
    QFETCH(QLocale, locale);
    QFETCH(GuideLanguage, language);
    QLocale::setDefault(locale);
    Program program;
    for (HelpSection section : kalvor::kHelpSections) {
        QWidget *window = program.window(section);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, Qt::Key_F1);
        QTRY_VERIFY(program.help.isVisible());
        const QString anchor = kalvor::sectionAnchor(section, language);
        QCOMPARE(anchorAtTop(*program.help.browser()), anchor);
        QTRY_VERIFY(program.help.browser()->hasFocus());
        QVERIFY(program.help.browser()->toPlainText().contains(
            language == GuideLanguage::Russian ? QStringLiteral("руководство пользователя")
                                               : QStringLiteral("user's guide")));
    }
    QTest::keyClick(program.help.browser(), Qt::Key_Escape);
    QVERIFY(!program.help.isVisible());
}

void TestHelpKeys::f1OpensTheHtmlSectionInTheBrowser_data() {
    f1OpensTheWindowsSection_data();
}

// With a browser registered, F1 in each window opens the installed page of the locale's language
// at a heading of that window's section; the help window stays closed.
void TestHelpKeys::f1OpensTheHtmlSectionInTheBrowser() {
    QFETCH(QLocale, locale);
    QFETCH(GuideLanguage, language);
    QLocale::setDefault(locale);
    BrowserRestored restored;
    RecordingBrowser browser;
    kalvor::setDesktopBrowser(browser.seam());
    const QString directory = kalvor::guideHtmlDirectory();
    QVERIFY(!directory.isEmpty());
    Program program;
    for (HelpSection section : kalvor::kHelpSections) {
        QWidget *window = program.window(section);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        browser.opened.clear();
        QTest::keyClick(target, Qt::Key_F1);
        QCOMPARE(browser.opened.size(), 1);
        const QUrl url = browser.opened.first();
        QVERIFY(url.isLocalFile());
        QCOMPARE(QFileInfo(url.toLocalFile()).absolutePath(), directory);
        QCOMPARE(url.fragment(QUrl::FullyDecoded), kalvor::sectionAnchor(section, language));
        const QString page = htmlPage(url.toLocalFile());
        QVERIFY(page.contains(QStringLiteral("<html lang=\"%1\">")
                                  .arg(language == GuideLanguage::Russian ? "ru" : "en")));
        QVERIFY2(idsOf(page, QStringLiteral("h1|h2|h3")).contains(url.fragment(QUrl::FullyDecoded)),
                 qPrintable(url.fragment(QUrl::FullyDecoded)));
        QVERIFY(!program.help.isVisible());
    }
}

void TestHelpKeys::helpWindowWhenTheBrowserIsNotTheReader_data() {
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("userChoseWindow");
    QTest::addColumn<int>("pagesOpened");
    QTest::newRow("no browser registered") << false << true << false << 0;
    QTest::newRow("the browser does not start") << true << false << false << 1;
    QTest::newRow("the user chose the help window") << true << true << true << 0;
}

// F1 falls back on the help window, at the window's section.
void TestHelpKeys::helpWindowWhenTheBrowserIsNotTheReader() {
    QFETCH(bool, registered);
    QFETCH(bool, starts);
    QFETCH(bool, userChoseWindow);
    QFETCH(int, pagesOpened);
    QLocale::setDefault(russian);
    BrowserRestored restored;
    if (userChoseWindow)
        qputenv("KALVOR_HELP", "window");
    RecordingBrowser browser{registered, starts, {}};
    kalvor::setDesktopBrowser(browser.seam());
    Program program;
    program.dCurve.show();
    program.dCurve.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&program.dCurve));
    QTest::keyClick(&program.dCurve, Qt::Key_F1);
    QCOMPARE(browser.opened.size(), pagesOpened);
    QTRY_VERIFY(program.help.isVisible());
    QCOMPARE(anchorAtTop(*program.help.browser()),
             kalvor::sectionAnchor(HelpSection::DCurveWindow, GuideLanguage::Russian));
}

void TestHelpKeys::htmlGuideIsADocument_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("formulas");
    QTest::newRow("Russian guide") << QStringLiteral("guide.ru.html") << true;
    QTest::newRow("English guide") << QStringLiteral("guide.html") << true;
    QTest::newRow("validation report") << QStringLiteral("validation.html") << false;
}

// Each page of the HTML guide: every picture has a text alternative, every link within the
// guide reaches an element of its page, every formula has its words for a screen reader.
void TestHelpKeys::htmlGuideIsADocument() {
    QFETCH(QString, file);
    QFETCH(bool, formulas);
    const QDir directory(kalvor::guideHtmlDirectory());
    const QString page = htmlPage(directory.filePath(file));
    QVERIFY(!page.isEmpty());
    int pictures = 0;
    const QRegularExpression image(QStringLiteral("<img ([^>]*)>"));
    const QRegularExpression alt(QStringLiteral("\\balt=\"[^\"]*\\S[^\"]*\""));
    for (const QRegularExpressionMatch &match : image.globalMatch(page)) {
        ++pictures;
        QVERIFY2(alt.match(match.captured(1)).hasMatch(), qPrintable(match.captured(0)));
    }
    QVERIFY(pictures > 0);
    int links = 0;
    const QRegularExpression link(QStringLiteral("<a [^>]*href=\"([^\"]*)\""));
    for (const QRegularExpressionMatch &match : link.globalMatch(page)) {
        const QUrl target(match.captured(1));
        if (!target.scheme().isEmpty())
            continue; // a page outside the guide
        ++links;
        const QString targetFile = target.path().isEmpty() ? file : target.path();
        QVERIFY2(!targetFile.endsWith(QLatin1String(".md")), qPrintable(match.captured(1)));
        const QString targetPage = htmlPage(directory.filePath(targetFile));
        QVERIFY2(!targetPage.isEmpty(), qPrintable(match.captured(1)));
        if (target.hasFragment())
            QVERIFY2(idsOf(targetPage).contains(target.fragment(QUrl::FullyDecoded)),
                     qPrintable(match.captured(1)));
    }
    QVERIFY(links > 0);
    // Each section has a page beside the guide that refers a browser to it (a browser started
    // with a file's URL drops the anchor).
    const QString stem = QFileInfo(file).completeBaseName();
    const QSet<QString> sections = idsOf(page, QStringLiteral("h2"));
    QVERIFY(!sections.isEmpty());
    for (const QString &section : sections) {
        const QString referrer =
            htmlPage(directory.filePath(stem + QStringLiteral(".sections/") + section + ".html"));
        const QRegularExpression refresh(
            QStringLiteral("<meta http-equiv=\"refresh\" content=\"0; url=([^\"]+)\">"));
        const QRegularExpressionMatch match = refresh.match(referrer);
        QVERIFY2(match.hasMatch(), qPrintable(section));
        const QUrl target = QUrl::fromEncoded(match.captured(1).toLatin1());
        QCOMPARE(target.path(), QStringLiteral("../") + file);
        QCOMPARE(target.fragment(QUrl::FullyDecoded), section);
    }
    const int typeset = int(page.count(QStringLiteral("<pre aria-hidden=\"true\">")));
    const int spoken = int(page.count(QStringLiteral("<p class=\"spoken\">")));
    QCOMPARE(spoken, typeset);
    QCOMPARE(typeset > 0, formulas);
}

void TestHelpKeys::inputToolTipsAreLinesOfTheGuide_data() {
    f1OpensTheWindowsSection_data();
}

// Every edit box of the four windows has a tooltip: an input box one line that its guide's
// tables give, a result box its text; the accessible description is still its own.
void TestHelpKeys::inputToolTipsAreLinesOfTheGuide() {
    QFETCH(QLocale, locale);
    QFETCH(GuideLanguage, language);
    QLocale::setDefault(locale);
    const QString guide = guideText(language);
    QVERIFY(!guide.isEmpty());
    Program program;
    int inputs = 0;
    for (HelpSection section : kalvor::kHelpSections)
        for (QLineEdit *box : program.window(section)->findChildren<QLineEdit *>()) {
            if (box->objectName().isEmpty())
                continue; // the combo box's own field
            const QString tip = box->toolTip();
            if (isResultBox(box->objectName())) {
                QCOMPARE(tip, box->text());
            } else {
                ++inputs;
                QVERIFY2(!tip.isEmpty(), qPrintable(box->objectName()));
                QVERIFY2(guide.contains(QStringLiteral("| %1 |\n").arg(tip)), qPrintable(tip));
            }
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
            QVERIFY(accessible);
            QVERIFY2(accessible->text(QAccessible::Description) != tip || tip.isEmpty(),
                     qPrintable(box->objectName()));
        }
    QCOMPARE(inputs, 13 + 2 * 4); // the main window and the two simulation windows
}

// A plant whose A11 is tiny: the box cuts the number at its edge, the tooltip shows all of it.
void TestHelpKeys::resultToolTipShowsTheWholeNumber() {
    QLocale::setDefault(russian);
    Program program;
    const struct {
        const char *box;
        const char *text;
    } plant[] = {
        {"qEdit", "0,01"}, {"a1Edit", "-1"}, {"a2Edit", "-1"}, {"b0Edit", "0"}, {"b1Edit", "0,1"}};
    for (const auto &input : plant)
        program.main.findChild<QLineEdit *>(QLatin1String(input.box))
            ->setText(QString::fromLatin1(input.text));
    auto *compute = program.main.findChild<QPushButton *>(QStringLiteral("GetCoefButton"));
    QTest::mouseClick(compute, Qt::LeftButton);

    auto *box = program.main.findChild<QLineEdit *>(QStringLiteral("A11Edit"));
    const QString whole = kalvor::writeNumber(program.main.regulatorData().A11, russian);
    QVERIFY2(whole.contains(QLatin1Char('E')), qPrintable(whole));
    QCOMPARE(box->text(), whole);
    QCOMPARE(box->toolTip(), whole);
    QVERIFY(box->fontMetrics().horizontalAdvance(whole) > box->contentsRect().width());
    // Typed over, the box's tooltip follows its text.
    box->setText(QStringLiteral("1"));
    QCOMPARE(box->toolTip(), QStringLiteral("1"));
}

QTEST_MAIN(TestHelpKeys)
#include "test_help_keys.moc"
