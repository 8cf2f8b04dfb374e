// RK2 and RK4: the sample series they fill, their accuracy, and their agreement.
#include "TestSupport.h"

#include <kalvorlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using kalvorlib::test::faultFlagsOf;
using kalvorlib::test::flagNames;

constexpr double kSentinel = -12345.678;

struct Series {
    explicit Series(std::size_t size)
        : t(size, kSentinel), x1(size, kSentinel), x2(size, kSentinel), u(size, kSentinel) {}
    std::vector<double> t, x1, x2, u;
};

Series rk2(std::int32_t n, double x10, double x20, double c0, double c1, double t1) {
    Series s(n + 2); // one element beyond the N + 1 that the call may write
    const int flags =
        faultFlagsOf([&] { RK2(n, x10, x20, c0, c1, t1, s.t.data(), s.x1.data(), s.x2.data()); });
    EXPECT_EQ(flags, 0) << flagNames(flags);
    return s;
}

struct Rk4Args {
    double x10, x20, u0, t0, a1, a2, c0, c1, c2, t1;
};

Series rk4(std::int32_t n, const Rk4Args &a) {
    Series s(n + 2);
    const int flags = faultFlagsOf([&] {
        RK4(n, a.x10, a.x20, a.u0, a.t0, a.a1, a.a2, a.c0, a.c1, a.c2, a.t1, s.x1.data(),
            s.x2.data(), s.u.data(), s.t.data());
    });
    EXPECT_EQ(flags, 0) << flagNames(flags);
    return s;
}

double maxDeviation(const std::vector<double> &values, std::int32_t n, auto exact,
                    const std::vector<double> &t) {
    double worst = 0;
    for (std::int32_t i = 0; i <= n; ++i)
        worst = std::max(worst, std::abs(values[i] - exact(t[i])));
    return worst;
}

// x1 = cos t, x2 = -sin t over one period.
double oscillatorError(std::int32_t n) {
    const Series s = rk2(n, 1, 0, -1, 0, 2 * std::numbers::pi);
    return std::max(maxDeviation(
                        s.x1, n, [](double t) { return std::cos(t); }, s.t),
                    maxDeviation(
                        s.x2, n, [](double t) { return -std::sin(t); }, s.t));
}

// x2' = -x2 from 1: x2 = e^-t, x1 = 1 - e^-t, u = 0.
double decayError(std::int32_t n) {
    const Series s = rk4(n, {0, 1, 0, 0, 0, 1, 0, 0, 0, 3});
    return std::max(maxDeviation(
                        s.x1, n, [](double t) { return 1 - std::exp(-t); }, s.t),
                    maxDeviation(
                        s.x2, n, [](double t) { return std::exp(-t); }, s.t));
}

TEST(RK2Test, OscillatorDeviatesAboutEightMillionthsAtOneHundredSteps) {
    const double error = oscillatorError(100);
    EXPECT_GT(error, 7e-7);
    EXPECT_LT(error, 9e-7);
}

struct ConvergenceCase {
    const char *name;
    double (*error)(std::int32_t n);
    std::int32_t n;
};

void PrintTo(const ConvergenceCase &c, std::ostream *os) {
    *os << c.name;
}

class ConvergenceTest : public testing::TestWithParam<ConvergenceCase> {};

// Fourth order: halving h divides the error by about 2^4.
TEST_P(ConvergenceTest, HalvingTheStepCutsTheErrorBySixteen) {
    const ConvergenceCase &c = GetParam();
    const double coarse = c.error(c.n), fine = c.error(2 * c.n), finer = c.error(4 * c.n);
    EXPECT_GT(coarse / fine, 14);
    EXPECT_LT(coarse / fine, 18);
    EXPECT_GT(fine / finer, 14);
    EXPECT_LT(fine / finer, 18);
}

