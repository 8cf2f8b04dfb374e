// The integrators run on plain extended arithmetic (InRange) when no operation but a hold
// can fault, and on Ext otherwise. Both must give the same bits and the same faults at the
// same points; this suite runs the same problems both ways.
#include "LoopSystems.h"

#include <kalvor/Arith.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using namespace kalvorlib::detail;
using kalvor::Ext;
using kalvor::FpError;
using kalvor::FpFault;

constexpr double kSentinel = -12345.678;

struct SeriesRun {
    std::vector<std::vector<double>> series; // time first, then the states
    std::optional<FpFault> fault;
};

template <class System>
SeriesRun fill(const System &system, std::int32_t n, double t0, double t1,
               const Values<System::kDim> &initial) {
    SeriesRun run{
        std::vector<std::vector<double>>(System::kDim + 1, std::vector<double>(n + 1, kSentinel)),
        std::nullopt};
    std::array<double *, System::kDim> states;
    for (std::size_t j = 0; j < System::kDim; ++j)
        states[j] = run.series[j + 1].data();
    try {
        fillSeries(system, n, t0, t1, initial, states, run.series[0].data());
    } catch (const FpError &error) {
        run.fault = error.fault();
    }
    return run;
}

void expectSameRun(const SeriesRun &plain, const SeriesRun &checked) {
    EXPECT_EQ(plain.fault, checked.fault);
    ASSERT_EQ(plain.series.size(), checked.series.size());
    for (std::size_t k = 0; k < plain.series.size(); ++k)
        EXPECT_EQ(std::memcmp(plain.series[k].data(), checked.series[k].data(),
                              plain.series[k].size() * sizeof(double)),
                  0)
            << "array " << k;
}

struct LoopCase {
    const char *name;
    std::int32_t n;
    double x10, x20, u0, t0, a1, a2, c0, c1, c2, t1;
};

void PrintTo(const LoopCase &c, std::ostream *os) {
    *os << c.name;
}

const LoopCase kLoopCases[] = {
    {"TunedLoop", 400, 1, -0.5, 0.25, 0, 3, 2.5, -1.2, -0.8, -2.5, 10},
    {"Oscillator", 100, 1, 0, 0, 5, 1, 0, 0, 0, 0, 6.283185307179586},
    {"OverflowMidRun", 1000, 1, 1, 0, 0, 3, 2.5, -1, -1, 1000, 1000},
    {"HugeStatesOverflowAtOnce", 10, 1e308, -1e308, 1e308, 0, 1e308, -1e308, 1e308, 1e308, -1e308,
     1e300},
    {"TinyValuesUnderflow", 50, 1e-310, 1e-320, -1e-315, 0, 1e-300, 1e-300, 1, 1, 1, 1e-5},
};

class SchemeArithmeticTest : public testing::TestWithParam<LoopCase> {};

TEST_P(SchemeArithmeticTest, OptimalLoopSameBothWays) {
    const LoopCase &c = GetParam();
    expectSameRun(fill(OptimalLoop<InRange>{c.c0, c.c1}, c.n, 0, c.t1, {c.x10, c.x20}),
                  fill(OptimalLoop<Ext>{c.c0, c.c1}, c.n, 0, c.t1, {c.x10, c.x20}));
}

