// GetRoots: Newton's method on the algebraic Riccati equation of the optimal regulator.
//
// The unknowns are the entries A11, A12, A22 of the quadratic form A11·x1² + A12·x1·x2 +
// A22·x2², kept in the caller's three doubles and updated there in place. The residuals
//   R1 = q - a1·A12 - P1²
//   R2 = 2·A11 - a2·A12 - 2·a1·A22 - 2·P1·P2
//   R3 = A12 - 2·a2·A22 - P2²
// with P1 = b1·A11 + g·A12/2 and P2 = g·A22 + b1·A12/2 vanish at the solution.
//
// The arithmetic. Each step is written once, over a number type N: kalvor::Ext, which
// detects every fault at its operation, or plain long double (Plain) where no operation but
// a hold can fault. That is so when q, a1, a2, b1 and g are finite: every operand is then a
// finite double (a coefficient or a held value), below 2^1024 in magnitude; the largest
// intermediates, the products of three doubles in the determinants and P1², stay below
// 2^4100, and the only division is by a determinant that is a double known not to be zero
// (at least 2^-1074), which gives less than 2^2102: far inside the extended range, which
// reaches beyond 2^16383, so no operation of the step can overflow or be invalid. Only the
// holds can overflow, to an infinity. A Plain step is tested once, after it, by whether its
// residuals, its determinant and its new iterate are finite; a step that fails the test, or
// meets a zero determinant, is taken again Checked from the same iterate, so the fault, the
// values written before it and the outcome are exactly the Checked step's. The test misses
// no fault: an infinity or a NaN stays one through every sum, difference and product, and
// the holds keep it, so an entry of G that overflowed makes the determinant not finite (each
// entry is a factor of one of its terms), and a numerator or an increment that overflowed,
// divided by the finite determinant and added to the iterate, makes the new iterate not
// finite; the residuals are tested themselves. A step that passes has met no fault and
// holds the very bits of a Checked step.
#include "Riccati.h"

#include "Boundary.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace kalvorlib::detail {

namespace {

using kalvor::Ext;

using Plain = long double;

template <class N> double held(N value) {
    if constexpr (std::is_same_v<N, Ext>)
        return kalvor::hold(value);
    else
        return static_cast<double>(value);
}

template <class N> N magnitude(N value) {
    if constexpr (std::is_same_v<N, Ext>)
        return kalvor::abs(value);
    else
        return std::fabs(value);
}

// The full expansion of a 3x3 determinant given by rows (rule of Sarrus), zero terms
// included.
template <class N>
N sarrus(double m11, double m12, double m13, double m21, double m22, double m23, double m31,
         double m32, double m33) {
    return N(m11) * m22 * m33 + N(m12) * m23 * m31 + N(m13) * m21 * m32 - N(m13) * m22 * m31 -
           N(m12) * m21 * m33 - N(m11) * m23 * m32;
}

// What a step leaves beside the new iterate: the values the test of a Plain step reads.
struct StepValues {
    NewtonOutcome outcome;
    double R1, R2, R3, det;
};

// One Newton step in the arithmetic N at the point held in *A11, *A12, *A22, updated there
// in place. Nothing is written when the determinant is zero.
template <class N>
[[gnu::always_inline]] inline StepValues stepIn(const RiccatiData &data, double *A11, double *A12,
                                                double *A22) {
    const auto [q, a1, a2, b1, g] = data;
    const double x11 = *A11, x12 = *A12, x22 = *A22;

    // The shorthands are parts of the expressions below, not held values.
    const N P1 = N(b1) * x11 + N(g) * x12 / 2;
    const N P2 = N(g) * x22 + N(b1) * x12 / 2;

    const double R1 = held(N(q) - N(a1) * x12 - P1 * P1);
    const double R2 = held(N(2) * x11 - N(a2) * x12 - N(2) * a1 * x22 - N(2) * P1 * P2);
    const double R3 = held(N(x12) - N(2) * a2 * x22 - P2 * P2);

    // The partial derivatives of (R1, R2, R3) by (A11, A12, A22), one row per residual.
    const double G11 = held(N(-2) * b1 * P1);
    const double G12 = held(-N(a1) - N(g) * P1);
    const double G13 = 0.0;
    const double G21 = held(N(2) - N(2) * b1 * P2);
    const double G22 = held(-N(a2) - N(b1) * P1 - N(g) * P2);
    const double G23 = held(N(-2) * a1 - N(2) * g * P1);
    const double G31 = 0.0;
    const double G32 = held(N(1) - N(b1) * P2);
    const double G33 = held(N(-2) * a2 - N(2) * g * P2);

    const double det = held(sarrus<N>(G11, G12, G13, G21, G22, G23, G31, G32, G33));
    if (det == 0.0)
        return {NewtonOutcome::Singular, R1, R2, R3, det};

    // Cramer's rule for G·Δ = -R: column k replaced by the right-hand side. The division
    // is by a determinant known not to be zero, so it can only overflow.
    const double n1 = held(sarrus<N>(-R1, G12, G13, -R2, G22, G23, -R3, G32, G33));
    const double n2 = held(sarrus<N>(G11, -R1, G13, G21, -R2, G23, G31, -R3, G33));
    const double n3 = held(sarrus<N>(G11, G12, -R1, G21, G22, -R2, G31, G32, -R3));
    const double d1 = held(N(n1) / det);
    const double d2 = held(N(n2) / det);
    const double d3 = held(N(n3) / det);

    *A11 = held(N(*A11) + d1);
    *A12 = held(N(*A12) + d2);
    *A22 = held(N(*A22) + d3);

    // The residuals tested are those before the update: the point returned lies one step
    // beyond the first one that met the tolerance. The test is strict.
    const bool small = magnitude(N(R1)) < N(kResidualTolerance) &&
                       magnitude(N(R2)) < N(kResidualTolerance) &&
                       magnitude(N(R3)) < N(kResidualTolerance);
    return {small ? NewtonOutcome::Converged : NewtonOutcome::Continue, R1, R2, R3, det};
}

// Bit 63 of the result is set exactly when the exponent field of v is all ones (v is an
// infinity or a NaN): OR-ed over several values, it tells in one test whether any is not
// finite.
std::uint64_t nonFiniteMark(double v) {
    constexpr std::uint64_t exponent = std::uint64_t{0x7FF} << 52;
    return (std::bit_cast<std::uint64_t>(v) & exponent) + (std::uint64_t{1} << 52);
}

// The Checked step that stands in for a Plain step that failed its test: out of the loop,
// so that it costs the loop nothing.
[[gnu::noinline, gnu::cold]] NewtonOutcome checkedStep(const RiccatiData data, double *A11,
                                                       double *A12, double *A22) {
    return stepIn<Ext>(data, A11, A12, A22).outcome;
}

struct Iterate {
    double A11, A12, A22;

