#pragma once

#include "RegulatorData.h"
#include "WorkProgress.h"

#include <cstdint>

namespace kalvor {

// The optimal closed loop X1' = X2, X2' = −beta0·X1 − beta1·X2 of the record's plant and
// weight, and the plant state at t = 0 that gives the output y(0) and its derivative y'(0);
// each value evaluated in extended precision and held as a double.
struct LoopStart {
    double qb0, qb1, beta0, beta1, e, D, x10, x20;
};

// How D = b0·e + (b1·b1)·beta0 is evaluated: whole in extended precision, or with
// (b1·b1)·beta0 held as a double on its own before the sum.
enum class DeterminantGrouping { Extended, ProductHeld };

LoopStart loopStart(const TRegulatorData &data, double y0, double y1, DeterminantGrouping grouping);

// The common value range of a chart's four series.
struct ValueRange {
    double min, max;
};

// The range rule: a sample below min becomes min, otherwise a sample above max becomes max.
inline void widen(ValueRange &range, double v) {
    if (v < range.min)
        range.min = v;
    else if (v > range.max)
        range.max = v;
}

// The optimal closed loop and its initial state, D evaluated whole in extended precision.
using OptimalLoop = LoopStart;
OptimalLoop optimalLoop(const TRegulatorData &data, double y0, double y1);

// Fills Y[i] = b0·X1[i] + b1·X2[i] and U[i] = g1·X1[i] + g2·X2[i] (g1 = a1 − beta0,
// g2 = a2 − beta1, computed after Y[0]) for i = 0..N, and finds the range of X1, X2, Y, U,
// visited per instant in that order. `progress`, when given, is told the instants done and
// may stop the loop (WorkStopped).
ValueRange optimalOutputAndControl(const TRegulatorData &data, const OptimalLoop &loop,
                                   std::int32_t N, const double *X1, const double *X2, double *Y,
                                   double *U, WorkProgress *progress = nullptr);

} // namespace kalvor
