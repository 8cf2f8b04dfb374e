#include "Main.h"
#include "Appearance.h"
#include "CalcOpt.h"
#include "CommandLine.h"
#include "DCurve.h"
#include "MessageBoxes.h"
#include "Model.h"
#include "PlatformStart.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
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

} // namespace

int main(int argc, char *argv[]) {
    // --version, --help and the refusals need no display: decided before Qt starts.
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    const kalvor::StartDecision start = kalvor::decideStart(
        arguments, {environmentVariable("QT_QPA_PLATFORM"), environmentVariable("DISPLAY"),
                    environmentVariable("WAYLAND_DISPLAY")});
    if (start.action != kalvor::StartAction::OpenWindows) {
        std::fputs(start.text.c_str(),
                   start.action == kalvor::StartAction::PrintText ? stdout : stderr);
        return start.exitCode;
    }

    kalvor::PlatformStartGuard platformStart;
    QApplication app(argc, argv);
    platformStart.release();
    // Qt takes out the options it used; one that its platform plugin does not take is left.
    if (argc > 1) {
        std::fputs(kalvor::unusedArgumentLine(argv[1]).c_str(), stderr);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("Kalvor"));
    QApplication::setWindowIcon(programIcon());
    // Numbers are read and written in the user's locale; the windows take it from here.
    QLocale::setDefault(QLocale::system());
    QApplication::setFont(kalvor::windowFont());

    kalvor::QtMessageBoxes messages;
    // Created in this order; the first is the main window, the task windows stay hidden
    // until "Решить" shows them.
    TMainForm mainForm(messages);
    TCalcOptForm calcOptForm(mainForm.regulatorData(), messages);
    TDCurveForm dCurveForm(mainForm.regulatorData(), messages);
    TModelForm modelForm(mainForm.regulatorData(), messages);
    mainForm.setTaskWindows(&calcOptForm, &dCurveForm, &modelForm);

    mainForm.show();
    return QApplication::exec();
}
