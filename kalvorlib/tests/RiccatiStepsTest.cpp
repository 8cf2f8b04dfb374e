// The Newton iteration behind GetRoots, step by step. This suite is compiled against the
// library's sources, not the shared library, to reach the iteration itself.
#include "Riccati.h"
#include "TestSupport.h"

#include <kalvor/Arith.h>
#include <kalvorlib.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using kalvorlib::detail::NewtonOutcome;
using kalvorlib::detail::newtonStep;
using kalvorlib::detail::riccatiData;
using kalvorlib::detail::RiccatiData;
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
} // namespace
