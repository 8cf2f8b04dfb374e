/*
 * Derives the figures that describe a finished synthesis: loop polynomials and poles, the analytic
 * stabilising solution, criteria, settling, stable gain ranges and axis crossings. Each result
 * travels as a Figure, either a value or the reason it is absent, so a fault in one computation
 * does not take the others with it. Algebraic figures use the extended type Ext and are rounded to
 * double by hold, while the D-partition part uses plain long double. The transient and tuning
 * figures first integrate a sample series through the library and then reduce it to single
 * numbers. summarizeDesign runs them all and hands a missing loop's reason on to the figures that
 * depend on it.
 */
#include "Summary.h"

#include "LibCall.h"
#include "OptimalControl.h"
#include "Synthesis.h"

#include <kalvorlib.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace kalvor {

namespace {

template <class T> Figure<T> present(T value) {
    Figure<T> f;
    f.value = std::move(value);
    return f;
}

// Runs the computation of one figure; a fault or a failed allocation becomes its absence.
template <class T, class Work> Figure<T> guarded(Work &&work) {
    // The work must both compute and round its result inside this call: a hold made after guarded
    // returns would throw past these handlers.
    try {
        return std::forward<Work>(work)();
    } catch (const FpError &fault) {
        return Figure<T>::missing(Absence::Fault, fault.fault());
    } catch (const std::bad_alloc &) {
        return Figure<T>::missing(Absence::OutOfMemory);
    }
}

// y² and the like, checked.
Ext square(Ext x) {
    return x * x;
}

} // namespace

// The fault is read for Absence::Fault alone, so callers may pass any FpFault with the other
// reasons.
std::string absenceText(Absence absence, FpFault fault) {
    switch (absence) {
    case Absence::Fault:
        return std::string(faultMessage(fault)) + ".";
    case Absence::OutOfMemory:
        return "Out of memory.";
    case Absence::NoSolution:
        return "The solver found no solution.";
    case Absence::NotStabilisable:
        return "No stabilising solution: the plant cannot be stabilised.";
    case Absence::PoleOnImaginaryAxis:
        return "No stabilising solution: the optimal loop has a pole on the imaginary axis.";
    case Absence::UncontrollableMode:
        return "Not computed: the plant's zero cancels a stable pole.";
    case Absence::TooFewSteps:
        return "Not computed: the series needs N >= 1.";
    case Absence::NotSettled:
        return "Not settled: the output is outside the 5 % band at the end of the series.";
    case Absence::Undefined:
        return "Not defined: the loop's constant term is not positive.";
    }
    return "Not computed.";
}

// --- The synthesis ---------------------------------------------------------------------------

bool isHurwitz(const LoopPolynomial &loop) {
    // For s² + c1·s + c0, two positive coefficients are necessary and sufficient for both roots to
    // lie in the open left half-plane. The comparisons are strict, so a root on the imaginary axis
    // counts as unstable, and so does a NaN coefficient.
    return loop.c1 > 0.0 && loop.c0 > 0.0;
}

Figure<Poles> loopPoles(const LoopPolynomial &loop) {
    return guarded<Poles>([&] {
        const Ext c1 = loop.c1, c0 = loop.c0;
        const Ext discriminant = square(c1) - Ext(4) * c0;
        // A negative discriminant means a conjugate pair. With c1 = 2 and c0 = 5 it is 4 − 20 =
        // −16, giving −1 ± 2j, the positive imaginary part first.
        if (discriminant < Ext(0)) {
            const double re = hold(-c1 / Ext(2));
            const double im = hold(sqrt(-discriminant) / Ext(2));
            return present(Poles{{re, im}, {re, -im}});
        }
        // The root of the larger magnitude without cancellation, the other from their product.
        const Ext root = sqrt(discriminant);
        // The sign is chosen so that c1 and root add in magnitude. With c1 = 3 and c0 = 2, root is
        // 1, big is −(3 + 1)/2 = −2 and small is 2/−2 = −1; the pair is returned as −1, −2, the
        // larger first.
        const Ext big = (c1 >= Ext(0) ? -(c1 + root) : root - c1) / Ext(2);
        // big is zero only when c1 and root both are, hence c0 too: both poles are then 0, and the
        // test avoids 0/0.
        const Ext small = big == Ext(0) ? Ext(0) : c0 / big;
        const double first = hold(big), second = hold(small);
        return present(Poles{{std::max(first, second), 0.0}, {std::min(first, second), 0.0}});
    });
}

// The triple −1, −1, −1 is the mark of a failed solve. All three must match exactly; a single −1
// among other values still counts as a solution.
bool solverSucceeded(const TRegulatorData &data) {
    return !(data.A11 == -1.0 && data.A12 == -1.0 && data.A22 == -1.0);
}

