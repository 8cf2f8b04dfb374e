#include "Main.h"
#include "Appearance.h"
#include "CalcOpt.h"
#include "DCurve.h"
#include "MessageBoxes.h"
#include "Model.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvor"));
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
