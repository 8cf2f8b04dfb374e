#include "CalcOpt.h"

TCalcOptForm::TCalcOptForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                           QWidget *parent)
    : QWidget(parent), data_(data), messages_(messages) {}