// Closes the loop with u = k1·x1 + k2·x2 on x1' = x2 + b1·u, x2' = −a1·x1 − a2·x2 + g·u. The
// polynomial is read off the closed matrix: c1 is minus its trace, c0 its determinant. With a1 =
// 2, a2 = 3, b0 = 1, b1 = 0 and k1 = k2 = −1 the matrix rows are (0, 1) and (−3, −4), so the loop
// is s² + 4s + 3.
Figure<LoopPolynomial> gainLoop(const TRegulatorData &d) {
    return guarded<LoopPolynomial>([&] {
        const Ext g = Ext(d.b0) - Ext(d.a2) * d.b1;
        const Ext f11 = Ext(d.b1) * d.k1, f12 = Ext(1) + Ext(d.b1) * d.k2;
        const Ext f21 = g * d.k1 - d.a1, f22 = g * d.k2 - d.a2;
        return present(LoopPolynomial{hold(-(f11 + f22)), hold(f11 * f22 - f12 * f21)});
    });
}

// A failed solve and a loop polynomial that could not be computed both read as false here, so
// false alone does not prove that the gains destabilise the plant.
bool foundSolutionStabilises(const TRegulatorData &data) {
    if (!solverSucceeded(data))
        return false;
    const Figure<LoopPolynomial> loop = gainLoop(data);
    return loop && isHurwitz(*loop);
}

