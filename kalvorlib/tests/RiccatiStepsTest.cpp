// The Newton iteration behind GetRoots, step by step. This suite is compiled against the
// library's sources, not the shared library, to reach the iteration itself.
#include "Riccati.h"
#include "TestSupport.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kalvorlib::detail::Arithmetic;
using kalvorlib::detail::Cycles;
using kalvorlib::detail::kMaxNewtonSteps;
using kalvorlib::detail::NewtonOutcome;
using kalvorlib::detail::newtonStep;
using kalvorlib::detail::riccatiData;
using kalvorlib::detail::RiccatiData;
using kalvorlib::detail::RiccatiPath;
using kalvorlib::detail::RiccatiRun;
using kalvorlib::detail::solveRiccati;
using kalvorlib::test::faultFlagsOf;
using kalvorlib::test::flagNames;

using Roots = std::array<double, 3>;

const RiccatiData kDefaultPlant = riccatiData(0.15, 3, 2.5, 6, 0.1);

// The outcome of each step from (1, 1, 1) until the iteration ends (at most `limit` steps).
std::vector<NewtonOutcome> outcomesFromStart(const RiccatiData &data, int limit,
                                             std::vector<Roots> *iterates = nullptr) {
    Roots r{1, 1, 1};
    std::vector<NewtonOutcome> outcomes;
    while (static_cast<int>(outcomes.size()) < limit) {
        outcomes.push_back(newtonStep(data, &r[0], &r[1], &r[2]));
        if (iterates != nullptr)
            iterates->push_back(r);
        if (outcomes.back() != NewtonOutcome::Continue)
            break;
    }
    return outcomes;
}

TEST(NewtonStepsTest, DefaultPlantFirstStep) {
    EXPECT_DOUBLE_EQ(kDefaultPlant.g, 5.75);
    Roots r{1, 1, 1};
    EXPECT_EQ(newtonStep(kDefaultPlant, &r[0], &r[1], &r[2]), NewtonOutcome::Continue);
    EXPECT_NEAR(r[0], 0.3358794272, 0.5e-10);
    EXPECT_NEAR(r[1], 0.4377134842, 0.5e-10);
    EXPECT_NEAR(r[2], 0.4717411390, 0.5e-10);
}

TEST(NewtonStepsTest, DefaultPlantStopsAfterTheEighthStep) {
    // After six steps the residuals are still about 6e-5: the seventh step is taken; after
    // seven they are below the tolerance, so the eighth is taken and the iteration ends.
    const std::vector<NewtonOutcome> expected = {NewtonOutcome::Continue, NewtonOutcome::Continue,
                                                 NewtonOutcome::Continue, NewtonOutcome::Continue,
                                                 NewtonOutcome::Continue, NewtonOutcome::Continue,
                                                 NewtonOutcome::Continue, NewtonOutcome::Converged};
    EXPECT_EQ(outcomesFromStart(kDefaultPlant, 100), expected);

    Roots r{};
    const RiccatiRun run = solveRiccati(0.15, 3, 2.5, 6, 0.1, &r[0], &r[1], &r[2]);
    EXPECT_TRUE(run.solved);
    EXPECT_EQ(run.steps, 8);
}

TEST(NewtonStepsTest, LinearEquationsLandInOneStepAndStopAtTheSecond) {
    std::vector<Roots> iterates;
    const std::vector<NewtonOutcome> outcomes =
        outcomesFromStart(riccatiData(1, 2, 1, 0, 0), 100, &iterates);
    ASSERT_EQ(outcomes, (std::vector{NewtonOutcome::Continue, NewtonOutcome::Converged}));
    EXPECT_EQ(iterates[0], (Roots{0.75, 0.5, 0.25}));
    EXPECT_EQ(iterates[1], (Roots{0.75, 0.5, 0.25}));
}

TEST(NewtonStepsTest, SingularStartEndsAfterOneEvaluationWithoutWriting) {
    const std::array<double, 5> plants[] = {{1, 0, 1, 0, 0}, {5, -0.5, 1, 1, 0}};
    for (const auto &[q, a1, a2, b0, b1] : plants) {
        Roots r{1, 1, 1};
        EXPECT_EQ(newtonStep(riccatiData(q, a1, a2, b0, b1), &r[0], &r[1], &r[2]),
                  NewtonOutcome::Singular);
        EXPECT_EQ(r, (Roots{1, 1, 1}));
        Roots out{};
        const RiccatiRun run = solveRiccati(q, a1, a2, b0, b1, &out[0], &out[1], &out[2]);
        EXPECT_FALSE(run.solved);
        EXPECT_EQ(run.steps, 0);
        EXPECT_EQ(out, (Roots{-1, -1, -1}));
    }
}

