// GetRoots through the public header, as the program calls it.
#include "TestSupport.h"

#include <kalvorlib.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

namespace {

using kalvorlib::test::faultFlagsOf;
using kalvorlib::test::flagNames;

struct Plant {
    double q, a1, a2, b0, b1;
};

// The texts of the main window at start.
constexpr Plant kDefaultPlant{0.15, 3, 2.5, 6, 0.1};
// No input at all: the equations are linear and Newton lands on the solution at once.
constexpr Plant kLinearPlant{1, 2, 1, 0, 0};
// Step matrices with a zero determinant at the starting point.
constexpr Plant kSingularPlants[] = {{1, 0, 1, 0, 0}, {5, -0.5, 1, 1, 0}};
// A negative weight: the iterates wander without converging and without a zero determinant.
constexpr Plant kNonConvergingPlant{-100, -5, -5, -1, 0};

using Roots = std::array<double, 3>;

Roots solve(const Plant &p, Roots prefill, int *flags = nullptr) {
    Roots r = prefill;
    const int raised =
        faultFlagsOf([&] { GetRoots(p.q, p.a1, p.a2, p.b0, p.b1, &r[0], &r[1], &r[2]); });
    if (flags != nullptr)
        *flags = raised;
    return r;
}

// What the outputs may hold before a call: the solver never reads it.
const Roots kPrefills[] = {
    {0, 0, 0},
    {1, 1, 1},
    {-1, -1, -1},
    {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -0.0},
    {1e308, -123.456, 0.08650653166},
};

TEST(GetRootsTest, DefaultPlantMatchesTheWorkedExample) {
    int flags = -1;
    const Roots r = solve(kDefaultPlant, {0, 0, 0}, &flags);
    EXPECT_EQ(flags, 0) << flagNames(flags);
    // Ten significant digits: within half a unit of the tenth digit.
    EXPECT_NEAR(r[0], 0.08650653166, 0.5e-11);
    EXPECT_NEAR(r[1], 0.04392964475, 0.5e-11);
    EXPECT_NEAR(r[2], 0.008288784946, 0.5e-12);
    // Positive definite, about 0.000938.
    EXPECT_NEAR(4 * r[0] * r[2] - r[1] * r[1], 0.000938, 0.5e-6);
}

TEST(GetRootsTest, LinearEquationsGiveTheExactSolution) {
    int flags = -1;
    const Roots r = solve(kLinearPlant, {0, 0, 0}, &flags);
    EXPECT_EQ(flags, 0) << flagNames(flags);
    EXPECT_EQ(r, (Roots{0.75, 0.5, 0.25}));
}

TEST(GetRootsTest, SingularStepMatrixGivesMinusOneWhateverTheOutputsHeld) {
    for (const Plant &p : kSingularPlants)
        for (const Roots &prefill : kPrefills) {
            int flags = -1;
            EXPECT_EQ(solve(p, prefill, &flags), (Roots{-1, -1, -1}))
                << "q = " << p.q << ", a1 = " << p.a1;
            EXPECT_EQ(flags, 0) << flagNames(flags);
        }
}

TEST(GetRootsTest, NoConvergenceWithinTheStepBoundGivesMinusOne) {
    int flags = -1;
    EXPECT_EQ(solve(kNonConvergingPlant, {0, 0, 0}, &flags), (Roots{-1, -1, -1}));
    EXPECT_EQ(flags, 0) << flagNames(flags);
}

TEST(GetRootsTest, ResultDoesNotDependOnWhatTheOutputsHeld) {
    for (const Plant &p : {kDefaultPlant, kLinearPlant}) {
        const Roots reference = solve(p, {0, 0, 0});
        for (const Roots &prefill : kPrefills) {
            const Roots r = solve(p, prefill);
            EXPECT_EQ(std::memcmp(r.data(), reference.data(), sizeof r), 0) << "q = " << p.q;
        }
    }
}

TEST(GetRootsTest, OverflowBeforeTheFirstUpdateLeavesTheStartingPoint) {
    // The solution's A12 = q/a1 lies beyond the double range: the first increment overflows.
    int flags = -1;
    const Roots r = solve({1e308, 1e-10, 1, 0, 0}, {0, 0, 0}, &flags);
    EXPECT_EQ(flags, FE_OVERFLOW) << flagNames(flags);
    EXPECT_EQ(r, (Roots{1, 1, 1}));
}

} // namespace
