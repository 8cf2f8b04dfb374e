// The help window over the guides of the source tree: the anchors of their headings, the
// sections that F1 opens, their links and pictures, Escape, and a guide that is missing.
#include "Help.h"

#include "Appearance.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

using kalvor::GuideLanguage;
using kalvor::HelpSection;
using kalvor::HelpWindow;

// The metatypes let both enums stand as columns of the test tables and be fetched back by QFETCH.
Q_DECLARE_METATYPE(GuideLanguage)
Q_DECLARE_METATYPE(HelpSection)

namespace {

// The tests set one of these as the default locale before they make a help window, which is given
// no language of its own.
const QLocale russian(QLocale::Russian, QLocale::Russia);
const QLocale english(QLocale::English, QLocale::UnitedStates);

QLocale localeOf(GuideLanguage language) {
    return language == GuideLanguage::Russian ? russian : english;
}

// The anchor of the heading that stands at the top of the browser's view.
QString anchorAtTop(const QTextBrowser &browser) {
    // The point is in the coordinates of the view, a few pixels inside its corner, so it meets the
    // first visible block.
    QTextBlock block = browser.cursorForPosition(QPoint(8, 8)).block();
    // Level 0 is ordinary text. It is skipped downwards, so the result is the first heading at or
    // below the top, or empty if none follows. The anchor comes from the text alone, without the
    // number that a repeated heading gets.
    while (block.isValid() && block.blockFormat().headingLevel() == 0)
        block = block.next();
    return block.isValid() ? kalvor::headingAnchor(block.text()) : QString();
}

// What the notice of a window says while it shows, empty while none shows.
QString shownNotice(QWidget &window) {
    for (QWidget *child : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
        if (child->isVisible() && iface && iface->role() == QAccessible::Notification)
            return iface->text(QAccessible::Name);
    }
    return QString();
}

// An unreadable guide gives an empty text. Callers must check for that, or their loops over links
// or pictures would pass with nothing to look at.
QString guideText(GuideLanguage language) {
    QFile file(QDir(kalvor::guideDirectory()).filePath(kalvor::guideFileName(language)));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The default locale is shared by the whole process and is not put back, so each test that makes a
// HelpWindow sets it first and does not depend on the test before.
class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void headingAnchorIsGitHubs_data();
    void headingAnchorIsGitHubs();
    void repeatedHeadingsAreNumbered();
    void everyWindowsSectionOpensAtItsHeading_data();
    void everyWindowsSectionOpensAtItsHeading();
    void linksOfTheGuidesLeadToHeadings_data();
    void linksOfTheGuidesLeadToHeadings();
    void picturesOfTheGuidesShow_data();
    void picturesOfTheGuidesShow();
    void escapeClosesTheHelp();
    void aMissingGuideIsSaidSo();
};

void TestHelp::headingAnchorIsGitHubs_data() {
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("Cyrillic, capital Latin letter, hyphen")
        << QStringLiteral("Окно кривой D-разбиения") << QStringLiteral("окно-кривой-d-разбиения");
    QTest::newRow("slash dropped") << QStringLiteral("Three passes and the 3/4 rule")
                                   << QStringLiteral("three-passes-and-the-34-rule");
    QTest::newRow("apostrophe dropped") << QStringLiteral("The rank test against Octave's rank")
                                        << QStringLiteral("the-rank-test-against-octaves-rank");
    QTest::newRow("colon dropped, blanks kept as hyphens")
        << QStringLiteral("Kalvor: user's guide") << QStringLiteral("kalvor-users-guide");
    // The comma goes and the blank after it becomes one hyphen; ё must not turn into е.
    QTest::newRow("letter ё kept") << QStringLiteral("Общее для окон расчета, ещё")
                                   << QStringLiteral("общее-для-окон-расчета-ещё");
}

// Letters become small, blanks become hyphens, hyphens and digits stay, and other punctuation
// vanishes without a gap: "3/4" gives "34".
void TestHelp::headingAnchorIsGitHubs() {
    QFETCH(QString, heading);
    QFETCH(QString, anchor);
    QCOMPARE(kalvor::headingAnchor(heading), anchor);
}

void TestHelp::repeatedHeadingsAreNumbered() {
    QTextDocument document;
    document.setMarkdown(
        QStringLiteral("# Errors\n\ntext\n\n## Errors\n\n## Other\n\n## Errors\n"));
    // The count goes by text, whatever the level of the heading and whatever stands between. The
    // first keeps the plain anchor, so the third "Errors" ends in -2.
    QCOMPARE(kalvor::nameHeadings(document),
             QStringList({"errors", "errors-1", "other", "errors-2"}));
}

void TestHelp::everyWindowsSectionOpensAtItsHeading_data() {
    QTest::addColumn<GuideLanguage>("language");
    QTest::addColumn<HelpSection>("section");
    // Every language is paired with every section. The row name takes the English anchor for both
    // guides, while the test looks up the anchor in the guide's own language.
    for (GuideLanguage language : {GuideLanguage::Russian, GuideLanguage::English})
        for (HelpSection section : kalvor::kHelpSections)
            QTest::addRow("%s, %s", qPrintable(kalvor::guideFileName(language)),
                          qPrintable(kalvor::sectionAnchor(section, GuideLanguage::English)))
                << language << section;
}

void TestHelp::everyWindowsSectionOpensAtItsHeading() {
    QFETCH(GuideLanguage, language);
    QFETCH(HelpSection, section);
    QLocale::setDefault(localeOf(language));
    HelpWindow help;
    help.showSection(section);
    const QString anchor = kalvor::sectionAnchor(section, language);
    QVERIFY(help.isVisible());
    QVERIFY2(kalvor::nameHeadings(*help.browser()->document()).contains(anchor),
             qPrintable(anchor));
    QCOMPARE(anchorAtTop(*help.browser()), anchor);
    // The caret stands at the heading, where a screen reader reads on from; the heading is said.
    const QTextBlock caretBlock = help.browser()->textCursor().block();
    QVERIFY(caretBlock.blockFormat().headingLevel() > 0);
    QCOMPARE(kalvor::headingAnchor(caretBlock.text()), anchor);
    QCOMPARE(help.browser()->textCursor().position(), caretBlock.position());
    // Once the window is active (or a second later): what comes before it a reader may drop.
    QTRY_COMPARE(shownNotice(help),
                 (language == GuideLanguage::Russian ? QStringLiteral("Раздел руководства: %1")
                                                     : QStringLiteral("Guide section: %1"))
                     .arg(caretBlock.text()));
    QCOMPARE(help.windowTitle(), language == GuideLanguage::Russian
                                     ? QStringLiteral("Kalvor — справка")
                                     : QStringLiteral("Kalvor — help"));
    QVERIFY(!help.browser()->accessibleName().isEmpty());
    // Within the screen, its frame included (the offscreen screen is smaller than the window's
    // size at scale 1).
    const QRect outer(help.pos(), help.size() + QSize(kalvor::kFrameWidth, kalvor::kFrameHeight));
    QVERIFY2(help.screen()->availableGeometry().contains(outer),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(outer.x())
                            .arg(outer.y())
                            .arg(outer.width())
                            .arg(outer.height())));
}