TEST(NewtonStepsTest, StepBoundEndsWithTheFailureValue) {
    // The default plant needs eight steps: a bound of seven fails, a bound of eight does not.
    Roots r{};
    const RiccatiRun short_ = solveRiccati(0.15, 3, 2.5, 6, 0.1, &r[0], &r[1], &r[2], 7);
    EXPECT_FALSE(short_.solved);
    EXPECT_EQ(short_.steps, 7);
    EXPECT_EQ(r, (Roots{-1, -1, -1}));
    const RiccatiRun enough = solveRiccati(0.15, 3, 2.5, 6, 0.1, &r[0], &r[1], &r[2], 8);
    EXPECT_TRUE(enough.solved);
    EXPECT_EQ(enough.steps, 8);
}

TEST(NewtonStepsTest, OverflowMidRunLeavesTheLastValuesWritten) {
    // A huge weight: the first step succeeds, a later one runs out of the double range.
    const double q = 1e100, a1 = -5, a2 = -5, b0 = -1, b1 = -1;
    const RiccatiData data = riccatiData(q, a1, a2, b0, b1);
    Roots r{1, 1, 1};
    int steps = 0;
    try {
        while (newtonStep(data, &r[0], &r[1], &r[2]) == NewtonOutcome::Continue)
            ++steps;
        FAIL() << "the iteration ended without a fault";
    } catch (const kalvor::FpError &error) {
        EXPECT_EQ(error.fault(), kalvor::FpFault::Overflow);
    }
    ASSERT_GE(steps, 1);

    Roots out{};
    const int flags = faultFlagsOf([&] { GetRoots(q, a1, a2, b0, b1, &out[0], &out[1], &out[2]); });
    EXPECT_EQ(flags, FE_OVERFLOW) << flagNames(flags);
    EXPECT_EQ(out, r);
}

// ---- The paths of the solver ---------------------------------------------------------------

struct Plant {
    double q, a1, a2, b0, b1;
};

// The outcome of one solution: the run, the fault if any, and the bits the outputs hold.
struct Solution {
    RiccatiRun run{};
    std::optional<kalvor::FpFault> fault;
    std::array<std::uint64_t, 3> bits{};
};

// Solves along `path`, into three separate doubles or (`aliased`) into one.
Solution solveAlong(const Plant &p, RiccatiPath path, bool aliased = false) {
    Roots r{};
    double *outputs[3] = {&r[0], &r[1], &r[2]};
    if (aliased)
        outputs[1] = outputs[2] = outputs[0];
    Solution s;
    try {
        s.run = solveRiccati(p.q, p.a1, p.a2, p.b0, p.b1, outputs[0], outputs[1], outputs[2],
                             kMaxNewtonSteps, path);
    } catch (const kalvor::FpError &error) {
        s.fault = error.fault();
    }
    for (int k = 0; k < 3; ++k)
        s.bits[k] = std::bit_cast<std::uint64_t>(r[k]);
    return s;
}

constexpr RiccatiPath kCheckedToBound{Arithmetic::Checked, Cycles::RunToBound};
constexpr RiccatiPath kOtherPaths[] = {
    {Arithmetic::Exported, Cycles::EndAtOnce},
    {Arithmetic::Exported, Cycles::RunToBound},
    {Arithmetic::Checked, Cycles::EndAtOnce},
};

// Random plants from a fixed start value: q log-uniform in 10^low ... 10^high for the range
// {low, high} of its exponent, the others uniform in the given ranges (each as {low, high}).
std::vector<Plant> randomPlants(std::size_t count, std::array<double, 2> qExponent,
                                std::array<double, 2> a1, std::array<double, 2> a2,
                                std::array<double, 2> b0, std::array<double, 2> b1) {
    std::mt19937_64 random(20261222);
    const auto unit = [&] { return static_cast<double>(random() >> 11) * 0x1p-53; };
    const auto within = [&](std::array<double, 2> range) {
        return range[0] + (range[1] - range[0]) * unit();
    };
    std::vector<Plant> plants(count);
    for (Plant &p : plants) {
        p.q = std::pow(10.0, within(qExponent));
        p.a1 = within(a1);
        p.a2 = within(a2);
        p.b0 = within(b0);
        p.b1 = within(b1);
    }
    return plants;
}

// A set of plants and what its plants are there for: at least one fault, one run to the
// bound, one iteration that ends at an iterate met before.
struct PlantSet {
    const char *name;
    std::vector<Plant> plants;
    bool faults = false, boundRuns = false, cycles = false;
};

const PlantSet &sweepPlants() {
    // The ranges of the sweep's random plants. The iterations that do not converge wander
    // without meeting an iterate again.
    static const PlantSet set{
        "sweep", randomPlants(8000, {-2, 2}, {-1, 5}, {-1, 5}, {0, 10}, {0, 1}), false, true};
    return set;
}

