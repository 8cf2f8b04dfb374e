#pragma once

#include "SimulationForm.h"
#include "TimeHistory.h"

#include <cstdint>

namespace kalvor {

// The optimal closed loop and its initial state, D evaluated whole in extended precision.
using OptimalLoop = LoopStart;
OptimalLoop optimalLoop(const TRegulatorData &data, double y0, double y1);

// Fills Y[i] = b0·X1[i] + b1·X2[i] and U[i] = g1·X1[i] + g2·X2[i] (g1 = a1 − beta0,
// g2 = a2 − beta1, computed after Y[0]) for i = 0..N, and finds the range of X1, X2, Y, U,
// visited per instant in that order.
ValueRange optimalOutputAndControl(const TRegulatorData &data, const OptimalLoop &loop,
                                   std::int32_t N, const double *X1, const double *X2, double *Y,
                                   double *U);

} // namespace kalvor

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
