#pragma once

#include "SimulationForm.h"

// The optimal control window: the optimal transient and control of the closed loop from a
// typed y(0), y'(0) over 0..tкон in N steps, drawn as a time-history chart.
class TCalcOptForm : public TSimulationForm {
    Q_OBJECT
public:
    TCalcOptForm(const TRegulatorData &data, kalvor::MessageSink &messages,
                 QWidget *parent = nullptr);

private:
    void compute(const kalvor::SimulationInputs &inputs) override;
    // The library writes element 0 of every array even for a negative N, so such an N is
    // refused before anything is allocated.
    bool refusesNegativeN() const override { return true; }
};