// Works in three stages: the spectral factor gives the optimal loop's coefficients, pole placement
// gives the gains that produce them, and a Lyapunov equation gives the matrix. For q = 8, a1 = 0 +
// 1, a2 = 0, b0 = 1, b1 = 0: beta0 = 3, beta1 = 2, P1 = P2 = 2, and the result is A11 = 6, A12 =
// 4, A22 = 2, k1 = k2 = −2.
Figure<RiccatiSolution> stabilisingSolution(double q, double a1, double a2, double b0, double b1) {
    return guarded<RiccatiSolution>([&]() -> Figure<RiccatiSolution> {
        const Ext g = Ext(b0) - Ext(a2) * b1;
        // The pole-placement determinant: zero exactly when a zero of the plant cancels a pole.
        const Ext d = -(Ext(a1) * b1 * b1) - g * b0;
        // The sum of the magnitudes of the terms of d, so that the test for zero below is relative
        // to their rounding. For a1 = 2, a2 = 3, b0 = b1 = 1 the terms cancel to d = 0 while
        // dScale is 6: the zero at −1 is also a pole.
        const Ext dScale = abs(Ext(a1) * b1 * b1) + abs(Ext(b0) * b0) + abs(Ext(a2) * b0 * b1);
        // Both stay zero for a plant without input, where d is zero too and the division by it
        // further down is skipped.
        Ext P1 = 0, P2 = 0; // u = −(P1·x1 + P2·x2)
        if (b0 == 0.0 && b1 == 0.0) {
            // No input: the plant stays as it is, and must be stable.
            if (!(a1 > 0.0 && a2 > 0.0))
                return Figure<RiccatiSolution>::missing(Absence::NotStabilisable);
        } else if (abs(d) <= Ext(64) * Ext(LDBL_EPSILON) * dScale) {
            // The common root −b0/b1 of the plant's numerator and denominator.
            if (b1 == 0.0 || -Ext(b0) / b1 >= Ext(0))
                return Figure<RiccatiSolution>::missing(Absence::NotStabilisable);
            // The cancelled pole is stable here, so a stabilising solution is not ruled out, but
            // the gains cannot be found by dividing by d.
            return Figure<RiccatiSolution>::missing(Absence::UncontrollableMode);
        }
        // The spectral factor s² + beta1·s + beta0 of A(s)·A(−s) + q·B(s)·B(−s).
        const Ext gamma = square(Ext(a1)) + Ext(q) * b0 * b0;
        // gamma is beta0², the constant term of the product. Zero would put a root of the spectral
        // factor at s = 0, and a negative value, possible for q < 0, has no real root.
        if (gamma <= Ext(0))
            return Figure<RiccatiSolution>::missing(Absence::PoleOnImaginaryAxis);
        const Ext beta0 = sqrt(gamma);
        // beta0 − a1 without cancellation.
        const Ext beta0Rise = a1 > 0.0 ? Ext(q) * b0 * b0 / (beta0 + a1) : beta0 - a1;
        // Comes from matching the s² terms: 2·beta0 − beta1² = 2·a1 − a2² − q·b1². Writing it with
        // beta0Rise keeps the digits that beta0 − a1 would lose when q·b0² is small beside a1².
        const Ext beta1Square = square(Ext(a2)) + Ext(q) * b1 * b1 + Ext(2) * beta0Rise;
        if (beta1Square <= Ext(0))
            return Figure<RiccatiSolution>::missing(Absence::PoleOnImaginaryAxis);
        const Ext beta1 = sqrt(beta1Square);
        if (!(b0 == 0.0 && b1 == 0.0)) {
            // The same rearrangement as for beta0Rise: for a2 > 0 the difference of squares is
            // divided by the sum. For a2 ≤ 0 the plain subtraction adds magnitudes and loses
            // nothing.
            const Ext beta1Rise =
                a2 > 0.0 ? (Ext(q) * b1 * b1 + Ext(2) * beta0Rise) / (beta1 + a2) : beta1 - a2;
            // The closed loop's coefficients are a2 + b1·P1 + g·P2 and a1 + b0·P1 − a1·b1·P2.
            P1 = (beta1Rise * (-Ext(a1) * b1) - g * beta0Rise) / d;
            // P1 and P2 solve b1·P1 + g·P2 = beta1Rise and b0·P1 − a1·b1·P2 = beta0Rise by
            // Cramer's rule; d is the determinant of that system.
            P2 = (Ext(b1) * beta0Rise - Ext(b0) * beta1Rise) / d;
        }
        // The Lyapunov equation Fcᵀ·P + P·Fc = −(Q + KᵀK) of the closed loop Fc = F − B·K.
        const Ext f11 = -Ext(b1) * P1, f12 = Ext(1) - Ext(b1) * P2;
        const Ext f21 = -Ext(a1) - g * P1, f22 = -Ext(a2) - g * P2;
        // Q has only its (1,1) element, q, because the output is x1 in these coordinates. The
        // products of P1 and P2 add the cost of the control.
        const Ext w11 = Ext(q) + square(P1), w12 = P1 * P2, w22 = square(P2);
        // Unknowns p11, p12, p22: rows (1,1), (1,2), (2,2) of the equation.
        const Ext m[3][3] = {{Ext(2) * f11, Ext(2) * f21, 0},
                             {f12, f11 + f22, f21},
                             {0, Ext(2) * f12, Ext(2) * f22}};
        const Ext rhs[3] = {-w11, -w12, -w22};
        const auto det3 = [](const Ext(&a)[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                   a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        // Works out to 4·trace(Fc)·det(Fc) = −4·beta1·beta0. The earlier exits for gamma and
        // beta1Square keep both factors positive, which the divisions by det below rely on.
        const Ext det = det3(m);
        Ext p[3];
        for (int k = 0; k < 3; ++k) {
            // Cramer's rule: mk is m with column k replaced by the right-hand side.
            Ext mk[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    mk[r][c] = c == k ? rhs[r] : m[r][c];
            p[k] = det3(mk) / det;
        }
        // The off-diagonal element is doubled because A12 multiplies the whole x1·x2 term of the
        // quadratic form, as theoreticalCriterion uses it. The gains change sign because P1 and P2
        // belong to u = −(P1·x1 + P2·x2).
        return present(
            RiccatiSolution{hold(p[0]), hold(Ext(2) * p[1]), hold(p[2]), hold(-P1), hold(-P2)});
    });
}

Figure<LoopPolynomial> optimalLoopPolynomial(const TRegulatorData &data) {
    return guarded<LoopPolynomial>([&]() -> Figure<LoopPolynomial> {
        // The expressions of the optimal control window's loop start.
        const double q = data.q, a1 = data.a1, a2 = data.a2, b0 = data.b0, b1 = data.b1;
        // The rounding to double at each of these steps is part of the result: keeping the
        // products extended could change the last bits against the loop start.
        const double qb0 = hold(Ext(b0) * b0 * q);
        const double qb1 = hold(Ext(b1) * b1 * q);
        // Only a negative value is refused. Zero passes and gives a loop with c0 = 0, unlike in
        // stabilisingSolution, and the damping and frequency then report Undefined.
        const Ext beta0Square = Ext(a1) * a1 + qb0;
        if (beta0Square < Ext(0))
            return Figure<LoopPolynomial>::missing(Absence::PoleOnImaginaryAxis);
        const double beta0 = hold(sqrt(beta0Square));
        const Ext beta1Square = (Ext(a2) * a2 + qb1) + (Ext(beta0) - a1) * 2;
        if (beta1Square < Ext(0))
            return Figure<LoopPolynomial>::missing(Absence::PoleOnImaginaryAxis);
        return present(LoopPolynomial{hold(sqrt(beta1Square)), beta0});
    });
}

// Reads the loop as s² + 2·ζ·ω·s + ω², so ζ = c1 / (2·√c0): c1 = 2 and c0 = 4 give 0.5. A
// non-positive c0 has no such ω.
Figure<double> dampingRatio(const LoopPolynomial &loop) {
    if (!(loop.c0 > 0.0))
        return Figure<double>::missing(Absence::Undefined);
    return guarded<double>([&] { return present(hold(Ext(loop.c1) / (Ext(2) * sqrt(loop.c0)))); });
}

Figure<double> naturalFrequency(const LoopPolynomial &loop) {
    if (!(loop.c0 > 0.0))
        return Figure<double>::missing(Absence::Undefined);
    return guarded<double>([&] { return present(hold(sqrt(Ext(loop.c0)))); });
}

// --- A transient's series ------------------------------------------------------------------

Figure<double> seriesCriterion(double q, double tEnd, std::int32_t N, const double *Y,
                               const double *U) {
    // At least one step is needed, as the step length below divides by N.
    if (N < 1)
        return Figure<double>::missing(Absence::TooFewSteps);
    return guarded<double>([&] {
        const auto integrand = [&](std::int32_t i) { return Ext(q) * square(Y[i]) + square(U[i]); };
        // Trapezoidal rule for the integral of q·y² + u²: the two end samples count half. With q =
        // 1, Y = 1, 1, 1, U = 0, tEnd = 1 and N = 2 the sum is 1 + 1 = 2, times the step 0.5 gives
        // 1.
        Ext sum = (integrand(0) + integrand(N)) / Ext(2);
        for (std::int32_t i = 1; i < N; ++i)
            sum += integrand(i);
        return present(hold(sum * (Ext(tEnd) / N)));
    });
}

// Evaluates the quadratic form of the analytic solution at t = 0, so the figure needs no series
// and does not depend on the gains the solver found.
Figure<double> theoreticalCriterion(const TRegulatorData &data, double y0, double y1) {
    const Figure<RiccatiSolution> P =
        stabilisingSolution(data.q, data.a1, data.a2, data.b0, data.b1);
    if (!P)
        return Figure<double>::missing(P.absence, P.fault);
    return guarded<double>([&] {
        const OptimalLoop loop = optimalLoop(data, y0, y1);
        // The loop's state uses other coordinates than the matrix. The control at t = 0 is formed
        // from the loop's state first, since x2 = y' − b1·u in the matrix's coordinates needs it.
        const Ext u0 =
            (Ext(data.a1) - loop.beta0) * loop.x10 + (Ext(data.a2) - loop.beta1) * loop.x20;
        const Ext x1 = y0, x2 = Ext(y1) - Ext(data.b1) * u0;
        return present(hold(Ext(P->A11) * x1 * x1 + Ext(P->A12) * x1 * x2 + Ext(P->A22) * x2 * x2));
    });
}

// Reads N+1 samples, so N = 0 is valid and looks at one. A NaN sample compares false inside
// std::max and leaves the maximum unchanged.
Figure<double> largestMagnitude(std::int32_t N, const double *values) {
    if (N < 0)
        return Figure<double>::missing(Absence::TooFewSteps);
    double largest = 0.0;
    for (std::int32_t i = 0; i <= N; ++i)
        largest = std::max(largest, std::fabs(values[i]));
    return present(largest);
}

Figure<double> settlingTime(double tEnd, std::int32_t N, const double *Y) {
    if (N < 1)
        return Figure<double>::missing(Absence::TooFewSteps);
    return guarded<double>([&]() -> Figure<double> {
        // The band is 5 % of the largest |Y| of the series, around zero. The dereference relies on
        // the check of N above, which guarantees that largestMagnitude returns a value.
        const Ext band = Ext(*largestMagnitude(N, Y)) * Ext(0.05L);
        // Starting at −1 makes an output that never leaves the band, such as one that is zero
        // throughout, settle at time 0.
        std::int32_t lastOutside = -1;
        for (std::int32_t i = 0; i <= N; ++i)
            if (Ext(std::fabs(Y[i])) > band)
                lastOutside = i;
        if (lastOutside == N)
            return Figure<double>::missing(Absence::NotSettled);
        // The settling time is that of the sample after the last one outside: with tEnd = 10, N =
        // 100 and lastOutside = 39 it is 10·40/100 = 4.
        return present(hold(Ext(tEnd) * (lastOutside + 1) / N));
    });
}

// --- The D-partition -------------------------------------------------------------------------

GainPolynomial gainPolynomial(double a1, double a2, double b0, double b1, double r0, double r1) {
    using L = long double;
    // With R(s) = r0 + r1·s the polynomial is A − B·R + m·A·R, which vanishes exactly where m =
    // B/A − 1/R, the D-partition curve. fixed holds the part free of m and slope the factor of m,
    // both indexed by the power of s.
    GainPolynomial p{};
    p.fixed[3] = 0.0L;
    p.slope[3] = r1;
    p.fixed[2] = 1.0L - L(r1) * b1;
    p.slope[2] = L(r0) + L(r1) * a2;
    p.fixed[1] = L(a2) - L(r0) * b1 - L(r1) * b0;
    p.slope[1] = L(r0) * a2 + L(r1) * a1;
    p.fixed[0] = L(a1) - L(r0) * b0;
    p.slope[0] = L(r0) * a1;
    return p;
}

namespace {

// A value of m at which one of the Hurwitz conditions changes sign, with the conditions that
// vanish there: bits 0..3 for p0..p3, bit 4 for the Hurwitz determinant p1·p2 − p0·p3.
struct Breakpoint {
    long double m;
    unsigned vanishing;
};

constexpr unsigned kDeterminantBit = 1u << 4;

int signOf(long double x) {
    return (x > 0) - (x < 0);
}

// Whether every root lies in the open left half-plane at m, with the conditions of `vanishing`
// taken as exactly zero.
bool stableAt(const GainPolynomial &p, long double m, unsigned vanishing) {
    // Coefficients listed in vanishing are set to zero rather than evaluated: at a rounded
    // breakpoint a tiny residue of arbitrary sign would otherwise decide the answer.
    long double c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = (vanishing >> k) & 1u ? 0.0L : p.fixed[k] + m * p.slope[k];
    // Leading zeros lower the degree, as at m = 0, where p3 = m·r1 vanishes and the loop is judged
    // by what remains.
    int degree = 3;
    while (degree >= 0 && c[degree] == 0.0L)
        --degree;
    // A constant or identically zero polynomial has no roots to place and is reported as not
    // stable.
    if (degree < 1)
        return false;
    // All coefficients must share the sign of the leading one, which may be negative. Up to degree
    // two this is also sufficient.
    const int sign = signOf(c[degree]);
    for (int k = 0; k < degree; ++k)
        if (signOf(c[k]) != sign)
            return false;
    if (degree < 3)
        return true;
    // A cubic needs p1·p2 > p0·p3 as well: s³ + 2s² + 3s + 4 gives 6 − 4 = 2 and is stable, while
    // a constant term of 7 gives −1. Negating all the coefficients leaves the determinant as it
    // is.
    const long double determinant = vanishing & kDeterminantBit ? 0.0L : c[1] * c[2] - c[0] * c[3];
    return determinant > 0.0L;
}

// The real roots of a·m² + b·m + c (a and b not both zero), without cancellation.
std::vector<long double> quadraticRoots(long double a, long double b, long double c) {
    if (a == 0.0L)
        return {-c / b};
    const long double discriminant = b * b - 4.0L * a * c;
    if (discriminant < 0.0L)
        return {};
    // The square root takes the sign of b, so the two add in magnitude. For m² − 3m + 2 half is (3
    // + 1)/2 = 2, and the roots are 2/1 = 2 and 2/2 = 1.
    const long double half = -(b + (b >= 0 ? 1 : -1) * std::sqrt(discriminant)) / 2.0L;
    // half is zero only when b and c are both zero; the double root 0 is returned here because c /
    // half would be 0/0.
    if (half == 0.0L)
        return {0.0L};
    return {half / a, c / half};
}

bool finite(long double x) {
    return std::isfinite(x);
}

} // namespace

// Stability can change only where a coefficient or the Hurwitz determinant passes through zero.
// The method collects those values of m, sorts and merges them, then tests one m inside each
// stretch and each point itself.
Figure<std::vector<GainInterval>> stableGainIntervals(double a1, double a2, double b0, double b1,
                                                      double r0, double r1) {
    const GainPolynomial p = gainPolynomial(a1, a2, b0, b1, r0, r1);
    // A coefficient with zero slope keeps its sign for every m and so adds no point.
    std::vector<Breakpoint> points;
    for (int k = 0; k < 4; ++k)
        if (p.slope[k] != 0.0L)
            points.push_back({-p.fixed[k] / p.slope[k], 1u << k});
    // p1·p2 − p0·p3 = a·m² + b·m + c, with the terms that cancel in exact arithmetic taken out
    // by hand: formed from the products, r0·r1·a1 and r0·r1·b0 would leave rounding residues, and
    // a residue where the coefficient is exactly zero (a2 = 0, or a2 = b1 = 0) puts a false end
    // of an interval near ±1e20.
    using L = long double;
    const L A1 = a1, A2 = a2, B0 = b0, B1 = b1, R0 = r0, R1 = r1;
    const long double a = A2 * (R0 * R0 + R0 * R1 * A2 + R1 * R1 * A1);
    const long double b = A2 * (2.0L * R0 + R1 * A2 - 2.0L * R0 * R1 * B1 - R1 * R1 * B0) -
                          B1 * (R0 * R0 + R1 * R1 * A1);
    // The product p0·p3 adds nothing to the constant term, because fixed[3] is zero.
    const long double c = p.fixed[1] * p.fixed[2];
    // With a and b both zero the determinant does not depend on m, and quadraticRoots would divide
    // by zero.
    if (a != 0.0L || b != 0.0L)
        for (long double m : quadraticRoots(a, b, c))
            points.push_back({m, kDeterminantBit});
    // One point that is not finite makes the whole result absent: the ordering and the midpoints
    // below need finite values.
    for (const Breakpoint &point : points)
        if (!finite(point.m))
            return Figure<std::vector<GainInterval>>::missing(Absence::Fault, FpFault::Overflow);
    std::sort(points.begin(), points.end(),
              [](const Breakpoint &x, const Breakpoint &y) { return x.m < y.m; });
    // Conditions whose roots agree to rounding vanish at one point.
    std::vector<Breakpoint> merged;
    for (const Breakpoint &point : points) {
        // Only the last merged point has to be compared, since the points are sorted. The bits are
        // joined so that stableAt zeroes every condition that vanishes there.
        if (!merged.empty() &&
            std::fabs(point.m - merged.back().m) <=
                1e-15L * std::max(std::fabs(point.m), std::fabs(merged.back().m)))
            merged.back().vanishing |= point.vanishing;
        else
            merged.push_back(point);
    }

    // The stretches between the points and the points themselves, in increasing m.
    std::vector<GainInterval> intervals;
    bool open = false; // an interval is running
    // Does nothing while an interval is running, so stable stretches on both sides of a stable
    // point become one interval. Without a start, low stays unset and means unbounded below.
    const auto extend = [&](bool stable, std::optional<long double> start, bool startIncluded) {
        if (stable && !open) {
            GainInterval interval;
            if (start)
                interval.low = static_cast<double>(*start);
            interval.lowIncluded = startIncluded;
            intervals.push_back(interval);
            open = true;
        }
    };
    const auto close = [&](long double end, bool included) {
        if (open) {
            intervals.back().high = static_cast<double>(end);
            intervals.back().highIncluded = included;
            open = false;
        }
    };
    // No condition changes sign, so the answer at m = 0 holds for every m: one interval without
    // ends, or none.
    if (merged.empty()) {
        extend(stableAt(p, 0.0L, 0), std::nullopt, false);
        return present(std::move(intervals));
    }
    // The offset grows with |m| so that it is not lost to rounding for large m, and is at least 1
    // near zero: above(5) is 10, below(0.5) is −0.5.
    const auto below = [](long double m) { return m - std::max(1.0L, std::fabs(m)); };
    const auto above = [](long double m) { return m + std::max(1.0L, std::fabs(m)); };
    extend(stableAt(p, below(merged.front().m), 0), std::nullopt, false);
    // With a1 = 2, a2 = 3, b0 = 1, b1 = 0, r0 = 1, r1 = 0 the points are −1 and −0.5. The tests at
    // −2, −0.75 and 0.5 give stable, unstable, stable, and both points fail, so the intervals are
    // m < −1 and m > −0.5.
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const long double m = merged[i].m;
        const bool atPoint = stableAt(p, m, merged[i].vanishing);
        if (!atPoint)
            close(m, false);
        else
            extend(true, m, true);
        const long double next = i + 1 < merged.size() ? (m + merged[i + 1].m) / 2 : above(m);
        const bool after = stableAt(p, next, 0);
        // The point belongs to the interval it ends exactly when the loop is stable there. A
        // stable point between two unstable stretches thus becomes an interval of that single
        // value.
        if (!after)
            close(m, atPoint);
        else if (!open)
            extend(true, m, false);
    }
    // An interval still running here has no high and is unbounded above.
    return present(std::move(intervals));
}

// An unset end counts as no bound, and an end itself belongs to the interval only when its flag
// says so.
bool inGainIntervals(const std::vector<GainInterval> &intervals, double m) {
    for (const GainInterval &interval : intervals) {
        const bool aboveLow =
            !interval.low || m > *interval.low || (interval.lowIncluded && m == *interval.low);
        const bool belowHigh =
            !interval.high || m < *interval.high || (interval.highIncluded && m == *interval.high);
        if (aboveLow && belowHigh)
            return true;
    }
    return false;
}

Figure<std::vector<AxisCrossing>> realAxisCrossings(double a1, double a2, double b0, double b1,
                                                    double r0, double r1) {
    using L = long double;
    using C = std::complex<long double>;
    std::vector<AxisCrossing> crossings;
    const auto mAt = [&](L omega) -> std::optional<L> {
        const C s(0.0L, omega);
        const C A = s * s + L(a2) * s + L(a1);
        const C R = L(r0) + L(r1) * s;
        if (A == C(0) || R == C(0))
            return std::nullopt; // a pole of m(s): the curve passes through infinity
        // Only the real part is returned: the frequencies passed in are zeros of Im m, so any
        // imaginary part left is rounding.
        return (std::real((L(b1) * s + L(b0)) / A - 1.0L / R));
    };
    // Im m carries a factor ω, so ω = 0 is a crossing by itself unless m has a pole there.
    if (const auto m0 = mAt(0.0L); m0 && finite(*m0))
        crossings.push_back({0.0, static_cast<double>(*m0)});
    // Im m(jω) = ω·(c4·ω⁴ + c2·ω² + c0) / |r0 + r1·jω|²·|A(jω)|².
    const L c4 = L(r1) - L(r1) * r1 * b1;
    const L c2 =
        L(r1) * r1 * (L(b1) * a1 - L(a2) * b0) - L(r0) * r0 * b1 + (L(a2) * a2 - 2.0L * a1) * r1;
    const L c0 = L(r0) * r0 * (L(b1) * a1 - L(b0) * a2) + L(a1) * a1 * r1;
    // These are values of ω², not of ω; the square root is taken once the unusable ones are
    // dropped.
    std::vector<L> squares;
    if (a2 == 0.0) {
        // Without damping A(jω) = a1 − ω² and the numerator share the factor ω² − a1: it
        // cancels against |A(jω)|², so ω² = a1 is the curve's pole, not a crossing. Divided
        // out exactly: c4·ω⁴ + c2·ω² + c0 = (ω² − a1)·(c4·ω² + rest).
        const L rest = c2 + c4 * L(a1);
        if (c4 != 0.0L)
            squares.push_back(-rest / c4);
    } else if (c4 != 0.0L || c2 != 0.0L) {
        squares = quadraticRoots(c4, c2, c0);
    }
    // Sorting puts the crossings in order of increasing frequency after the one at ω = 0.
    std::sort(squares.begin(), squares.end());
    for (L w : squares) {
        // A negative ω² has no real frequency, and zero is the crossing already handled above.
        if (!(w > 0.0L) || !finite(w))
            continue;
        // Without damping and without a zero the factor comes twice: the pole again.
        if (a2 == 0.0 && std::fabs(w - L(a1)) <= 1e-15L * std::fabs(L(a1)))
            continue;
        const L omega = std::sqrt(w);
        if (const auto m = mAt(omega); m && finite(*m))
            crossings.push_back({static_cast<double>(omega), static_cast<double>(*m)});
    }
    return present(std::move(crossings));
}

// --- The clicks ---------------------------------------------------------------------------

TransientFigures optimalTransientFigures(const TRegulatorData &data, const ClickInputs &in,
                                         const SeriesMemoryCheck &memory, WorkProgress *progress) {
    TransientFigures f;
    // Computed before N is checked and outside the try block, so it survives a series that is too
    // short, too large or faulty.
    f.theoreticalCriterion = theoreticalCriterion(data, in.y0, in.y1);
    if (in.N < 1) {
        f.simulatedCriterion = f.peakOutput = f.settling = f.peakControl =
            Figure<double>::missing(Absence::TooFewSteps);
        return f;
    }
    try {
        // Called before the five vectors are allocated, so that a check that throws std::bad_alloc
        // ends in the handler below before any memory is touched. An empty check is skipped.
        if (memory)
            memory(5, in.N);
        const std::size_t size = static_cast<std::size_t>(in.N) + 1;
        std::vector<double> T(size), X1(size), X2(size), Y(size), U(size);
        const OptimalLoop loop = optimalLoop(data, in.y0, in.y1);
        if (progress)
            callLibraryStoppable([&] {
                // The integrator takes the second row of the loop matrix, hence the minus signs:
                // X2' = −beta0·X1 − beta1·X2.
                return RK2WithProgress(in.N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, in.tEnd,
                                       T.data(), X1.data(), X2.data(), reportLibraryProgress,
                                       progress);
            });
        else
            callLibrary([&] {
                RK2(in.N, loop.x10, loop.x20, -loop.beta0, -loop.beta1, in.tEnd, T.data(),
                    X1.data(), X2.data());
            });
        optimalOutputAndControl(data, loop, in.N, X1.data(), X2.data(), Y.data(), U.data());
        // Each of these figures is computed on its own, so an output that never settles leaves the
        // criterion and the peaks in place.
        f.simulatedCriterion = seriesCriterion(data.q, in.tEnd, in.N, Y.data(), U.data());
        f.peakOutput = largestMagnitude(in.N, Y.data());
        f.settling = settlingTime(in.tEnd, in.N, Y.data());
        f.peakControl = largestMagnitude(in.N, U.data());
    } catch (const FpError &fault) {
        f.simulatedCriterion = f.peakOutput = f.settling = f.peakControl =
            Figure<double>::missing(Absence::Fault, fault.fault());
    } catch (const std::bad_alloc &) {
        f.simulatedCriterion = f.peakOutput = f.settling = f.peakControl =
            Figure<double>::missing(Absence::OutOfMemory);
    }
    return f;
}

TuningFigures tuningFigures(const TRegulatorData &data, const ClickInputs &in,
                            const SeriesMemoryCheck &memory, WorkProgress *progress) {
    TuningFigures f;
    // Fills in what is still absent: a gain and a stability verdict already found are kept, while
    // the criterion, computed last, is always overwritten.
    const auto missAll = [&](Absence why, FpFault fault) {
        if (!f.finalM)
            f.finalM = Figure<double>::missing(why, fault);
        if (!f.finalMStable)
            f.finalMStable = Figure<bool>::missing(why, fault);
        f.finalCriterion = Figure<double>::missing(why, fault);
    };
    if (in.N < 1) {
        missAll(Absence::TooFewSteps, FpFault::InvalidOperation);
        return f;
    }
    try {
        const TuningStart start = tuningStart(data, in.y0, in.y1);
        // As the window does: a run whose series cannot fit is refused before the passes.
        if (memory)
            memory(5, in.N);
        // f.passes is handed over by address, so whatever tuneGain has written there stays in f
        // even when it throws a fault.
        const double m = tuneGain(data, start, in.tEnd, in.N, {}, progress, &f.passes);
        // Stored at once, so that a failure in the final integration still leaves the tuned gain
        // to report.
        f.finalM = present(m);
        const Figure<std::vector<GainInterval>> stable =
            stableGainIntervals(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1);
        // When the intervals could not be found the verdict is absent with the same reason, not
        // false.
        f.finalMStable = stable ? present(inGainIntervals(*stable, m))
                                : Figure<bool>::missing(stable.absence, stable.fault);
        const RegulatorCoefficients c = regulatorCoefficients(data, m);
        const std::size_t size = static_cast<std::size_t>(in.N) + 1;
        std::vector<double> T(size), X1(size), X2(size), U(size), Y(size);
        if (progress)
            callLibraryStoppable([&] {
                // The control is integrated as a third state, starting from kInitialControl. The
                // output arrays come as X1, X2, U, T, whereas RK2 takes T first; all are pointers
                // to double, so a wrong order would compile.
                return RK4WithProgress(in.N, start.x10, start.x20, kInitialControl, 0.0, data.a1,
                                       data.a2, c.c0, c.c1, c.c2, in.tEnd, X1.data(), X2.data(),
                                       U.data(), T.data(), reportLibraryProgress, progress);
            });
        else
            callLibrary([&] {
                RK4(in.N, start.x10, start.x20, kInitialControl, 0.0, data.a1, data.a2, c.c0, c.c1,
                    c.c2, in.tEnd, X1.data(), X2.data(), U.data(), T.data());
            });
        // Must follow the integration and precede the criterion, which reads Y.
        tuningOutput(data, in.N, X1.data(), X2.data(), U.data(), Y.data());
        f.finalCriterion = seriesCriterion(data.q, in.tEnd, in.N, Y.data(), U.data());
    } catch (const FpError &fault) {
        missAll(Absence::Fault, fault.fault());
    } catch (const std::bad_alloc &) {
        missAll(Absence::OutOfMemory, FpFault::InvalidOperation);
    }
    return f;
}

// --- The whole summary ------------------------------------------------------------------

DesignSummary summarizeDesign(const TRegulatorData &data, const ClickInputs &optimal,
                              const ClickInputs &tuning, const SeriesMemoryCheck &memory) {
    DesignSummary s;
    s.data = data;
    s.solved = solverSucceeded(data);
    s.positiveDefinite = constraintsHold(data);
    s.stabilising = foundSolutionStabilises(data);
    // Found from the plant and q alone, so it is available for comparison even when the solver
    // failed.
    s.stabilisingSolution = stabilisingSolution(data.q, data.a1, data.a2, data.b0, data.b1);
    s.optimalLoop = optimalLoopPolynomial(data);
    if (s.optimalLoop) {
        s.optimalPoles = loopPoles(*s.optimalLoop);
        s.damping = dampingRatio(*s.optimalLoop);
        s.naturalFrequency = naturalFrequency(*s.optimalLoop);
    } else {
        // The poles, damping and frequency all derive from this loop, so they repeat its reason
        // for being absent.
        s.optimalPoles = Figure<Poles>::missing(s.optimalLoop.absence, s.optimalLoop.fault);
        s.damping = s.naturalFrequency =
            Figure<double>::missing(s.optimalLoop.absence, s.optimalLoop.fault);
    }
    // Uses the gains in data whether or not the solver succeeded; s.solved tells the two cases
    // apart.
    s.foundLoop = gainLoop(data);
    s.foundPoles = s.foundLoop ? loopPoles(*s.foundLoop)
                               : Figure<Poles>::missing(s.foundLoop.absence, s.foundLoop.fault);
    s.transient = optimalTransientFigures(data, optimal, memory);
    s.stableM = stableGainIntervals(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1);
    s.crossings = realAxisCrossings(data.a1, data.a2, data.b0, data.b1, data.r0, data.r1);
    s.tuning = tuningFigures(data, tuning, memory);
    return s;
}

} // namespace kalvor
