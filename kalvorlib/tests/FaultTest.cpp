// Faults at the C boundary: the flag each failure raises, and what the caller's arrays hold
// afterwards.
#include "TestSupport.h"

#include <kalvorlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using kalvorlib::test::faultFlagsOf;
using kalvorlib::test::flagNames;

constexpr double kSentinel = -12345.678;

// Room for any call of the table (they take at most 1000 steps).
struct Buffers {
    std::vector<double> a = std::vector<double>(1001, kSentinel);
    std::vector<double> b = a, c = a, d = a;
};

void rk2(std::int32_t n, double x10, double x20, double c0, double c1, double t1) {
    Buffers s;
    RK2(n, x10, x20, c0, c1, t1, s.a.data(), s.b.data(), s.c.data());
}

void rk4(std::int32_t n, double x10, double x20, double u0, double c2, double t1) {
    Buffers s;
    RK4(n, x10, x20, u0, 0, 3, 2.5, -1, -1, c2, t1, s.a.data(), s.b.data(), s.c.data(), s.d.data());
}

void rk8(std::int32_t n, double x10, double x20, double u0, double c2, double t1, double r0,
         double r1, double m) {
    RK8(n, x10, x20, u0, 0, 0, 0, 0, 0, -1, -1, c2, 0, 0, t1, 3, 2.5, r0, r1, 0.15, m);
}

void roots(double q, double a1, double a2, double b0, double b1) {
    double A11, A12, A22;
    GetRoots(q, a1, a2, b0, b1, &A11, &A12, &A22);
}

struct FaultRow {
    const char *name;
    std::function<void()> call;
    int flag; // 0: the call returns normally
};

void PrintTo(const FaultRow &row, std::ostream *os) {
    *os << row.name;
}

