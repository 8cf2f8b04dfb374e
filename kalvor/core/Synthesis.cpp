/*
 * Turns a plant and the weight q into a design record: the library solves for A11, A12 and A22,
 * and the feedback gains follow from them. The gains must be computed before the loop's stability
 * is judged. A failed solve does not stop the synthesis, so its gains then come from the failure
 * value.
 */
#include "Synthesis.h"

#include "LibCall.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

namespace kalvor {

TRegulatorData solveRiccati(double q, double a1, double a2, double b0, double b1) {
    TRegulatorData data;
    data.q = q;
    data.a1 = a1;
    data.a2 = a2;
    data.b0 = b0;
    data.b1 = b1;
    callLibrary([&] { GetRoots(q, a1, a2, b0, b1, &data.A11, &data.A12, &data.A22); });
    return data;
}

// A12 is the whole x1·x2 coefficient of the quadratic form, hence the factor 4: (1, 1, 1) gives 3
// and passes, (1, 2, 1) gives 0 and fails.
bool constraintsHold(const TRegulatorData &data) {
    return data.A11 > 0.0 && data.A22 > 0.0 &&
           Ext(4) * data.A11 * data.A22 - Ext(data.A12) * data.A12 > Ext(0);
}

bool solved(const TRegulatorData &data) {
    return !(data.A11 == -1.0 && data.A12 == -1.0 && data.A22 == -1.0);
}

// On the solver's model (x1' = x2 + b1·u, x2' = −a1·x1 − a2·x2 + g·u) the closed loop's
// characteristic polynomial s² + cl1·s + cl0 must have both coefficients positive.
bool stabilising(const TRegulatorData &d) {
    if (!solved(d))
        return false;
    using L = long double;
    const L g = L(d.b0) - L(d.a2) * d.b1;
    const L f11 = L(d.b1) * d.k1, f12 = 1 + L(d.b1) * d.k2;
    const L f21 = -L(d.a1) + g * d.k1, f22 = -L(d.a2) + g * d.k2;
    // cl1 is minus the trace, cl0 the determinant.
    return -(f11 + f22) > 0 && f11 * f22 - f12 * f21 > 0;
}

void computeGains(TRegulatorData &data) {
    const double g = hold(Ext(data.b0) - Ext(data.b1) * data.a2);
    data.k1 = hold(Ext(-0.5) * (Ext(2) * data.b1 * data.A11 + Ext(g) * data.A12));
    data.k2 = hold(Ext(-0.5) * (Ext(data.b1) * data.A12 + Ext(2) * g * data.A22));
    // Substituting x2 = y' − b1·u into u = k1·y + k2·x2 gives u·(1 + b1·k2) = k1·y + k2·y'.
    const Ext denominator = Ext(data.b1) * data.k2 + 1;
    const double r0 = hold(Ext(data.k1) / denominator);
    const double r1 = hold(Ext(data.k2) / denominator);
    data.r0 = r0;
    data.r1 = r1;
}

TRegulatorData synthesize(double q, double a1, double a2, double b0, double b1) {
    TRegulatorData data = solveRiccati(q, a1, a2, b0, b1);
    computeGains(data);
    return data;
}

} // namespace kalvor
