#include "DPartition.h"

#include <kalvor/Arith.h>

#include <cmath>
#include <limits>

namespace kalvor {

namespace {

Ext sq(Ext x) {
    return x * x;
}

// The pole of m(jω) near ω = √a1 where it governs the picture (DCurvePole), else nullopt.
std::optional<DCurvePole> findPole(const DCurve &curve, const std::vector<double> &omegas,
                                   double a1, double b0, double b1) {
    if (!(a1 > 0))
        return std::nullopt;
    DCurvePole pole;
    pole.omega = std::sqrt(a1);
    pole.a1 = a1;
    pole.b0 = b0;
    pole.b1 = b1;
    const double reach = kPoleNeighbourhood * pole.omega;
    const auto near = [&](std::size_t i) { return std::fabs(omegas[i] - pole.omega) <= reach; };
    bool any = false;
    double farthest = 0; // the largest |m| outside the neighbourhood
    bool scaleSet = false;
    for (std::size_t i = 0; i < omegas.size(); ++i) {
        if (near(i)) {
            if (!any)
                pole.first = i;
            pole.last = i;
            any = true;
            continue;
        }
        const double u = curve.U[i];
        const double v = curve.V[i];
        farthest = std::fmax(farthest, std::hypot(u, v));
        if (!scaleSet) {
            pole.minU = pole.maxU = u;
            pole.maxV = std::fabs(v);
            scaleSet = true;
        } else {
            pole.minU = std::fmin(pole.minU, u);
            pole.maxU = std::fmax(pole.maxU, u);
            pole.maxV = std::fmax(pole.maxV, std::fabs(v));
        }
    }
    if (!any || !scaleSet)
        return std::nullopt;
    // A real extent of rounding errors alone (U constant away from the pole, as for b0 = 0
    // and r1 = 0) would give grid steps below the labels' digits: the scale reaches 0 instead.
    if (pole.maxU - pole.minU <= 1e-9 * std::fmax(std::fabs(pole.minU), std::fabs(pole.maxU))) {
        pole.minU = std::fmin(pole.minU, 0.0);
        pole.maxU = std::fmax(pole.maxU, 0.0);
    }
    for (std::size_t i = pole.first; i <= pole.last; ++i) {
        const double size = std::hypot(curve.U[i], curve.V[i]);
        if (std::isnan(size) || size > kPoleExcess * farthest)
            return pole;
    }
    return std::nullopt;
}

} // namespace

std::vector<double> dCurveFrequencies() {
    const double dw = hold(Ext(kDCurveOmegaRange) / kDCurveSteps);
    std::vector<double> omegas(kDCurveSteps + 1);
    double omega = 0.0;
    for (int i = 0; i <= kDCurveSteps; ++i) {
        if (i > 0)
            omega = hold(Ext(omega) + dw);
        omegas[i] = omega;
    }
    return omegas;
}

DCurve ComputeDCurve(double a1, double a2, double b0, double b1, double r0, double r1) {
    DCurve curve;
    curve.U.resize(kDCurveSteps + 1);
    curve.V.resize(kDCurveSteps + 1);

    // The coefficients of both numerators in powers of ω, in the grouping of the formulas.
    // They are products of at most four doubles, far inside the extended range, so they
    // cannot fault: computing them once gives the same values, and the same first fault,
    // as computing them at every frequency.
    const Ext r0sq = sq(r0);
    const Ext r1sq = sq(r1);
    const Ext a1sq = sq(a1);
    const Ext g = Ext(b1) * a2 - b0;    // b1·a2 − b0
    const Ext c = sq(a2) - Ext(2) * a1; // a2² − 2·a1
    const Ext u4 = r1sq * g - r0;
    const Ext u2 = r0sq * g + r1sq * b0 * a1 - c * r0;
    const Ext u0 = (Ext(b0) * a1 * r0 - a1sq) * r0;
    const Ext v4 = Ext(r1) - r1sq * b1;
    const Ext v2 = r1sq * (Ext(b1) * a1 - Ext(a2) * b0) - r0sq * b1 + c * r1;
    const Ext v0 = r0sq * (Ext(b1) * a1 - Ext(b0) * a2) + a1sq * r1;

    const std::vector<double> omegas = dCurveFrequencies();
    for (int i = 0; i <= kDCurveSteps; ++i) {
        const Ext w = omegas[i];
        const Ext w2 = w * w;
        const Ext w4 = w2 * w2;
        // Held first: its overflow comes before anything U or V could meet, and U's
        // division comes before V's.
        const double den = hold((sq(Ext(r1) * w) + r0sq) * (sq(Ext(a1) - w2) + sq(Ext(a2) * w)));
        if (den == 0 && i > 0) {
            // A grid point on the pole: m is infinite there, not a fault.
            curve.U[i] = std::numeric_limits<double>::quiet_NaN();
            curve.V[i] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        curve.U[i] = hold((w4 * u4 + w2 * u2 + u0) / den);
        curve.V[i] = hold(w * (w4 * v4 + w2 * v2 + v0) / den);
    }

    curve.minU = curve.U[0];
    curve.maxV = std::fabs(curve.V[0]);
    for (int i = 1; i <= kDCurveSteps; ++i) {
        if (std::fabs(curve.V[i]) > curve.maxV)
            curve.maxV = std::fabs(curve.V[i]);
        if (curve.U[i] < curve.minU)
            curve.minU = curve.U[i];
    }
    // Apart from the loop above, so that minU and maxV are found exactly as before.
    curve.maxU = curve.U[0];
    for (int i = 1; i <= kDCurveSteps; ++i)
        if (curve.U[i] > curve.maxU)
            curve.maxU = curve.U[i];
    curve.pole = findPole(curve, omegas, a1, b0, b1);
    return curve;
}

} // namespace kalvor
