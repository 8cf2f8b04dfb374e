/*
 * Derives the optimal closed loop and its initial state from a plant record, then evaluates the
 * output and the control along a trajectory the caller has already integrated. The trajectory must
 * come from the same loop values, because the feedback gains are formed from its beta0 and beta1.
 */
#include "OptimalControl.h"

#include <kalvor/Arith.h>

namespace kalvor {

LoopStart loopStart(const TRegulatorData &data, double y0, double y1,
                    DeterminantGrouping grouping) {
    const double q = data.q, a1 = data.a1, a2 = data.a2, b0 = data.b0, b1 = data.b1;
    LoopStart s{};
    s.qb0 = hold(Ext(b0) * b0 * q);
    s.qb1 = hold(Ext(b1) * b1 * q);
    // beta1 uses the held beta0, so the order matters. With a1 = 3, b0 = 4, q = 1 and a2 = b1 = 0,
    // beta0 = sqrt(9 + 16) = 5 and beta1 = sqrt((5 − 3)·2) = 2.
    s.beta0 = hold(sqrt(Ext(a1) * a1 + s.qb0));
    s.beta1 = hold(sqrt((Ext(a2) * a2 + s.qb1) + (Ext(s.beta0) - a1) * 2));
    s.e = hold(Ext(b0) - Ext(b1) * s.beta1);
    const Ext b1b1beta0 = Ext(b1) * b1 * s.beta0;
    s.D = hold(Ext(b0) * s.e +
               (grouping == DeterminantGrouping::ProductHeld ? Ext(hold(b1b1beta0)) : b1b1beta0));
    // Cramer's rule for y0 = b0·x10 + b1·x20 and y1 = −b1·beta0·x10 + e·x20, whose determinant is
    // D. With b0 = b1 = 0 the determinant is zero and no state can be found.
    s.x10 = hold((Ext(s.e) * y0 - Ext(b1) * y1) / s.D);
    s.x20 = hold((Ext(b1) * s.beta0 * y0 + Ext(b0) * y1) / s.D);
    return s;
}

OptimalLoop optimalLoop(const TRegulatorData &data, double y0, double y1) {
    return loopStart(data, y0, y1, DeterminantGrouping::Extended);
}

ValueRange optimalOutputAndControl(const TRegulatorData &data, const OptimalLoop &loop,
                                   std::int32_t N, const double *X1, const double *X2, double *Y,
                                   double *U, WorkProgress *progress) {
    const double b0 = data.b0, b1 = data.b1;
    Y[0] = hold(Ext(b0) * X1[0] + Ext(b1) * X2[0]);
    const double g1 = hold(Ext(data.a1) - loop.beta0);
    const double g2 = hold(Ext(data.a2) - loop.beta1);
    U[0] = hold(Ext(g1) * X1[0] + Ext(g2) * X2[0]);
    ValueRange range{X1[0], X1[0]};
    widen(range, X2[0]);
    widen(range, Y[0]);
    widen(range, U[0]);
    for (std::int32_t i = 1; i <= N; ++i) {
        reportEveryBlock(progress, i, N);
        Y[i] = hold(Ext(b0) * X1[i] + Ext(b1) * X2[i]);
        U[i] = hold(Ext(g1) * X1[i] + Ext(g2) * X2[i]);
        widen(range, X1[i]);
        widen(range, X2[i]);
        widen(range, Y[i]);
        widen(range, U[i]);
    }
    return range;
}

} // namespace kalvor