const FaultRow kFaultRows[] = {
    // Normal calls raise none of the three.
    {"GetRankNormal", [] { GetRank(0, 1, -2, -5, 0, 1); }, 0},
    {"GetRootsNormal", [] { roots(0.15, 3, 2.5, 6, 0.1); }, 0},
    {"GetRootsSingular", [] { roots(1, 0, 1, 0, 0); }, 0},
    {"RK2Normal", [] { rk2(1000, 1, 0, -1, 0, 6.28); }, 0},
    {"RK4Normal", [] { rk4(1000, 1, 0, 0, -2, 10); }, 0},
    {"RK8Normal", [] { rk8(1000, 1, 0, 0.5, -2, 10, 0.6, 0.4, 1.5); }, 0},
    {"RK2NegativeN", [] { rk2(-1, 1, 0, -1, 0, 1); }, 0},
    {"RK4NegativeN", [] { rk4(-5, 1, 0, 0, -2, 0); }, 0},
    {"RK8NegativeN", [] { rk8(INT32_MIN, 1, 0, 0, -2, 1, 1, 1, 1); }, 0},
    {"RK8UnderflowIsNoFault", [] { rk8(100, 1e-300, 0, 1e-300, -2, 10, 1, 1, 1); }, 0},

    // GetRank: products, sums and the determinant beyond the double range.
    {"GetRankImageOverflows", [] { GetRank(1e308, 0, 0, 1, 10, 1); }, FE_OVERFLOW},
    {"GetRankSumOverflows", [] { GetRank(1e308, 1e308, 0, 1, 1, 1); }, FE_OVERFLOW},
    {"GetRankDeterminantOverflows", [] { GetRank(1, 0, 0, 1e100, 1e200, 1e200); }, FE_OVERFLOW},

    // GetRoots: iterates that run away.
    {"GetRootsFirstIncrementOverflows", [] { roots(1e308, 1e-10, 1, 0, 0); }, FE_OVERFLOW},
    {"GetRootsOverflowsMidRun", [] { roots(1e100, -5, -5, -1, -1); }, FE_OVERFLOW},

    // h = t1/N with N = 0: x/0, or 0/0 when t1 is 0 too.
    {"RK2ZeroSteps", [] { rk2(0, 1, 0, -1, 0, 1); }, FE_DIVBYZERO},
    {"RK2ZeroStepsZeroLength", [] { rk2(0, 1, 0, -1, 0, 0); }, FE_INVALID},
    {"RK4ZeroSteps", [] { rk4(0, 1, 0, 0, -2, -3); }, FE_DIVBYZERO},
    {"RK4ZeroStepsZeroLength", [] { rk4(0, 1, 0, 0, -2, 0); }, FE_INVALID},
    {"RK8ZeroSteps", [] { rk8(0, 1, 0, 0, -2, 1, 1, 1, 1); }, FE_DIVBYZERO},
    {"RK8ZeroStepsZeroLength", [] { rk8(0, 1, 0, 0, -2, 0, 1, 1, 1); }, FE_INVALID},

    // RK8 with m = 0 or r1 = 0: the first division of su' decides, x1/m coming first.
    {"RK8ZeroM", [] { rk8(10, 1, 0, 0, -2, 1, 1, 1, 0); }, FE_DIVBYZERO},
    {"RK8ZeroMZeroX1", [] { rk8(10, 0, 1, 1, -2, 1, 1, 1, 0); }, FE_INVALID},
    {"RK8ZeroR1", [] { rk8(10, 0, 0, 1, -2, 1, 1, 0, 1); }, FE_DIVBYZERO},
    {"RK8ZeroR1ZeroGain", [] { rk8(10, 0, 0, 1, -2, 1, 0, 0, 1); }, FE_INVALID},
    {"RK8ZeroR1ZeroControl", [] { rk8(10, 1, 1, 0, -2, 1, 1, 0, 1); }, FE_INVALID},

    // Values that are not numbers, or infinite, handed in: the first operation that meets one.
    {"RK2NotANumberState", [] { rk2(10, std::nan(""), 0, -1, 0, 1); }, FE_INVALID},
    {"RK4InfiniteCoefficient",
     [] {
         Buffers s;
         RK4(10, 1, 0, 0, 0, 3, 2.5, HUGE_VAL, -1, -2, 1, s.a.data(), s.b.data(), s.c.data(),
             s.d.data());
     },
     FE_OVERFLOW},
    {"RK8NotANumberWeight",
     [] { RK8(10, 1, 0, 0, 0, 0, 0, 0, 0, -1, -1, -2, 1, 1, 1, 3, 2.5, 1, 1, std::nan(""), 1); },
     FE_INVALID},

    // Unstable loops whose states leave the double range during the run.
    {"RK2OverflowsMidRun", [] { rk2(1000, 1, 1, 0, 1000, 1000); }, FE_OVERFLOW},
    {"RK4OverflowsMidRun", [] { rk4(1000, 1, 1, 0, 1000, 1000); }, FE_OVERFLOW},
    {"RK8OverflowsMidRun", [] { rk8(1000, 1, 1, 0, 1000, 1000, 1, 1, 1); }, FE_OVERFLOW},
};

class FaultTest : public testing::TestWithParam<FaultRow> {};

TEST_P(FaultTest, RaisesExactlyItsFlag) {
    const int flags = faultFlagsOf(GetParam().call);
    EXPECT_EQ(flags, GetParam().flag) << "raised: " << flagNames(flags);
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTest, testing::ValuesIn(kFaultRows),
                         [](const auto &info) { return std::string(info.param.name); });

// The series of RK2 and RK4 after a call that may fault. RK4 runs the loop of RK2 (a1 = -c0,
// a2 = -c1, a regulator that does nothing); its control series is the fourth array.
enum class Integrator { RK2, RK4 };

void PrintTo(Integrator integrator, std::ostream *os) {
    *os << (integrator == Integrator::RK2 ? "RK2" : "RK4");
}

struct SeriesRun {
    SeriesRun(Integrator integrator, std::int32_t n, double x10, double x20, double c0, double c1,
              double t1, std::size_t size)
        : series(integrator == Integrator::RK2 ? 3 : 4, std::vector<double>(size, kSentinel)) {
        flags = faultFlagsOf([&] {
            std::vector<double> &t = series[0], &x1 = series[1], &x2 = series[2];
            if (integrator == Integrator::RK2)
                RK2(n, x10, x20, c0, c1, t1, t.data(), x1.data(), x2.data());
            else
                RK4(n, x10, x20, 0, 0, -c0, -c1, 0, 0, 0, t1, x1.data(), x2.data(),
                    series[3].data(), t.data());
        });
    }
    int flags = -1;
    std::vector<std::vector<double>> series; // t, x1, x2 and, for RK4, u
};

