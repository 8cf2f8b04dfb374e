/*
 * Solves the Riccati equation for a plant and turns its solution into state gains, then output
 * gains, all gathered in one record that computeGains completes in place.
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

// The matrix of the form has A12/2 off its diagonal, hence the factor 4. The solver's −1 triple
// already fails the first test.
bool constraintsHold(const TRegulatorData &data) {
    return data.A11 > 0.0 && data.A22 > 0.0 &&
           Ext(4) * data.A11 * data.A22 - Ext(data.A12) * data.A12 > Ext(0);
}

void computeGains(TRegulatorData &data) {
    const double g = hold(Ext(data.b0) - Ext(data.b1) * data.a2);
    data.k1 = hold(Ext(-0.5) * (Ext(2) * data.b1 * data.A11 + Ext(g) * data.A12));
    data.k2 = hold(Ext(-0.5) * (Ext(data.b1) * data.A12 + Ext(2) * g * data.A22));
    // In the model x1' = x2 + b1·u, putting x2 = x1' − b1·u into u = k1·x1 + k2·x2 gives u = r0·x1
    // + r1·x1' with this denominator.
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