const PlantSet &widePlants() {
    // Far wider ranges: unstable plants, negative gains, weights over eight decades.
    static const PlantSet set{
        "wide", randomPlants(3000, {-4, 4}, {-50, 100}, {-50, 100}, {-20, 50}, {-5, 5}), false,
        true};
    return set;
}

const PlantSet &largeWeightPlants() {
    // Weights so large that the rounding of the residuals stays above the tolerance near
    // the solution: the iterates end in a cycle of a few steps, and the iteration runs to
    // the bound unless the cycle ends it.
    static const PlantSet set{"large_weight",
                              randomPlants(500, {10, 16}, {-1, 5}, {-1, 5}, {0, 10}, {0, 1}), false,
                              true, true};
    return set;
}

const PlantSet &faultingPlants() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    static const PlantSet set{"faulting",
                              {{1e100, -5, -5, -1, -1},
                               {1e308, 1e-10, 1, 0, 0},
                               {1e300, 1e300, 1e300, 1e300, 1e300},
                               {1e200, -1e150, 3, 1e100, 0.5},
                               {-1e250, 1e-300, -1e-300, 1e5, -1e5},
                               {nan, 3, 2.5, 6, 0.1},
                               {0.15, inf, 2.5, 6, 0.1},
                               {0.15, 3, -inf, 6, 0.1},
                               {0.15, 3, 2.5, 6, nan},
                               {1.7e308, 1.7e308, 1.7e308, 1.7e308, 1.7e308},
                               {1, 2, 1, 0, 0},
                               {1, 0, 1, 0, 0}},
                              true};
    return set;
}

void expectSameSolution(const Solution &s, const Solution &reference, const Plant &p,
                        const char *what) {
    EXPECT_EQ(s.fault, reference.fault) << what << ", q = " << p.q << ", a1 = " << p.a1;
    EXPECT_EQ(s.bits, reference.bits) << what << ", q = " << p.q << ", a1 = " << p.a1;
    EXPECT_EQ(s.run.solved, reference.run.solved) << what << ", q = " << p.q;
}

class RiccatiPathsTest : public testing::TestWithParam<const PlantSet *(*)()> {};

// Every path gives the outputs and the fault of the checked run to the bound, into separate
// outputs and into one double for all three; a run that ends at an iterate met before is one
// that runs to the bound and fails there, and ends well before the bound.
TEST_P(RiccatiPathsTest, EveryPathGivesTheCheckedRunsOutputsAndFault) {
    const PlantSet &set = *GetParam()();
    int boundRuns = 0, cyclesEnded = 0, faults = 0;
    for (std::size_t k = 0; k < set.plants.size(); ++k) {
        const Plant &p = set.plants[k];
        const Solution reference = solveAlong(p, kCheckedToBound);
        const bool ranToBound =
            !reference.fault && !reference.run.solved && reference.run.steps == kMaxNewtonSteps;
        boundRuns += ranToBound;
        faults += reference.fault.has_value();
        for (const RiccatiPath &path : kOtherPaths) {
            const Solution s = solveAlong(p, path);
            expectSameSolution(s, reference, p, "separate outputs");
            if (s.run.periodic) {
                EXPECT_TRUE(ranToBound) << "q = " << p.q << ", a1 = " << p.a1;
                EXPECT_LT(s.run.steps, kMaxNewtonSteps / 2) << "q = " << p.q;
                cyclesEnded +=
                    path.arithmetic == Arithmetic::Exported && path.cycles == Cycles::EndAtOnce;
            }
        }
        if (k % 16 == 0) {
            const Solution aliasedReference = solveAlong(p, kCheckedToBound, true);
            for (const RiccatiPath &path : kOtherPaths)
                expectSameSolution(solveAlong(p, path, true), aliasedReference, p,
                                   "one output for all three");
        }
    }
    std::printf("%s: %zu plants, %d faults, %d run to the bound, %d of them end at a cycle\n",
                set.name, set.plants.size(), faults, boundRuns, cyclesEnded);
    // Each set holds plants of the kinds it is there for.
    if (set.faults) {
        EXPECT_GT(faults, 0);
    }
    if (set.boundRuns) {
        EXPECT_GT(boundRuns, 0);
    }
    if (set.cycles) {
        EXPECT_GT(cyclesEnded, 0);
    }
}

const PlantSet *sweepSet() {
    return &sweepPlants();
}
const PlantSet *wideSet() {
    return &widePlants();
}
const PlantSet *largeWeightSet() {
    return &largeWeightPlants();
}
const PlantSet *faultingSet() {
    return &faultingPlants();
}

INSTANTIATE_TEST_SUITE_P(Plants, RiccatiPathsTest,
                         testing::Values(sweepSet, wideSet, largeWeightSet, faultingSet),
                         [](const auto &info) { return std::string(info.param()->name); });

} // namespace
