#pragma once

#include "OptimalControl.h"
#include "RegulatorData.h"
#include "WorkProgress.h"

#include <cstdint>
#include <functional>

namespace kalvor {

// The plant state at t = 0 for the output y(0) and its derivative y'(0), through the optimal
// loop's beta0 and beta1, (b1·b1)·beta0 held on its own before it is added into D.
using TuningStart = LoopStart;
TuningStart tuningStart(const TRegulatorData &data, double y0, double y1);

// The coefficients of the regulator's equation u' = c0·x1 + c1·x2 + c2·u for the gain m.
struct RegulatorCoefficients {
    double c0, c1, c2;
};
RegulatorCoefficients regulatorCoefficients(const TRegulatorData &data, double m);

// The starting gain, the initial control and the number of tuning iterations.
inline constexpr double kStartGain = -20.0;
inline constexpr double kInitialControl = -1.5;
inline constexpr int kTuningIterations = 3;

// Tunes m from −20 by three gradient steps m := m − (m / (4·J))·J, J from RK8 over 0..t1 in
// N steps with the coefficients of the current m; returns the final m. `beforePass`, when
// given, is called with the number of each pass (1 to 3) as it begins. With `progress`, each
// pass runs through RK8WithProgress, which tells it how far the pass is and stops when it
// answers so (WorkStopped); without, through RK8.
double tuneGain(const TRegulatorData &data, const TuningStart &start, double t1, std::int32_t N,
                const std::function<void(int pass)> &beforePass = {},
                WorkProgress *progress = nullptr);

// Fills Y[i] = b0·X1[i] + b1·X2[i] for i = 0..N and finds the range of X1, X2, U, Y, visited
// per instant in that order, starting from X1[0]. `progress`, when given, is told the
// instants done and may stop the loop (WorkStopped).
ValueRange tuningOutput(const TRegulatorData &data, std::int32_t N, const double *X1,
                        const double *X2, const double *U, double *Y,
                        WorkProgress *progress = nullptr);

} // namespace kalvor
