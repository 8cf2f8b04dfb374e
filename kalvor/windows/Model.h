#pragma once

#include "SimulationForm.h"

// The gain-tuning simulation window: tunes the gain m of the quasi-optimal regulator and draws
// the transient of the tuned loop as a time-history chart, with the final m under the plot.
class TModelForm : public TSimulationForm {
    Q_OBJECT
public:
    TModelForm(const TRegulatorData &data, kalvor::MessageSink &messages,
               QWidget *parent = nullptr);

private:
    void compute(const kalvor::SimulationInputs &inputs) override;
    // A negative N reaches the tuning, whose first step divides by the zero J.
    bool refusesNegativeN() const override { return false; }
};
