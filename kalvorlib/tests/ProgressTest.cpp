// The integrators that report progress: stopped between blocks they leave the plain
// export's bits in the elements written and raise no flag; not stopped they are the plain
// export, bit for bit and fault for fault; the callback is called between blocks only.
#include "TestSupport.h"

#include <kalvorlib.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using kalvorlib::test::faultFlagsOf;
using kalvorlib::test::flagNames;

constexpr double kSentinel = -12345.678;
constexpr std::int64_t kBlockSteps = 16384; // the block of the header's description

enum class Integrator { RK2, RK4, RK8 };

// One call: the export's step count and its double arguments in the export's order.
struct Call {
    const char *name;
    Integrator integrator;
    std::int32_t n;
    std::vector<double> args;
};

void PrintTo(const Call &call, std::ostream *os) {
    *os << call.name;
}

// What a call leaves: the flags, the status (plain exports: none), the series (t, x1, x2
// for RK2; x1, x2, u, t for RK4) and RK8's criterion.
struct Outcome {
    int flags = -1;
    int status = -1;
    std::vector<std::vector<double>> series;
    double j = kSentinel;
};

std::vector<std::uint64_t> bitsOf(const std::vector<double> &values) {
    std::vector<std::uint64_t> bits;
    for (double v : values)
        bits.push_back(std::bit_cast<std::uint64_t>(v));
    return bits;
}

// Records every call of the callback and stops at the call numbered stopAt (1 for the
// first; 0 never stops).
struct Recorder {
    std::size_t stopAt = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
};

int record(void *context, std::int64_t done, std::int64_t total) {
    Recorder &recorder = *static_cast<Recorder *>(context);
    recorder.calls.emplace_back(done, total);
    return recorder.calls.size() == recorder.stopAt ? 1 : 0;
}

// Runs the plain export (progress == nullptr && !withProgress) or its twin.
Outcome run(const Call &c, bool withProgress, KalvorProgress progress, void *context) {
    const std::size_t size = static_cast<std::size_t>(c.n < 0 ? 0 : c.n) + 2;
    Outcome out;
    out.series.assign(c.integrator == Integrator::RK2   ? 3
                      : c.integrator == Integrator::RK4 ? 4
                                                        : 0,
                      std::vector<double>(size, kSentinel));
    const std::vector<double> &a = c.args;
    std::vector<std::vector<double>> &s = out.series;
    out.flags = faultFlagsOf([&] {
        switch (c.integrator) {
        case Integrator::RK2:
            if (withProgress)
                out.status = RK2WithProgress(c.n, a[0], a[1], a[2], a[3], a[4], s[0].data(),
                                             s[1].data(), s[2].data(), progress, context);
            else
                RK2(c.n, a[0], a[1], a[2], a[3], a[4], s[0].data(), s[1].data(), s[2].data());
            break;
        case Integrator::RK4:
            if (withProgress)
                out.status = RK4WithProgress(c.n, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                                             a[8], a[9], s[0].data(), s[1].data(), s[2].data(),
                                             s[3].data(), progress, context);
            else
                RK4(c.n, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], s[0].data(),
                    s[1].data(), s[2].data(), s[3].data());
            break;
        case Integrator::RK8:
            if (withProgress)
                out.status = RK8WithProgress(c.n, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                                             a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15],
                                             a[16], a[17], a[18], a[19], &out.j, progress, context);
            else
                out.j = RK8(c.n, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10],
                            a[11], a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19]);
            break;
        }
    });
    return out;
}

Outcome plain(const Call &c) {
    return run(c, false, nullptr, nullptr);
}

// The index of t1 in each export's arguments.
std::size_t lengthArgument(Integrator integrator) {
    return integrator == Integrator::RK2 ? 4 : integrator == Integrator::RK4 ? 9 : 13;
}

// Stable loops of the program's default plant, with h = 2^-12 so that a shorter run of the
// same h (t1 = n·h) is exact.
constexpr std::int32_t kLongSteps = 3 * kBlockSteps + 100; // four blocks: three calls
constexpr double kStep = 1.0 / 4096;

const Call kLongCalls[] = {
    {"RK2", Integrator::RK2, kLongSteps, {1, 0, -3.794733192, -2.800172563, kLongSteps *kStep}},
    {"RK4",
     Integrator::RK4,
     kLongSteps,
     {1, 0, 0.5, 0.25, 3, 2.5, -1.2, -0.8, -2.5, kLongSteps *kStep}},
    {"RK8", Integrator::RK8, kLongSteps, {1, -0.5, 0.5,  0.125, -0.25, 0.5, 0.75,
                                          0, -1.2, -0.8, -2.5,  2,     0.3, kLongSteps *kStep,
                                          3, 2.5,  0.6,  0.4,   0.15,  1.5}},
};

class StoppedTest : public testing::TestWithParam<Call> {};