INSTANTIATE_TEST_SUITE_P(Problems, ConvergenceTest,
                         testing::Values(ConvergenceCase{"RK2Oscillator", oscillatorError, 50},
                                         ConvergenceCase{"RK4Decay", decayError, 20}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RK2Test, OneStepFillsElementsZeroAndOne) {
    const Series s = rk2(1, 0.5, -2, -3, -4, 0.7);
    EXPECT_EQ(s.t[0], 0.0);
    EXPECT_EQ(s.t[1], 0.7);
    EXPECT_EQ(s.x1[0], 0.5);
    EXPECT_EQ(s.x2[0], -2.0);
    EXPECT_NE(s.x1[1], kSentinel);
    EXPECT_NE(s.x2[1], kSentinel);
    EXPECT_EQ(s.t[2], kSentinel);
    EXPECT_EQ(s.x1[2], kSentinel);
    EXPECT_EQ(s.x2[2], kSentinel);
}

TEST(RK2Test, WithoutCouplingX2StaysAndX1AdvancesByX20TimesH) {
    const std::int32_t n = 40;
    const double x20 = 0.3, t1 = 2.5, h = t1 / n;
    const Series s = rk2(n, -1, x20, 0, 0, t1);
    for (std::int32_t i = 0; i <= n; ++i) {
        EXPECT_EQ(s.x2[i], x20) << "i = " << i;
        EXPECT_NEAR(s.x1[i], -1 + i * x20 * h, 1e-14) << "i = " << i;
        EXPECT_NEAR(s.t[i], i * h, 1e-14) << "i = " << i;
    }
}

TEST(RK4Test, DecayMultipliesX2ByTheTaylorFactorEachStep) {
    const std::int32_t n = 25;
    const double t1 = 2, h = t1 / n;
    const double factor = 1 - h + h * h / 2 - h * h * h / 6 + h * h * h * h / 24;
    const Series s = rk4(n, {0, 1, 0, 0, 0, 1, 0, 0, 0, t1});
    for (std::int32_t i = 0; i < n; ++i) {
        EXPECT_NEAR(s.x2[i + 1], s.x2[i] * factor, 1e-15) << "i = " << i;
        EXPECT_NEAR(s.x1[i + 1], 1 - s.x2[i + 1], 1e-14) << "i = " << i;
        EXPECT_EQ(s.u[i + 1], 0.0) << "i = " << i;
    }
}

TEST(RK4Test, ConstantControlIntegratesTwice) {
    const std::int32_t n = 30;
    const double t1 = 3, h = t1 / n;
    const Series s = rk4(n, {0, 0, 1, 0, 0, 0, 0, 0, 0, t1});
    for (std::int32_t i = 0; i <= n; ++i) {
        EXPECT_EQ(s.u[i], 1.0) << "i = " << i;
        EXPECT_NEAR(s.x2[i], i * h, 1e-14) << "i = " << i;
        EXPECT_NEAR(s.x1[i], (i * h) * (i * h) / 2, 1e-14) << "i = " << i;
    }
}

TEST(RK4Test, TimeSeriesStartsAtT0) {
    const std::int32_t n = 8;
    const double t0 = 5, t1 = 2;
    const Series s = rk4(n, {1, 0, 0, t0, 3, 2.5, -1, -1, -2, t1});
    EXPECT_EQ(s.t[0], t0);
    EXPECT_EQ(s.t[1], t0 + t1 / n);
    EXPECT_NEAR(s.t[n], t0 + t1, 1e-14);
    EXPECT_EQ(rk4(1, {1, 0, 0, t0, 3, 2.5, -1, -1, -2, t1}).t[1], t0 + t1);
}

struct LoopCase {
    std::int32_t n;
    double x10, x20, c0, c1, t1;
};

// The optimal loop and unstable or oscillating ones, over short and long runs.
const LoopCase kLoopCases[] = {
    {100, 1, 0, -1, 0, 2 * std::numbers::pi},
    {500, 0.7, -0.2, -3.794733192, -2.800172563, 10},
    {37, -1.5, 2.25, 0.5, 0.125, 3.3},
    {1, 1e-3, 1e3, -7, 3, 0.1},
};

// RK4 with the plant a1 = -c0, a2 = -c1 and a regulator that does nothing (u stays 0)
// integrates the loop of RK2 in the same operations, so it gives the same bits.
TEST(RK4Test, ReproducesRK2ToTheBit) {
    for (const LoopCase &c : kLoopCases) {
        const Series two = rk2(c.n, c.x10, c.x20, c.c0, c.c1, c.t1);
        const Series four = rk4(c.n, {c.x10, c.x20, 0, 0, -c.c0, -c.c1, 0, 0, 0, c.t1});
        const std::size_t bytes = (c.n + 1) * sizeof(double);
        EXPECT_EQ(std::memcmp(two.t.data(), four.t.data(), bytes), 0) << "n = " << c.n;
        EXPECT_EQ(std::memcmp(two.x1.data(), four.x1.data(), bytes), 0) << "n = " << c.n;
        EXPECT_EQ(std::memcmp(two.x2.data(), four.x2.data(), bytes), 0) << "n = " << c.n;
    }
}

// Step i reads element i of each state series, also when the caller passes one array for
// two series: then the state of each step is the value of the series written last.
TEST(RK2Test, SharedSeriesAreReadBackAtEveryStep) {
    const std::int32_t n = 20;
    const double c0 = -2, c1 = -0.5, t1 = 2, h = t1 / n;
    std::vector<double> t(n + 1), shared(n + 1);
    const int flags = faultFlagsOf(
        [&] { RK2(n, 1.5, -0.25, c0, c1, t1, t.data(), shared.data(), shared.data()); });
    ASSERT_EQ(flags, 0) << flagNames(flags);

    // The same run one step at a time: each step starts from (v, v), v the last value written.
    double v = -0.25;
    EXPECT_EQ(shared[0], v);
    for (std::int32_t i = 0; i < n; ++i) {
        double ts[2], x1s[2], x2s[2];
        RK2(1, v, v, c0, c1, h, ts, x1s, x2s);
        v = x2s[1];
        EXPECT_EQ(shared[i + 1], v) << "i = " << i;
    }
}

} // namespace
