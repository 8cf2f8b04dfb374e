/*
 * Declares the tuning window, which holds the record and message sink by reference, so both must
 * outlive it.
 */
#pragma once

#include "MessageBoxes.h"
#include "RegulatorData.h"

#include <QWidget>

class TModelForm : public QWidget {
    Q_OBJECT
public:
    TModelForm(const TRegulatorData &data, kalvor::MessageSink &messages,
               QWidget *parent = nullptr);

private:
    const TRegulatorData &data_;
    kalvor::MessageSink &messages_;
};