// Stopped at the first, a middle and the last call: no flag, the status says so, the
// elements 0 to done hold the plain run's bits and those after them are not written; RK8's
// criterion is that of the plain run of `done` steps of the same h.
TEST_P(StoppedTest, KeepsThePlainBitsUpToTheStop) {
    const Call &c = GetParam();
    const Outcome whole = plain(c);
    ASSERT_EQ(whole.flags, 0) << flagNames(whole.flags);
    for (std::size_t stopAt : {1, 2, 3}) {
        Recorder recorder{stopAt, {}};
        const Outcome stopped = run(c, true, record, &recorder);
        const std::string where = "stopped at call " + std::to_string(stopAt);
        EXPECT_EQ(stopped.flags, 0) << where << ": " << flagNames(stopped.flags);
        EXPECT_EQ(stopped.status, KALVOR_STOPPED) << where;
        ASSERT_EQ(recorder.calls.size(), stopAt) << where;
        const std::int64_t done = recorder.calls.back().first;
        EXPECT_EQ(done, static_cast<std::int64_t>(stopAt) * kBlockSteps) << where;
        for (std::size_t k = 0; k < stopped.series.size(); ++k) {
            const std::vector<double> &s = stopped.series[k];
            EXPECT_EQ(bitsOf({s.begin(), s.begin() + done + 1}),
                      bitsOf({whole.series[k].begin(), whole.series[k].begin() + done + 1}))
                << where << ", series " << k;
            EXPECT_EQ(std::vector<double>(s.begin() + done + 1, s.end()),
                      std::vector<double>(s.size() - done - 1, kSentinel))
                << where << ", series " << k;
        }
        if (c.integrator == Integrator::RK8) {
            Call shorter = c;
            shorter.n = static_cast<std::int32_t>(done);
            shorter.args[lengthArgument(c.integrator)] = static_cast<double>(done) * kStep;
            const Outcome reference = plain(shorter);
            ASSERT_EQ(reference.flags, 0);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(stopped.j),
                      std::bit_cast<std::uint64_t>(reference.j))
                << where << ": " << stopped.j << " against " << reference.j;
        }
    }
}

// Never stopped: the calls come between blocks only, in order, one per block but the last.
TEST_P(StoppedTest, CallsComeBetweenBlocksOnly) {
    const Call &c = GetParam();
    for (std::int32_t n : {1, 16384, 16385, kLongSteps}) {
        Call sized = c;
        sized.n = n;
        sized.args[lengthArgument(c.integrator)] = n * kStep;
        Recorder recorder;
        const Outcome out = run(sized, true, record, &recorder);
        EXPECT_EQ(out.status, KALVOR_FINISHED) << "N = " << n;
        const std::size_t blocks = static_cast<std::size_t>((n + kBlockSteps - 1) / kBlockSteps);
        ASSERT_EQ(recorder.calls.size(), blocks - 1) << "N = " << n;
        for (std::size_t k = 0; k < recorder.calls.size(); ++k)
            EXPECT_EQ(recorder.calls[k],
                      std::make_pair((static_cast<std::int64_t>(k) + 1) * kBlockSteps,
                                     static_cast<std::int64_t>(n)))
                << "N = " << n << ", call " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Integrators, StoppedTest, testing::ValuesIn(kLongCalls),
                         [](const auto &info) { return std::string(info.param.name); });

// Calls that return normally and calls that fault, short and long: x2' = 23.6·x2 with
// h = 10^-3 grows by e^0.0236 per step and overflows after about 30000 steps, in the
// second block, after one call of the callback.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const Call kFaultCalls[] = {
    {"RK2Normal", Integrator::RK2, 1000, {1, 0, -1, 0, 6.28}},
    {"RK2Long", Integrator::RK2, 40000, {1, 0, -1, 0, 6.28}},
    {"RK2NegativeN", Integrator::RK2, -1, {1, 0, -1, 0, 1}},
    {"RK2ZeroSteps", Integrator::RK2, 0, {1, 0, -1, 0, 1}},
    {"RK2ZeroStepsZeroLength", Integrator::RK2, 0, {1, 0, -1, 0, 0}},
    {"RK2NotANumberState", Integrator::RK2, 10, {kNaN, 0, -1, 0, 1}},
    {"RK2NotANumberStateLong", Integrator::RK2, 40000, {0, 0, kNaN, 0, 1}},
    {"RK2OverflowsMidRun", Integrator::RK2, 1000, {1, 1, 0, 1000, 1000}},
    {"RK2OverflowsInTheSecondBlock", Integrator::RK2, 50000, {1, 1, 0, 23.6, 50}},
    {"RK4Normal", Integrator::RK4, 1000, {1, 0, 0, 0, 3, 2.5, -1, -1, -2, 10}},
    {"RK4Long", Integrator::RK4, 40000, {1, 0, 0, 0, 3, 2.5, -1, -1, -2, 10}},
    {"RK4NegativeN", Integrator::RK4, -5, {1, 0, 0, 0, 3, 2.5, -1, -1, -2, 0}},
    {"RK4ZeroSteps", Integrator::RK4, 0, {1, 0, 0, 0, 3, 2.5, -1, -1, -2, -3}},
    {"RK4InfiniteCoefficient", Integrator::RK4, 10, {1, 0, 0, 0, 3, 2.5, HUGE_VAL, -1, -2, 1}},
    {"RK4OverflowsMidRun", Integrator::RK4, 1000, {1, 1, 0, 0, 3, 2.5, -1, -1, 1000, 1000}},
    {"RK4OverflowsInTheSecondBlock", Integrator::RK4, 50000, {1, 1, 0, 0, 0, -23.6, 0, 0, 0, 50}},
    {"RK8Normal", Integrator::RK8, 1000, {1,  0, 0.5, 0,  0, 0,   0,   0,   -1,   -1,
                                          -2, 0, 0,   10, 3, 2.5, 0.6, 0.4, 0.15, 1.5}},
    {"RK8Long", Integrator::RK8, 40000, {1,  0, 0.5, 0,  0, 0,   0,   0,   -1,   -1,
                                         -2, 0, 0,   10, 3, 2.5, 0.6, 0.4, 0.15, 1.5}},
    {"RK8NegativeN", Integrator::RK8, INT32_MIN, {1,  0, 0, 0, 0, 0,   0.25, 0, -1,   -1,
                                                  -2, 0, 0, 1, 3, 2.5, 1,    1, 0.15, 1}},
    {"RK8ZeroSteps", Integrator::RK8, 0, {1,  0, 0, 0, 0, 0,   0, 0, -1,   -1,
                                          -2, 0, 0, 1, 3, 2.5, 1, 1, 0.15, 1}},
    {"RK8ZeroM", Integrator::RK8, 10, {1,  0, 0, 0, 0, 0,   0, 0, -1,   -1,
                                       -2, 0, 0, 1, 3, 2.5, 1, 1, 0.15, 0}},
    {"RK8ZeroMZeroX1", Integrator::RK8, 10, {0,  1, 1, 0, 0, 0,   0, 0, -1,   -1,
                                             -2, 0, 0, 1, 3, 2.5, 1, 1, 0.15, 0}},
    {"RK8ZeroR1", Integrator::RK8, 10, {0,  0, 1, 0, 0, 0,   0, 0, -1,   -1,
                                        -2, 0, 0, 1, 3, 2.5, 1, 0, 0.15, 1}},
    {"RK8NotANumberWeight", Integrator::RK8, 10, {1,  0, 0, 0, 0, 0,   0, 0, -1,   -1,
                                                  -2, 1, 1, 1, 3, 2.5, 1, 1, kNaN, 1}},
    {"RK8OverflowsMidRun", Integrator::RK8, 1000, {1,    1, 0, 0,    0, 0,   0, 0, -1,   -1,
                                                   1000, 0, 0, 1000, 3, 2.5, 1, 1, 0.15, 1}},
    {"RK8OverflowsInTheSecondBlock", Integrator::RK8, 50000, {1, 1, 0, 0,  0, 0,     0, 0, 0, 0,
                                                              0, 0, 0, 50, 0, -23.6, 1, 1, 0, 1}},
};

