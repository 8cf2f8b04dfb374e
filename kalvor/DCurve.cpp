#include "DCurve.h"

TDCurveForm::TDCurveForm(const TRegulatorData &data, kalvor::MessageSink &messages, QWidget *parent)
    : QWidget(parent), data_(data), messages_(messages) {}
