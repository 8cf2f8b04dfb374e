#include "Main.h"
#include "Appearance.h"
#include "CalcOpt.h"
#include "CommandLine.h"
#include "DCurve.h"
#include "Help.h"
#include "MessageBoxes.h"
#include "Model.h"
#include "PlatformStart.h"
#include "QtTexts.h"
#include "SafeFile.h"
#include "SummaryCommand.h"
#include "SummaryForm.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace {

std::string_view environmentVariable(const char *name) {
    const char *value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// The icon of the desktop entry, drawn at the sizes of the icon theme.
QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kalvor-%1.png").arg(size), QSize(size, size));
    return icon;
}

// Runs the event loop, the user's input held back, until `window` has drawn its first frame
// (or for a second at most, on a display that does not ask it to).
void awaitFirstFrame(QWidget &window) {
    QEventLoop loop;
    class FirstPaint final : public QObject {
    public:
        explicit FirstPaint(QEventLoop &loop) : loop_(loop) {}

    protected:
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                // Quit once the paint, and the flush of the frame that follows it, are done.
                QMetaObject::invokeMethod(&loop_, &QEventLoop::quit, Qt::QueuedConnection);
            return false;
        }

    private:
        QEventLoop &loop_;
    } firstPaint(loop);
    window.installEventFilter(&firstPaint);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    window.removeEventFilter(&firstPaint);
}

} // namespace

int main(int argc, char *argv[]) {
    // A save beyond the file-size limit gives its box and keeps the old file; it does not end
    // the program with everything typed.
    kalvor::takeFileSizeLimitAsWriteError();
    // --version, --help and the refusals need no display: decided before Qt starts.
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    const kalvor::StartDecision start = kalvor::decideStart(
        arguments, {environmentVariable("QT_QPA_PLATFORM"), environmentVariable("DISPLAY"),
                    environmentVariable("WAYLAND_DISPLAY")});
    if (start.action == kalvor::StartAction::PrintSummary)
        return kalvor::printDesignSummary(QString::fromLocal8Bit(start.designFile.c_str()));
    if (start.action == kalvor::StartAction::WriteReport) {
        // The report is drawn with the windows' fonts: an application object on the platform
        // that needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QLocale::setDefault(QLocale::system());
        return kalvor::writeDesignReport(QString::fromLocal8Bit(start.designFile.c_str()),
                                         QString::fromLocal8Bit(start.outputFile.c_str()));
    }
    if (start.action != kalvor::StartAction::OpenWindows) {
        std::fputs(start.text.c_str(),
                   start.action == kalvor::StartAction::PrintText ? stdout : stderr);
        return start.exitCode;
    }

    kalvor::PlatformStartGuard platformStart;
    QApplication app(argc, argv);
    platformStart.release();
    // Qt takes out the options it used; one that its platform plugin does not take is left,
    // beside the design file.
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != start.designFile) {
            std::fputs(kalvor::unusedArgumentLine(argv[i]).c_str(), stderr);
            return 2;
        }
    }
    QApplication::setApplicationName(QStringLiteral("Kalvor"));
    // Numbers are read and written in the user's locale; the windows take it from here.
    QLocale::setDefault(QLocale::system());
    // Until the main window has drawn, the program's font is the main window's own: a line
    // edit lays out its first text in the program's font before it takes its window's, and
    // the first frame then needs no face that it does not draw with. The window font that the
    // other windows and the boxes use follows that frame.
    QApplication::setFont(kalvor::mainWindowFont());
    kalvor::installFocusRing();
    kalvor::showEveryMessageBoxAsPlainText(app);

    kalvor::QtMessageBoxes messages;
    // The guide that F1 opens in every window; it outlives the windows. Made after the main
    // window's first frame, which no key reaches: its text view lays out a document in a
    // font of its own, about a tenth of the work before that frame.
    std::optional<kalvor::HelpWindow> help;
    // Created in this order; the first is the main window, the task windows stay hidden
    // until "Решить" shows them. What the main window's first frame does not need, its
    // tooltips, F1 and design keys, the hidden task windows, the help window and the icon
    // drawn at its sizes, comes right after that frame, before any input is taken: no click
    // or key can reach what is not there yet.
    TMainForm mainForm(messages, nullptr, TMainForm::SetUp::FirstFrameFirst);
    mainForm.show();
    awaitFirstFrame(mainForm);
    if (!mainForm.isVisible()) // closed before its first frame: the program has ended
        return 0;
    mainForm.completeSetUp();
    // Qt's own texts (the file dialog, the edit boxes' menu) in Russian; the first frame shows
    // none of them.
    kalvor::installQtRussianTexts(app);
    help.emplace();
    QApplication::setFont(kalvor::windowFont());
    TCalcOptForm calcOptForm(mainForm.regulatorData(), messages);
    TDCurveForm dCurveForm(mainForm.regulatorData(), messages);
    TModelForm modelForm(mainForm.regulatorData(), messages);
    mainForm.setTaskWindows(&calcOptForm, &dCurveForm, &modelForm);
    TSummaryForm summaryForm(mainForm.regulatorData(), messages);
    kalvor::attachSummary(summaryForm, mainForm, calcOptForm, modelForm);
    QApplication::setWindowIcon(programIcon());

    // A design named on the command line fills the windows' texts; one that cannot be opened
    // is named in a box, and the windows keep their texts at start.
    if (!start.designFile.empty())
        mainForm.openDesign(QByteArray(start.designFile.c_str()));
    return QApplication::exec();
}