class NotStoppedTest : public testing::TestWithParam<Call> {};

// With a callback that never stops, and with none, the plain export's flag and bits; the
// status tells the fault.
TEST_P(NotStoppedTest, IsThePlainExport) {
    const Call &c = GetParam();
    const Outcome reference = plain(c);
    EXPECT_LE(std::popcount(static_cast<unsigned>(reference.flags)), 1);
    Recorder recorder;
    for (const Outcome &out : {run(c, true, record, &recorder), run(c, true, nullptr, nullptr)}) {
        EXPECT_EQ(out.flags, reference.flags)
            << flagNames(out.flags) << " against " << flagNames(reference.flags);
        EXPECT_EQ(out.status, reference.flags == 0 ? KALVOR_FINISHED : KALVOR_FAULTED);
        for (std::size_t k = 0; k < out.series.size(); ++k)
            EXPECT_EQ(bitsOf(out.series[k]), bitsOf(reference.series[k])) << "series " << k;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out.j), std::bit_cast<std::uint64_t>(reference.j));
    }
    EXPECT_LE(recorder.calls.size(), static_cast<std::size_t>(c.n < 0 ? 0 : c.n / kBlockSteps));
}

INSTANTIATE_TEST_SUITE_P(Calls, NotStoppedTest, testing::ValuesIn(kFaultCalls),
                         [](const auto &info) { return std::string(info.param.name); });

// The long runs that fault do so after the callback has been called: the fault ends them
// all the same.
TEST(NotStoppedTest, FaultsAfterCallsOfTheCallback) {
    for (const Call &c : kFaultCalls) {
        if (std::string(c.name).find("InTheSecondBlock") == std::string::npos)
            continue;
        Recorder recorder;
        const Outcome out = run(c, true, record, &recorder);
        EXPECT_EQ(out.flags, FE_OVERFLOW) << c.name << ": " << flagNames(out.flags);
        EXPECT_EQ(recorder.calls.size(), 1u) << c.name;
    }
}

} // namespace
