#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace kalvor {

// A pole of m(jω) on or next to the frequency grid: where A(jω) = a1 − ω² + j·a2·ω nearly
// vanishes, at ω = √a1 for a1 > 0 and a2 at or near 0, m(jω) grows without bound (a2 = 0) or
// runs round a circle far larger than the rest of the curve (a2 small). The rule: the
// neighbourhood of the pole is the samples with |ω − √a1| ≤ 0.1·√a1; the pole governs the
// picture when a sample of that neighbourhood lies on the pole itself (its U and V are NaN,
// m is infinite there) or has |m(jω)| above ten times the largest |m(jω)| of the samples
// outside it. The picture then takes its scale from the samples outside the neighbourhood
// (their real extent widened to reach 0 where it is no more than rounding, a billionth of
// the real parts).
struct DCurvePole {
    double omega = 0.0;    // √a1
    double a1 = 0.0;       // the side of the pole: a1 − ω² > 0 below it
    std::size_t first = 0; // the samples of the neighbourhood: first..last
    std::size_t last = 0;
    double minU = 0.0; // the extent of the samples outside the neighbourhood
    double maxU = 0.0;
    double maxV = 0.0;
    double b0 = 0.0; // B(jω) = b0 + j·b1·ω, the direction in which m leaves for the pole
    double b1 = 0.0;
};

inline constexpr double kPoleNeighbourhood = 0.1; // relative to √a1
inline constexpr double kPoleExcess = 10.0;       // times the largest |m| outside it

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
    // Set where a pole governs the picture (see DCurvePole).
    std::optional<DCurvePole> pole;
};

inline constexpr int kDCurveSteps = 2000;
inline constexpr double kDCurveOmegaRange = 200.0;

// The frequencies of the curve: ω_0 = 0 and ω_i = ω_(i−1) + Δω, accumulated by addition, with
// Δω = 200 / 2000 held as a double (so ω_2000 is 200 only up to rounding).
std::vector<double> dCurveFrequencies();

// Computes the curve of m(s) = B(s)/A(s) − 1/(r0 + r1·s), A(s) = s² + a2·s + a1,
// B(s) = b1·s + b0, over the frequencies 0..200. A frequency above 0 at which the common
// denominator is 0 (a grid point on the pole of an undamped plant) gives U and V NaN there:
// m is infinite. minU, maxU and maxV are taken over the other samples. Any other arithmetic
// fault throws FpError (a1 = 0 or r0 = 0 is the invalid operation 0/0 at ω = 0).
DCurve ComputeDCurve(double a1, double a2, double b0, double b1, double r0, double r1);

} // namespace kalvor