void TestHelp::linksOfTheGuidesLeadToHeadings_data() {
    QTest::addColumn<GuideLanguage>("language");
    QTest::newRow("guide.ru.md") << GuideLanguage::Russian;
    QTest::newRow("guide.md") << GuideLanguage::English;
}

// Every link within a guide names one of its headings; every other file it links is there,
// with the heading that the link names.
void TestHelp::linksOfTheGuidesLeadToHeadings() {
    QFETCH(GuideLanguage, language);
    const QString text = guideText(language);
    QVERIFY(!text.isEmpty());
    QTextDocument document;
    document.setMarkdown(text);
    const QStringList anchors = kalvor::nameHeadings(document);
    int links = 0;
    // A fragment is a run of text in one format, so a link that is partly bold counts more than
    // once.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (href.isEmpty())
                continue;
            ++links;
            const QUrl url(href);
            // Decoded because the anchors hold plain Cyrillic letters, while a link may write them
            // as percent codes.
            const QString fragment = url.fragment(QUrl::FullyDecoded);
            // A link such as #errors has no path and points into this same guide.
            if (url.path().isEmpty()) {
                QVERIFY2(anchors.contains(fragment), qPrintable(href));
                continue;
            }
            // Scheme and host are not looked at: a link with a path passes only if that path,
            // taken from the guides' folder, is a file that opens.
            QFile linked(QDir(kalvor::guideDirectory()).filePath(url.path()));
            QVERIFY2(linked.open(QIODevice::ReadOnly), qPrintable(href));
            if (!fragment.isEmpty()) {
                QTextDocument other;
                other.setMarkdown(QString::fromUtf8(linked.readAll()));
                QVERIFY2(kalvor::nameHeadings(other).contains(fragment), qPrintable(href));
            }
        }
    // Guards against a pass with nothing checked, as when the Markdown yields no links.
    QVERIFY(links > 20);
}

