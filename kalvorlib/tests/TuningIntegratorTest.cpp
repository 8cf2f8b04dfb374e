// RK8: the criterion integral of the tuning process.
#include "TestSupport.h"

#include <kalvorlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using kalvorlib::test::faultFlagsOf;
using kalvorlib::test::flagNames;

struct TuningArgs {
    double x10 = 0, x20 = 0, u0 = 0, s10 = 0, s20 = 0, su0 = 0, J0 = 0, t0 = 0;
    double c0 = 0, c1 = 0, c2 = 0, y0 = 0, sy0 = 0, t1 = 1;
    double a1 = 0, a2 = 0, r0 = 1, r1 = 1, q = 0, m = 1;
};

double rk8(std::int32_t n, const TuningArgs &a) {
    double J = 0;
    const int flags = faultFlagsOf([&] {
        J = RK8(n, a.x10, a.x20, a.u0, a.s10, a.s20, a.su0, a.J0, a.t0, a.c0, a.c1, a.c2, a.y0,
                a.sy0, a.t1, a.a1, a.a2, a.r0, a.r1, a.q, a.m);
    });
    EXPECT_EQ(flags, 0) << flagNames(flags);
    return J;
}

// u and su both follow e^-t, so J(t1) = (1 - e^(-2·t1))/2.
TuningArgs exponentialCase() {
    TuningArgs a;
    a.c2 = -1;
    a.u0 = 1;
    a.su0 = 1;
    return a;
}

// A stable plant and regulator with every term of every equation in play.
TuningArgs generalCase() {
    TuningArgs a;
    a.x10 = 1, a.x20 = -0.5, a.u0 = 0.25, a.s10 = 0.125, a.s20 = -0.25, a.su0 = 0.5;
    a.J0 = 0.75, a.c0 = -1.2, a.c1 = -0.8, a.c2 = -2.5, a.y0 = 2, a.sy0 = 0.3, a.t1 = 4;
    a.a1 = 3, a.a2 = 2.5, a.r0 = 0.6, a.r1 = 0.4, a.q = 0.15, a.m = 1.5;
    return a;
}

TEST(RK8Test, NegativeStepCountReturnsJ0) {
    TuningArgs a = generalCase();
    a.J0 = -3.75;
    for (std::int32_t n : {-1, -1000, INT32_MIN})
        EXPECT_EQ(rk8(n, a), -3.75) << "N = " << n;
}

TEST(RK8Test, AtRestOnlyTheConstantTermAccumulates) {
    TuningArgs a;
    a.J0 = 0.5, a.q = 0.25, a.y0 = 2, a.sy0 = 3, a.t1 = 4;
    a.c0 = -1, a.c1 = -2, a.c2 = -3, a.a1 = 3, a.a2 = 2.5;
    for (std::int32_t n : {1, 10, 1000})
        EXPECT_NEAR(rk8(n, a), 6.5, 1e-12) << "N = " << n;
}

TEST(RK8Test, ExponentialCaseMatchesTheClosedForm) {
    const double exact = (1 - std::exp(-2.0)) / 2;
    EXPECT_NEAR(rk8(100, exponentialCase()), exact, 1e-10);
    EXPECT_NEAR(rk8(10, exponentialCase()), exact, 1e-6);
}

TEST(RK8Test, HalvingTheStepCutsTheErrorBySixteen) {
    const double exact = (1 - std::exp(-2.0)) / 2;
    const double coarse = std::abs(rk8(10, exponentialCase()) - exact);
    const double fine = std::abs(rk8(20, exponentialCase()) - exact);
    EXPECT_GT(coarse / fine, 14);
    EXPECT_LT(coarse / fine, 18);
}

TEST(RK8Test, StartTimeDoesNotChangeTheResult) {
    for (const TuningArgs &base : {exponentialCase(), generalCase()}) {
        const double reference = rk8(50, base);
        for (double t0 : {-7.5, 1e6, 1e300, -1e300}) {
            TuningArgs a = base;
            a.t0 = t0;
            const double J = rk8(50, a);
            EXPECT_EQ(std::memcmp(&J, &reference, sizeof J), 0) << "t0 = " << t0;
        }
    }
}

// The integral of u·su is half the derivative by m of the integral of u², when c0, c1 and
// c2 + r0/r1 are proportional to 1/m and the initial values do not depend on m. The
// integral of u² comes from RK4's control series (Simpson's rule), its derivative from a
// central difference in m.
TEST(RK8Test, CriterionIsHalfTheDerivativeOfTheControlEnergy) {
    const double a1 = 3, a2 = 2.5, r0 = 0.6, r1 = 0.4, t1 = 5, m = 1.5;
    const double k0 = -1.2, k1 = -0.8, k2 = -1.5; // c0 = k0/m, c1 = k1/m, c2 = k2/m - r0/r1
    const double x10 = 1, x20 = -0.5, u0 = 0.25;
    const std::int32_t n = 4000; // even, for Simpson's rule

    const auto controlEnergy = [&](double mu) {
        std::vector<double> x1(n + 1), x2(n + 1), u(n + 1), t(n + 1);
        const int flags = faultFlagsOf([&] {
            RK4(n, x10, x20, u0, 0, a1, a2, k0 / mu, k1 / mu, k2 / mu - r0 / r1, t1, x1.data(),
                x2.data(), u.data(), t.data());
        });
        EXPECT_EQ(flags, 0) << flagNames(flags);
        double sum = u[0] * u[0] + u[n] * u[n];
        for (std::int32_t i = 1; i < n; ++i)
            sum += (i % 2 == 1 ? 4 : 2) * u[i] * u[i];
        return sum * (t1 / n) / 3;
    };
    const double dm = 1e-4;
    const double halfDerivative = (controlEnergy(m + dm) - controlEnergy(m - dm)) / (2 * dm) / 2;

    TuningArgs a;
    a.x10 = x10, a.x20 = x20, a.u0 = u0, a.t1 = t1, a.a1 = a1, a.a2 = a2, a.r0 = r0;
    a.r1 = r1, a.m = m, a.c0 = k0 / m, a.c1 = k1 / m, a.c2 = k2 / m - r0 / r1;
    a.q = 0.15, a.y0 = 2; // sy0 = 0: the constant term vanishes, as in the program's calls
    const double J = rk8(n, a);
    EXPECT_GT(std::abs(J), 1e-3); // the comparison below is not between two zeros
    EXPECT_NEAR(J, halfDerivative, 1e-7 * std::abs(J));
}

} // namespace
