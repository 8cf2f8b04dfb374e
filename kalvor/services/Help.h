#pragma once

// The user's guide in a window of its own, opened by F1 at the section of the window that F1
// was pressed in, in the interface's language.

#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLocale;
class QTextDocument;

namespace kalvor {

// The sections that F1 opens: one per window.
enum class HelpSection {
    MainWindow,
    OptimalControlWindow,
    DCurveWindow,
    TuningWindow,
    SummaryWindow
};
inline constexpr HelpSection kHelpSections[] = {
    HelpSection::MainWindow, HelpSection::OptimalControlWindow, HelpSection::DCurveWindow,
    HelpSection::TuningWindow, HelpSection::SummaryWindow};

// The guide is written in Russian and in English; a Russian locale reads the Russian one.
enum class GuideLanguage { Russian, English };
GuideLanguage guideLanguage(const QLocale &locale);
QString guideFileName(GuideLanguage language); // "guide.ru.md" or "guide.md"

// The anchor of a heading as the guide's own links and GitHub write it: lower case, blanks as
// hyphens, nothing but letters, digits, hyphens and underscores ("Окно кривой D-разбиения"
// gives "окно-кривой-d-разбиения").
QString headingAnchor(const QString &heading);

// The anchor of a window's section in the guide of a language.
QString sectionAnchor(HelpSection section, GuideLanguage language);

// Names every heading of a document loaded from Markdown by its anchor; a heading met again
// takes "-1", "-2", … after it. Returns the anchors in the order of the headings.
QStringList nameHeadings(QTextDocument &document);

// The folder that holds the guides and their pictures: the installed one beside the program,
// else the source tree's docs; empty when neither holds both guides.
QString guideDirectory();

// The folder of the guide's HTML pages (guide.ru.html, guide.html): the installed one beside the
// program, else this build tree's; empty when neither holds both pages.
QString guideHtmlDirectory();

// The file:// URL of a language's HTML page in `directory` at a window's section; empty when the
// page is missing. Only the program's own files and anchors make it.
QUrl guideHtmlUrl(const QString &directory, HelpSection section, GuideLanguage language);

// The desktop's browser as F1 uses it: whether one is registered for HTML pages, and how a page
// is opened in it (true once the browser has been started). Tests replace it.
struct DesktopBrowser {
    std::function<bool()> registered;
    std::function<bool(const QUrl &)> open;
};
// The desktop's own: the handler of text/html that xdg-mime names, on a platform with a desktop
// (not offscreen or minimal), started from its desktop entry with the whole URL, or else by Qt.
DesktopBrowser systemBrowser();
void setDesktopBrowser(DesktopBrowser browser); // systemBrowser() when its parts are empty

// Where F1 shows the guide: the HTML page in the desktop's browser, read there as a document with
// headings, links and its language; the help window when no browser is registered, the page is
// missing, the browser does not start, or the user asked for it (KALVOR_HELP=window).
enum class GuideReader { Browser, HelpWindow };
GuideReader chosenGuideReader();

// Opens the guide at a window's section in the desktop's browser when it is the chosen reader;
// returns false when the help window is to show it.
bool openGuideInBrowser(HelpSection section, GuideLanguage language);

// Shows the guide's Markdown with its pictures and follows its links; a heading is found by
// its anchor (nameHeadings), also in a guide that a link opens.
class GuideBrowser : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;

    // Scrolls to the heading named `anchor` and puts the caret at its start; returns the
    // heading's text, empty when no heading has that name.
    QString showHeading(const QString &anchor);

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
};

// The help window. One exists while the program runs (main creates it); F1 in a window shows
// it at that window's section, with the keyboard focus in the text; Escape closes it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QString directory = guideDirectory());
    ~HelpWindow() override;

    // The help window of the program, nullptr while none exists.
    static HelpWindow *current();

    void showSection(HelpSection section);
    GuideBrowser *browser() const { return browser_; }

private:
    void fitOnScreen();

    QString directory_;
    GuideBrowser *browser_;
    QString loadedFile_;
};

// F1 in `window` (and in every control of it) opens the help at `section`.
void addHelpKey(QWidget &window, HelpSection section);

} // namespace kalvor