    bool sameBits(const Iterate &other) const {
        return std::bit_cast<std::uint64_t>(A11) == std::bit_cast<std::uint64_t>(other.A11) &&
               std::bit_cast<std::uint64_t>(A12) == std::bit_cast<std::uint64_t>(other.A12) &&
               std::bit_cast<std::uint64_t>(A22) == std::bit_cast<std::uint64_t>(other.A22);
    }
};

// These live in the frames that a fault's jump skips (see kalvor::FaultLanding).
static_assert(std::is_trivially_destructible_v<StepValues> &&
              std::is_trivially_destructible_v<Iterate>);

} // namespace

RiccatiData riccatiData(double q, double a1, double a2, double b0, double b1) {
    return {q, a1, a2, b1, kalvor::hold(Ext(b0) - Ext(a2) * b1)};
}

NewtonOutcome newtonStep(const RiccatiData &data, double *A11, double *A12, double *A22) {
    return stepIn<Ext>(data, A11, A12, A22).outcome;
}

RiccatiRun solveRiccati(double q, double a1, double a2, double b0, double b1, double *A11,
                        double *A12, double *A22, int maxSteps, RiccatiPath path) {
    const RiccatiData data = riccatiData(q, a1, a2, b0, b1);
    // Plain steps keep the iterate at hand, which is the outputs' value only when they are
    // three separate doubles.
    const bool plain = path.arithmetic == Arithmetic::Exported && std::isfinite(data.q) &&
                       std::isfinite(data.a1) && std::isfinite(data.a2) && std::isfinite(data.b1) &&
                       std::isfinite(data.g) && A11 != A12 && A11 != A22 && A12 != A22;
    const bool endCycles = path.cycles == Cycles::EndAtOnce;

    // Every call starts here; what the outputs held before is never read.
    *A11 = 1.0;
    *A12 = 1.0;
    *A22 = 1.0;
    Iterate x{1.0, 1.0, 1.0};
    // The cycle test (Brent's): each iterate is compared with the one kept, which is
    // replaced by the iterates of steps 1, 2, 4, 8, ...; a cycle of p steps entered after
    // m steps is found within some 2·max(m, p) + p steps.
    Iterate kept = x;
    int keepAt = 1;
    for (int step = 1; step <= maxSteps; ++step) {
        NewtonOutcome outcome;
        if (plain) {
            Iterate next = x;
            const StepValues values = stepIn<Plain>(data, &next.A11, &next.A12, &next.A22);
            const std::uint64_t marks = nonFiniteMark(values.R1) | nonFiniteMark(values.R2) |
                                        nonFiniteMark(values.R3) | nonFiniteMark(values.det) |
                                        nonFiniteMark(next.A11) | nonFiniteMark(next.A12) |
                                        nonFiniteMark(next.A22);
            if (values.outcome != NewtonOutcome::Singular && (marks >> 63) == 0) [[likely]] {
                outcome = values.outcome;
                x = next;
                *A11 = x.A11;
                *A12 = x.A12;
                *A22 = x.A22;
            } else {
                outcome = checkedStep(data, A11, A12, A22);
                x = {*A11, *A12, *A22};
            }
        } else {
            outcome = newtonStep(data, A11, A12, A22);
            x = {*A11, *A12, *A22};
        }
        switch (outcome) {
        case NewtonOutcome::Converged:
            return {true, step};
        case NewtonOutcome::Singular:
            *A11 = *A12 = *A22 = -1.0;
            return {false, step - 1};
        case NewtonOutcome::Continue:
            break;
        }
        if (endCycles) {
            if (x.sameBits(kept)) {
                *A11 = *A12 = *A22 = -1.0;
                return {false, step, true};
            }
            if (step == keepAt) {
                kept = x;
                keepAt = keepAt <= INT_MAX / 2 ? 2 * keepAt : INT_MAX;
            }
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