class SeriesAfterFaultTest : public testing::TestWithParam<Integrator> {};

TEST_P(SeriesAfterFaultTest, ZeroStepsWriteNothing) {
    for (double t1 : {1.0, 0.0}) {
        const SeriesRun run(GetParam(), 0, 1, 2, -1, 0, t1, 4);
        EXPECT_NE(run.flags, 0);
        for (const std::vector<double> &s : run.series)
            EXPECT_EQ(s, std::vector<double>(4, kSentinel)) << "t1 = " << t1;
    }
}

TEST_P(SeriesAfterFaultTest, NegativeStepCountWritesElementZeroOnly) {
    for (std::int32_t n : {-1, -1000, INT32_MIN}) {
        const SeriesRun run(GetParam(), n, 1.5, -2.5, -1, 0, 3, 4);
        EXPECT_EQ(run.flags, 0) << flagNames(run.flags);
        const double first[] = {0.0, 1.5, -2.5, 0.0}; // t0, x10, x20, u0
        for (std::size_t k = 0; k < run.series.size(); ++k)
            EXPECT_EQ(run.series[k],
                      (std::vector<double>{first[k], kSentinel, kSentinel, kSentinel}))
                << "N = " << n << ", array " << k;
    }
}

// x2' = 1000·x2 with h = 1 multiplies x2 by about 4e10 per step: the run overflows after
// some tens of steps. Every element written before the fault keeps its value, which is the
// value that a shorter run, with the same h, ends on.
TEST_P(SeriesAfterFaultTest, OverflowMidRunKeepsTheElementsBeforeIt) {
    const std::int32_t n = 1000;
    const SeriesRun run(GetParam(), n, 1, 1, 0, 1000, n, n + 1);
    EXPECT_EQ(run.flags, FE_OVERFLOW) << flagNames(run.flags);

    const std::vector<double> &x2 = run.series[2];
    const std::int32_t k = static_cast<std::int32_t>(std::find(x2.begin(), x2.end(), kSentinel) -
                                                     x2.begin()); // first element not written
    ASSERT_GT(k, 2);
    ASSERT_LT(k, n);

    const SeriesRun prefix(GetParam(), k - 1, 1, 1, 0, 1000, k - 1, k);
    ASSERT_EQ(prefix.flags, 0) << flagNames(prefix.flags);
    for (std::size_t a = 0; a < run.series.size(); ++a) {
        const std::vector<double> &s = run.series[a];
        EXPECT_EQ(std::memcmp(s.data(), prefix.series[a].data(), k * sizeof(double)), 0)
            << "array " << a;
        EXPECT_TRUE(
            std::all_of(s.begin() + k + 1, s.end(), [](double v) { return v == kSentinel; }))
            << "array " << a;
    }
}

INSTANTIATE_TEST_SUITE_P(Integrators, SeriesAfterFaultTest,
                         testing::Values(Integrator::RK2, Integrator::RK4), [](const auto &info) {
                             return info.param == Integrator::RK2 ? "RK2" : "RK4";
                         });

// Signalling NaNs. The fault model treats every NaN alike, so a signalling NaN argument
// must end a call exactly as the quiet NaN in its place: the same single flag, or none.
// The hardware raises the invalid flag wherever it first converts or compares one, and the
// flags must not show that.
const double kSignallingNaN = std::numeric_limits<double>::signaling_NaN();
const double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

struct NaNRow {
    const char *name;
    std::function<void(double nan)> call;
    int flag;
};

void PrintTo(const NaNRow &row, std::ostream *os) {
    *os << row.name;
}