void TestHelp::picturesOfTheGuidesShow_data() {
    linksOfTheGuidesLeadToHeadings_data();
}

// The help window shows every picture that the guide names, at its size.
void TestHelp::picturesOfTheGuidesShow() {
    QFETCH(GuideLanguage, language);
    QLocale::setDefault(localeOf(language));
    static const QRegularExpression picture(QStringLiteral(R"(!\[[^\]]*\]\(([^)]+)\))"));
    QStringList names;
    for (const auto &match : picture.globalMatch(guideText(language)))
        names << match.captured(1);
    // The four windows, the whole D-partition curve, the summary, the report's first page, an
    // undamped plant's curve, the chart's read-out, comparison and large view, and the
    // accessibility pictures: three windows at scale 2, the main window dark and in high
    // contrast.
    QCOMPARE(names.size(), 16);
    HelpWindow help;
    help.showSection(HelpSection::MainWindow);
    for (const QString &name : names) {
        const QVariant resource =
            help.browser()->loadResource(QTextDocument::ImageResource, QUrl(name));
        const QImage image = qvariant_cast<QImage>(resource);
        QVERIFY2(!image.isNull() || !QImage::fromData(resource.toByteArray()).isNull(),
                 qPrintable(name));
    }
}

void TestHelp::escapeClosesTheHelp() {
    QLocale::setDefault(russian);
    HelpWindow help;
    help.showSection(HelpSection::TuningWindow);
    // A widget has the keyboard focus only in the active window, so the focus check must wait for
    // this.
    QVERIFY(QTest::qWaitForWindowActive(&help));
    QVERIFY(help.browser()->hasFocus());
    // The key goes to the browser, not to the window, so Escape must work from where the user
    // reads.
    QTest::keyClick(help.browser(), Qt::Key_Escape);
    QVERIFY(!help.isVisible());
}

void TestHelp::aMissingGuideIsSaidSo() {
    QLocale::setDefault(russian);
    // The constructor's argument replaces the usual guide folder with one that should not exist.
    HelpWindow help(QDir::temp().filePath(QStringLiteral("no-such-guide-folder")));
    help.showSection(HelpSection::DCurveWindow);
    QVERIFY(help.isVisible());
    // The window opens all the same and names the missing file in the language of the default
    // locale.
    QCOMPARE(help.browser()->toPlainText(),
             QStringLiteral("Руководство не найдено: нет файла guide.ru.md."));
}

// Real windows are shown, so this needs a full QApplication and a platform to show them on.
QTEST_MAIN(TestHelp)
#include "test_help.moc"
