// The Riccati solver behind GetRoots, open to the library's own tests. Not exported: the
// shared library keeps these symbols local; the tests compile the sources themselves.
//
// Unlike the exported function, these throw kalvor::FpError at a fault.
#pragma once

#include "ArithmeticPath.h"

#include <type_traits>

namespace kalvorlib::detail {

// The bound on the number of Newton steps. From ordinary data (a stable plant, b1 between
// 0 and 1, q between 0.01 and 100) the iteration stops within about 15 steps when it
// converges at all and rarely needs far more; some thousands leave room for slow cases,
// and even the full bound costs well under a millisecond, so a call that does not
// converge still answers at once.
inline constexpr int kMaxNewtonSteps = 5000;

// The iteration stops once all three residuals are strictly below this.
inline constexpr double kResidualTolerance = 1e-5;

// The data of the equations: the weight q, the plant's a1, a2, b1 and g = b0 - a2·b1.
struct RiccatiData {
    double q, a1, a2, b1, g;
};

// Computes g (held as a double) from the plant's coefficients.
RiccatiData riccatiData(double q, double a1, double a2, double b0, double b1);

enum class NewtonOutcome {
    Continue,  // the step was taken, the residuals before it were not all small
    Converged, // the step was taken, the residuals before it were all below the tolerance
    Singular,  // the step matrix has a zero determinant; nothing was written
};

// One Newton step at the point held in *A11, *A12, *A22, updated there in place.
NewtonOutcome newtonStep(const RiccatiData &data, double *A11, double *A12, double *A22);

struct RiccatiRun {
    bool solved;           // false: the outputs hold -1.0 each
    int steps;             // Newton steps taken, the last one included
    bool periodic = false; // ended at an iterate met before (see Cycles)
};

// What the iteration does when it comes back to an iterate that it met before, bit for bit.
// Each step depends on nothing but the data and the iterate, so from there on it repeats
// the same steps over and over, none of which converged, met a zero determinant or
// faulted: it would run to the bound and fail. EndAtOnce fails there at once, with the
// same outputs; RunToBound takes the steps (for tests that compare the two).
enum class Cycles { EndAtOnce, RunToBound };

// The way a solution is computed: GetRoots takes the default.
struct RiccatiPath {
    Arithmetic arithmetic = Arithmetic::Exported;
    Cycles cycles = Cycles::EndAtOnce;
};

// The whole solution from the starting point (1, 1, 1), with at most maxSteps steps. Every
// path gives the same outputs and the same fault.
// These live in the frames that a fault's jump skips (see kalvor::FaultLanding).
static_assert(std::is_trivially_destructible_v<RiccatiData> &&
              std::is_trivially_destructible_v<NewtonOutcome> &&
              std::is_trivially_destructible_v<RiccatiRun> &&
              std::is_trivially_destructible_v<RiccatiPath>);

RiccatiRun solveRiccati(double q, double a1, double a2, double b0, double b1, double *A11,
                        double *A12, double *A22, int maxSteps = kMaxNewtonSteps,
                        RiccatiPath path = {});

} // namespace kalvorlib::detail