const NaNRow kNaNRows[] = {
    // N = 0: h = t1/0 is the first operation, before any argument is used.
    {"RK2ZeroStepsNaNState", [](double nan) { rk2(0, nan, 0, 0, 0, 1); }, FE_DIVBYZERO},
    {"RK4ZeroStepsNaNState", [](double nan) { rk4(0, nan, 0, 0, -2, 1); }, FE_DIVBYZERO},
    {"RK8ZeroStepsNaNWeight",
     [](double nan) { RK8(0, 1, 0, 0, 0, 0, 0, 0, 0, -1, -1, -2, 0, 0, 1, 3, 2.5, 1, 1, nan, 1); },
     FE_DIVBYZERO},
    // x1/m with m = 0 is the first fault; the NaN J0 would meet an operation only later.
    {"RK8NaNCriterionZeroM",
     [](double nan) { RK8(5, 1, 0, 0, 0, 0, 0, nan, 0, -1, -1, -2, 0, 0, 1, 3, 2.5, 1, 0, 0, 0); },
     FE_DIVBYZERO},
    // N < 0 only writes element 0: no operation, no fault.
    {"RK2NegativeStepsNaNState", [](double nan) { rk2(-1, nan, 0, 0, 0, 1); }, 0},
    // A NaN that meets an operation is an invalid operation, signalling or quiet.
    {"RK2NaNState", [](double nan) { rk2(10, nan, 0, -1, 0, 1); }, FE_INVALID},
    {"GetRankNaNVector", [](double nan) { GetRank(0, 1, -2, -5, nan, 1); }, FE_INVALID},
    {"GetRootsNaNWeight", [](double nan) { roots(nan, 3, 2.5, 6, 0.1); }, FE_INVALID},
};

class SignallingNaNTest : public testing::TestWithParam<NaNRow> {};

TEST_P(SignallingNaNTest, RaisesTheFlagOfTheQuietNaN) {
    const NaNRow &row = GetParam();
    const int quiet = faultFlagsOf([&] { row.call(kQuietNaN); });
    const int signalling = faultFlagsOf([&] { row.call(kSignallingNaN); });
    EXPECT_EQ(quiet, row.flag) << "quiet NaN raised: " << flagNames(quiet);
    EXPECT_EQ(signalling, row.flag) << "signalling NaN raised: " << flagNames(signalling);
}

INSTANTIATE_TEST_SUITE_P(Rows, SignallingNaNTest, testing::ValuesIn(kNaNRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Every double argument of every export, in turn a signalling and a quiet NaN, for
// N < 0, N = 0 and N > 0: the same flags and the same outputs, where an element that
// holds the argument itself holds its exact bits.
struct Outputs {
    int flags = -1;
    std::vector<double> values; // every array element and the result, in one row
};

using Export = Outputs (*)(std::int32_t n, const std::vector<double> &args);

Outputs seriesOutputs(std::size_t arrays,
                      const std::function<void(std::vector<std::vector<double>> &)> &call) {
    std::vector<std::vector<double>> series(arrays, std::vector<double>(8, kSentinel));
    Outputs out;
    out.flags = faultFlagsOf([&] { call(series); });
    for (const std::vector<double> &s : series)
        out.values.insert(out.values.end(), s.begin(), s.end());
    return out;
}

struct ExportCase {
    const char *name;
    std::vector<double> args; // ordinary arguments, into which the NaN goes
    Export run;
    // The element of Outputs::values that receives argument k as it is, or -1.
    std::function<int(std::size_t k, std::int32_t n)> copiedTo;
};

void PrintTo(const ExportCase &c, std::ostream *os) {
    *os << c.name;
}

const ExportCase kExportCases[] = {
    {"RK2",
     {1, 0, -1, 0, 6.28},
     [](std::int32_t n, const std::vector<double> &a) {
         return seriesOutputs(3, [&](auto &s) {
             RK2(n, a[0], a[1], a[2], a[3], a[4], s[0].data(), s[1].data(), s[2].data());
         });
     },
     [](std::size_t k, std::int32_t n) { return n != 0 && k < 2 ? int(8 * (k + 1)) : -1; }},
    {"RK4",
     {1, 0, 0, 0, 3, 2.5, -1, -1, -2, 10},
     [](std::int32_t n, const std::vector<double> &a) {
         return seriesOutputs(4, [&](auto &s) {
             RK4(n, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], s[0].data(),
                 s[1].data(), s[2].data(), s[3].data());
         });
     },
     [](std::size_t k, std::int32_t n) { return n != 0 && k < 4 ? int(8 * k) : -1; }},
    {"RK8",
     {1, 0, 0.5, 0, 0, 0, 0, 0, -1, -1, -2, 0, 0, 10, 3, 2.5, 0.6, 0.4, 0.15, 1.5},
     [](std::int32_t n, const std::vector<double> &a) {
         Outputs out;
         double j = 0;
         out.flags = faultFlagsOf([&] {
             j = RK8(n, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                     a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19]);
         });
         if (out.flags == 0)
             out.values.push_back(j);
         return out;
     },
     [](std::size_t k, std::int32_t n) { return n < 0 && k == 6 ? 0 : -1; }},
    {"GetRank",
     {0, 1, -2, -5, 0, 1},
     [](std::int32_t, const std::vector<double> &a) {
         Outputs out;
         std::uint8_t rank = 9;
         out.flags = faultFlagsOf([&] { rank = GetRank(a[0], a[1], a[2], a[3], a[4], a[5]); });
         out.values.push_back(rank);
         return out;
     },
     [](std::size_t, std::int32_t) { return -1; }},
    {"GetRoots",
     {0.15, 3, 2.5, 6, 0.1},
     [](std::int32_t, const std::vector<double> &a) {
         Outputs out;
         double r[3] = {kSentinel, kSentinel, kSentinel};
         out.flags = faultFlagsOf([&] { GetRoots(a[0], a[1], a[2], a[3], a[4], r, r + 1, r + 2); });
         if (out.flags == 0)
             out.values.assign(r, r + 3);
         return out;
     },
     [](std::size_t, std::int32_t) { return -1; }},
};