TEST_P(SchemeArithmeticTest, QuasiOptimalLoopSameBothWays) {
    const LoopCase &c = GetParam();
    expectSameRun(fill(QuasiOptimalLoop<InRange>{c.a1, c.a2, c.c0, c.c1, c.c2}, c.n, c.t0, c.t1,
                       {c.x10, c.x20, c.u0}),
                  fill(QuasiOptimalLoop<Ext>{c.a1, c.a2, c.c0, c.c1, c.c2}, c.n, c.t0, c.t1,
                       {c.x10, c.x20, c.u0}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemeArithmeticTest, testing::ValuesIn(kLoopCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The plain run over series tests its state once per block of steps and copies a block's
// elements only once it passed: a state that grows by about 644 a step (x2' = 10·x2, h = 1)
// overflows only in the second block, and runs that end at a block's end or part way
// through a block give the same bits.
TEST(SeriesArithmeticBlocks, FaultBeyondTheFirstBlockAndPartialBlocks) {
    for (const std::int32_t n : {kSeriesBlockSteps, kSeriesBlockSteps + 27, 300}) {
        const double t1 = n;
        const SeriesRun plain = fill(OptimalLoop<InRange>{0, 10}, n, 0, t1, {1, 1});
        expectSameRun(plain, fill(OptimalLoop<Ext>{0, 10}, n, 0, t1, {1, 1}));
        expectSameRun(fill(QuasiOptimalLoop<InRange>{0, -10, 0, 0, 0}, n, 0, t1, {1, 1, 0}),
                      fill(QuasiOptimalLoop<Ext>{0, -10, 0, 0, 0}, n, 0, t1, {1, 1, 0}));
        EXPECT_EQ(plain.fault, n == 300 ? std::optional(FpFault::Overflow) : std::nullopt) << n;
        if (plain.fault) {
            const std::vector<double> &x2 = plain.series[2];
            const auto written = std::find(x2.begin(), x2.end(), kSentinel) - x2.begin();
            EXPECT_GT(written, kSeriesBlockSteps + 1);
            EXPECT_LT(written, 2 * kSeriesBlockSteps + 1);
        }
    }
}

struct TuningCase {
    const char *name;
    std::int32_t n;
    Values<7> initial;
    double a1, a2, c0, c1, c2, r0, r1, q, m, y0, sy0, t1;
};

void PrintTo(const TuningCase &c, std::ostream *os) {
    *os << c.name;
}

// The last two put the bound of InRange to the test: the smallest m and r1 with the
// largest states.
const TuningCase kTuningCases[] = {
    {"TuningPass",
     500,
     {1, -0.5, 0.25, 0, 0, 0, 0},
     3,
     2.5,
     -1.2,
     -0.8,
     -2.5,
     0.6,
     0.4,
     0.15,
     1.5,
     2,
     0.3,
     4},
    {"Overflow", 1000, {1, 1, 0, 0, 0, 0, 0}, 3, 2.5, -1, -1, 1000, 1, 1, 1, 1, 0, 0, 1000},
    {"SmallestDivisors",
     3,
     {1e308, -1e308, 1e308, 1e308, -1e308, 1e308, 0},
     1,
     1,
     1e308,
     1e308,
     1e308,
     1e308,
     4.9e-324,
     1,
     4.9e-324,
     1e308,
     1e308,
     1e-300},
    {"SmallestDivisorsSmallStep",
     3,
     {1, 1, 1, 1, 1, 1, 0},
     1,
     1,
     1,
     1,
     1,
     1,
     4.9e-324,
     1,
     4.9e-324,
     1,
     1,
     1e-320},
};

std::pair<std::optional<double>, std::optional<FpFault>> criterion(const TuningCase &c,
                                                                   bool plain) {
    try {
        if (plain)
            return {finalState(TuningProcess<InRange>{c.a1, c.a2, c.c0, c.c1, c.c2, c.r0, c.r1, c.q,
                                                      c.m, c.y0, c.sy0},
                               c.n, c.t1, c.initial)[6],
                    std::nullopt};
        return {finalState(TuningProcess<Ext>{c.a1, c.a2, c.c0, c.c1, c.c2, c.r0, c.r1, c.q, c.m,
                                              c.y0, c.sy0},
                           c.n, c.t1, c.initial)[6],
                std::nullopt};
    } catch (const FpError &error) {
        return {std::nullopt, error.fault()};
    }
}

class TuningArithmeticTest : public testing::TestWithParam<TuningCase> {};

TEST_P(TuningArithmeticTest, TuningProcessSameBothWays) {
    const auto [plainJ, plainFault] = criterion(GetParam(), true);
    const auto [checkedJ, checkedFault] = criterion(GetParam(), false);
    EXPECT_EQ(plainFault, checkedFault);
    ASSERT_EQ(plainJ.has_value(), checkedJ.has_value());
    if (plainJ) {
        EXPECT_EQ(std::memcmp(&*plainJ, &*checkedJ, sizeof(double)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TuningArithmeticTest, testing::ValuesIn(kTuningCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The plain run tests its state once per block of steps: a control that grows by about e^0.25
// a step overflows J only after the first block, and a run that ends part way through its
// second block gives the same bits.
TEST(TuningArithmeticBlocks, FaultBeyondTheFirstBlockAndPartialBlocks) {
    TuningCase growing{"Growing", 0, {0, 0, 1, 0, 0, 0, 0}, 0, 0, 0, 0, 0.25, 0, 1, 0, 1, 0, 0, 0};
    for (const std::int32_t n : {kBlockSteps, kBlockSteps + 277, 4000}) {
        growing.n = n;
        growing.t1 = n;
        const auto plain = criterion(growing, true);
        const auto checked = criterion(growing, false);
        EXPECT_EQ(plain.second, checked.second) << n;
        ASSERT_EQ(plain.first.has_value(), checked.first.has_value()) << n;
        if (plain.first) {
            EXPECT_EQ(std::memcmp(&*plain.first, &*checked.first, sizeof(double)), 0) << n;
        }
        EXPECT_EQ(plain.second, n == 4000 ? std::optional(FpFault::Overflow) : std::nullopt) << n;
    }
}

} // namespace
