#pragma once

#include "MessageBoxes.h"
#include "RegulatorData.h"

#include <QWidget>

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(kalvor::MessageSink &messages, QWidget *parent = nullptr);

    const TRegulatorData &regulatorData() const { return data_; }

    // The three task windows that "Решить" shows; they live as long as this window.
    void setTaskWindows(QWidget *calcOpt, QWidget *dCurve, QWidget *model);

private:
    kalvor::MessageSink &messages_;
    TRegulatorData data_;
    QWidget *calcOptForm_ = nullptr;
    QWidget *dCurveForm_ = nullptr;
    QWidget *modelForm_ = nullptr;
};
