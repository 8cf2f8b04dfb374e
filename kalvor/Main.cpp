#include "Main.h"

TMainForm::TMainForm(kalvor::MessageSink &messages, QWidget *parent)
    : QWidget(parent), messages_(messages) {}

void TMainForm::setTaskWindows(QWidget *calcOpt, QWidget *dCurve, QWidget *model) {
    calcOptForm_ = calcOpt;
    dCurveForm_ = dCurve;
    modelForm_ = model;
}
