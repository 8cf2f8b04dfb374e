#pragma once

#include <vector>

namespace kalvor {

// The D-partition curve of the quasi-optimal regulator: U[i] = Re m(jω_i) and
// V[i] = Im m(jω_i) for ω_i = i·Δω, i = 0..2000, with the smallest and the largest U and
// the largest |V|.
struct DCurve {
    std::vector<double> U;
    std::vector<double> V;
    double minU = 0.0;
    double maxV = 0.0;
    // The largest U. The picture takes a maxU that is not above U[0] to mean that U[0] is the
    // largest, and then scales minU..U[0].
    double maxU = 0.0;
};

inline constexpr int kDCurveSteps = 2000;
inline constexpr double kDCurveOmegaRange = 200.0;

// The frequencies of the curve: ω_0 = 0 and ω_i = ω_(i−1) + Δω, accumulated by addition, with
// Δω = 200 / 2000 held as a double (so ω_2000 is 200 only up to rounding).
std::vector<double> dCurveFrequencies();

// Computes the curve of m(s) = B(s)/A(s) − 1/(r0 + r1·s), A(s) = s² + a2·s + a1,
// B(s) = b1·s + b0, over the frequencies 0..200. An arithmetic fault throws FpError
// (a1 = 0 or r0 = 0 is the invalid operation 0/0 at ω = 0).
DCurve ComputeDCurve(double a1, double a2, double b0, double b1, double r0, double r1);

} // namespace kalvor
