/*
 * Runs GetRank over a table of small matrix and vector pairs, checking for each both the rank
 * returned and that the call leaves no floating-point fault flag raised.
 */
#include "TestSupport.h"

#include <kalvorlib.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kalvorlib::test::faultFlagsOf;
using kalvorlib::test::flagNames;

struct RankCase {
    const char *name; // the test's name
    double mat11, mat12, mat21, mat22, vec1, vec2;
    // Expected result: 2 if v and M·v are independent, 1 if only dependent, 0 if v is zero. With v
    // = (1, 1) and M = diag(1, 2), M·v = (1, 2) and the determinant is 1·2 - 1·1 = 1, so 2.
    int rank;
};

void PrintTo(const RankCase &c, std::ostream *os) {
    *os << c.name;
}

// The rank of [v, M·v], the matrix M given by rows.
const RankCase kRankCases[] = {
    {"CompanionImageOneMinusFive", 0, 1, -2, -5, 0, 1, 2},
    {"TransposedImageMinusFourMinusNine", 0, -2, 1, -5, 1, 2, 2},
    {"ZeroVector", 0, 1, -2, -5, 0, 0, 0},
    {"ZeroVectorAnyMatrix", 3.5, -1e300, 7, 1e-300, 0, 0, 0},
    {"ZeroMatrix", 0, 0, 0, 0, 0, 1, 1},
    {"Identity", 1, 0, 0, 1, 1, 1, 1},
    {"DiagonalOneTwo", 1, 0, 0, 2, 1, 1, 2},
    {"DeterminantTwoToMinus52", 1, 0, 0, 1 + std::ldexp(1.0, -52), 1, 1, 2},
    {"DeterminantBelowTheDoubleRangeIsZero", 1, 0, 0, 1 + std::ldexp(1.0, -52), 1e-300, 1e-300, 1},
};

class RankTest : public testing::TestWithParam<RankCase> {};

TEST_P(RankTest, GivesTheRankWithoutRaisingAFault) {
    const RankCase &c = GetParam();
    // No case expects -1, so a rank left unassigned fails the comparison.
    int rank = -1;
    const int flags =
        faultFlagsOf([&] { rank = GetRank(c.mat11, c.mat12, c.mat21, c.mat22, c.vec1, c.vec2); });
    EXPECT_EQ(rank, c.rank);
    EXPECT_EQ(flags, 0) << flagNames(flags);
}

// GoogleTest requires these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EdgeCases, RankTest, testing::ValuesIn(kRankCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