std::uint64_t bitsOf(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

class SignallingNaNArgumentTest : public testing::TestWithParam<ExportCase> {};

TEST_P(SignallingNaNArgumentTest, EveryArgumentBehavesAsTheQuietNaN) {
    const ExportCase &c = GetParam();
    for (std::int32_t n : {-1, 0, 5})
        for (std::size_t k = 0; k < c.args.size(); ++k) {
            std::vector<double> args = c.args;
            args[k] = kQuietNaN;
            const Outputs quiet = c.run(n, args);
            args[k] = kSignallingNaN;
            const Outputs signalling = c.run(n, args);
            const std::string where =
                "N = " + std::to_string(n) + ", argument " + std::to_string(k);

            EXPECT_EQ(signalling.flags, quiet.flags) << where << ": " << flagNames(signalling.flags)
                                                     << " against " << flagNames(quiet.flags);
            EXPECT_LE(std::popcount(static_cast<unsigned>(signalling.flags)), 1) << where;
            ASSERT_EQ(signalling.values.size(), quiet.values.size()) << where;
            const int copy = c.copiedTo(k, n);
            for (std::size_t e = 0; e < quiet.values.size(); ++e) {
                if (int(e) == copy) {
                    EXPECT_EQ(bitsOf(signalling.values[e]), bitsOf(kSignallingNaN)) << where;
                    EXPECT_EQ(bitsOf(quiet.values[e]), bitsOf(kQuietNaN)) << where;
                } else {
                    EXPECT_EQ(bitsOf(signalling.values[e]), bitsOf(quiet.values[e]))
                        << where << ", element " << e;
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Exports, SignallingNaNArgumentTest, testing::ValuesIn(kExportCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The fault flags raised before a call stay raised; the call adds its own fault's only.
TEST(FaultFlagsAtEntry, StayRaisedAndTheCallAddsItsOwn) {
    const int raisedBefore[] = {FE_INVALID, FE_DIVBYZERO, FE_OVERFLOW,
                                FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW};
    const struct {
        const char *name;
        std::function<void()> call;
        int flag;
    } calls[] = {
        {"normal", [] { rk2(100, 1, 0, -1, 0, 6.28); }, 0},
        {"signalling NaN, N < 0", [] { rk2(-1, kSignallingNaN, 0, 0, 0, 1); }, 0},
        {"overflow", [] { rk2(1000, 1, 1, 0, 1000, 1000); }, FE_OVERFLOW},
        {"division by zero", [] { rk2(0, 1, 0, -1, 0, 1); }, FE_DIVBYZERO},
    };
    for (const int before : raisedBefore)
        for (const auto &c : calls) {
            std::feclearexcept(kalvorlib::test::kFaultFlags);
            std::feraiseexcept(before);
            c.call();
            const int after = std::fetestexcept(kalvorlib::test::kFaultFlags);
            EXPECT_EQ(after, before | c.flag)
                << c.name << " with " << flagNames(before) << " raised: " << flagNames(after);
        }
    std::feclearexcept(kalvorlib::test::kFaultFlags);
}

} // namespace
