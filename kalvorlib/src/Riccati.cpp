// GetRoots: Newton's method on the algebraic Riccati equation of the optimal regulator.
//
// The unknowns are the entries A11, A12, A22 of the quadratic form A11·x1² + A12·x1·x2 +
// A22·x2², kept in the caller's three doubles and updated there in place. The residuals
//   R1 = q - a1·A12 - P1²
//   R2 = 2·A11 - a2·A12 - 2·a1·A22 - 2·P1·P2
//   R3 = A12 - 2·a2·A22 - P2²
// with P1 = b1·A11 + g·A12/2 and P2 = g·A22 + b1·A12/2 vanish at the solution.
#include "Riccati.h"

#include "Boundary.h"

namespace kalvorlib::detail {

namespace {

using kalvor::Ext;
using kalvor::hold;

// The full expansion of a 3x3 determinant given by rows (rule of Sarrus), zero terms
// included.
Ext sarrus(double m11, double m12, double m13, double m21, double m22, double m23, double m31,
           double m32, double m33) {
    return Ext(m11) * m22 * m33 + Ext(m12) * m23 * m31 + Ext(m13) * m21 * m32 -
           Ext(m13) * m22 * m31 - Ext(m12) * m21 * m33 - Ext(m11) * m23 * m32;
}

} // namespace

RiccatiData riccatiData(double q, double a1, double a2, double b0, double b1) {
    return {q, a1, a2, b1, hold(Ext(b0) - Ext(a2) * b1)};
}

NewtonOutcome newtonStep(const RiccatiData &data, double *A11, double *A12, double *A22) {
    const auto [q, a1, a2, b1, g] = data;
    const double x11 = *A11, x12 = *A12, x22 = *A22;

    // The shorthands are parts of the expressions below, not held values.
    const Ext P1 = Ext(b1) * x11 + Ext(g) * x12 / 2;
    const Ext P2 = Ext(g) * x22 + Ext(b1) * x12 / 2;

    const double R1 = hold(Ext(q) - Ext(a1) * x12 - P1 * P1);
    const double R2 = hold(Ext(2) * x11 - Ext(a2) * x12 - Ext(2) * a1 * x22 - Ext(2) * P1 * P2);
    const double R3 = hold(Ext(x12) - Ext(2) * a2 * x22 - P2 * P2);

    // The partial derivatives of (R1, R2, R3) by (A11, A12, A22), one row per residual.
    const double G11 = hold(Ext(-2) * b1 * P1);
    const double G12 = hold(-Ext(a1) - Ext(g) * P1);
    const double G13 = 0.0;
    const double G21 = hold(Ext(2) - Ext(2) * b1 * P2);
    const double G22 = hold(-Ext(a2) - Ext(b1) * P1 - Ext(g) * P2);
    const double G23 = hold(Ext(-2) * a1 - Ext(2) * g * P1);
    const double G31 = 0.0;
    const double G32 = hold(Ext(1) - Ext(b1) * P2);
    const double G33 = hold(Ext(-2) * a2 - Ext(2) * g * P2);

    const double det = hold(sarrus(G11, G12, G13, G21, G22, G23, G31, G32, G33));
    if (det == 0.0)
        return NewtonOutcome::Singular;

    // Cramer's rule for G·Δ = -R: column k replaced by the right-hand side. The division
    // is by a determinant known not to be zero, so it can only overflow.
    const double n1 = hold(sarrus(-R1, G12, G13, -R2, G22, G23, -R3, G32, G33));
    const double n2 = hold(sarrus(G11, -R1, G13, G21, -R2, G23, G31, -R3, G33));
    const double n3 = hold(sarrus(G11, G12, -R1, G21, G22, -R2, G31, G32, -R3));
    const double d1 = hold(Ext(n1) / det);
    const double d2 = hold(Ext(n2) / det);
    const double d3 = hold(Ext(n3) / det);

    *A11 = hold(Ext(*A11) + d1);
    *A12 = hold(Ext(*A12) + d2);
    *A22 = hold(Ext(*A22) + d3);

    // The residuals tested are those before the update: the point returned lies one step
    // beyond the first one that met the tolerance. The test is strict.
    const bool small = kalvor::abs(R1) < Ext(kResidualTolerance) &&
                       kalvor::abs(R2) < Ext(kResidualTolerance) &&
                       kalvor::abs(R3) < Ext(kResidualTolerance);
    return small ? NewtonOutcome::Converged : NewtonOutcome::Continue;
}

RiccatiRun solveRiccati(double q, double a1, double a2, double b0, double b1, double *A11,
                        double *A12, double *A22, int maxSteps) {
    const RiccatiData data = riccatiData(q, a1, a2, b0, b1);
    // Every call starts here; what the outputs held before is never read.
    *A11 = 1.0;
    *A12 = 1.0;
    *A22 = 1.0;
    for (int step = 1; step <= maxSteps; ++step) {
        switch (newtonStep(data, A11, A12, A22)) {
        case NewtonOutcome::Converged:
            return {true, step};
        case NewtonOutcome::Singular:
            *A11 = *A12 = *A22 = -1.0;
            return {false, step - 1};
        case NewtonOutcome::Continue:
            break;
        }
    }
    *A11 = *A12 = *A22 = -1.0;
    return {false, maxSteps};
}

} // namespace kalvorlib::detail

extern "C" void GetRoots(double q, double a1, double a2, double b0, double b1, double *A11,
                         double *A12, double *A22) {
    kalvorlib::detail::runExported(
        [&] { kalvorlib::detail::solveRiccati(q, a1, a2, b0, b1, A11, A12, A22); });
}
