#include "fit/mod/parameter_covariance_check.hpp"

#include <gtest/gtest.h>

#include "fit/mod/statistics_test_support.hpp"

#include <string>
#include <vector>

namespace quandorix::fit {
namespace {

const std::string kPasses = "";
const std::string kSymmetric = "parameter covariance must be symmetric";
const std::string kSemidefinite = "parameter covariance must be positive semidefinite";

std::string outcome(const std::vector<double>& c, std::size_t k) {
  const FitResult<void> result = check_parameter_covariance(c, k);
  if (result) return kPasses;
  return testing::invalid_input_message(result.error());
}

TEST(CheckParameterCovariance, KeepsTheOutcomesOfTheSmallExamples) {
  struct Case {
    std::vector<double> c;
    std::size_t k;
    std::string expected;
  };
  const Case cases[] = {
      {{}, 0, kPasses},
      {{1, 2, 2, 1}, 2, kSemidefinite},
      {{0, 0, 0, 1}, 2, kPasses},
      {{0, 1, 1, 1}, 2, kSemidefinite},
      {{1, 0.5, 0.4, 1}, 2, kSymmetric},
      {{1, 0.5, 0.5 + 1e-13, 1}, 2, kPasses},
      {{-1}, 1, kSemidefinite},
      // Perfectly correlated: semidefinite, not definite.
      {{4, 6, 6, 9}, 2, kPasses},
      {{1, 0.5, 0.5, 1}, 2, kPasses},
      // The first failing entry decides: (1, 0) is asymmetric before (1, 1)
      // is negative.
      {{1, 0.5, 0.4, -1}, 2, kSymmetric},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.c, c.k), c.expected) << c.c.size();
}

// One absolute tolerance cannot judge every covariance: a floor of 1 lets
// small negative variances through, a tolerance in variance units compared
// with Cholesky pivots refuses valid covariances in mixed units, and at the
// scale of the largest entry a matrix of mixed units can pass although its
// correlations are far beyond 1.
TEST(CheckParameterCovariance, JudgesEachEntryOnTheScaleOfItsOwnVariances) {
  // V0 in A^3 (sigma 0.01) beside K0 in Pa (sigma 1e7), correlation 0.9.
  const double sv = 0.01;
  const double sk = 1e7;
  const double over = (1.0 + 1e-9) * sv * sk;
  struct Case {
    std::vector<double> c;
    std::string expected;
  };
  const Case cases[] = {
      {{sv * sv, 0.9 * sv * sk, 0.9 * sv * sk, sk * sk}, kPasses},
      // Correlation 0.5, the first pivot (100) far below the absolute
      // tolerance 1e4.
      {{1e4, 5e9, 5e9, 1e16}, kPasses},
      // Correlation just above 1 in the same units.
      {{sv * sv, over, over, sk * sk}, kSemidefinite},
      // Correlation 1e5: definite at the scale of 1e20, not in correlations.
      {{1e-20, 1e5, 1e5, 1e20}, kSemidefinite},
      // A negative variance far smaller than 1 but not than the other entry.
      {{1e-16, 0, 0, -1e-14}, kSemidefinite},
      // An asymmetry small in Pa^2 but large against the variances it joins.
      {{1e-6, 1e-9, 2e-9, 1e-6}, kSymmetric},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.c, 2), c.expected) << c.c[0] << " " << c.c[1];
}

// What the factorisation at max(1, largest |C_ij|) accepts, and no pass
// finds unsound: an asymmetry and a negative variance within 1e-12 of the
// largest entry 1, a coupling of 1e-300 to a zero variance, and a zero
// variance with an exactly zero row.
TEST(CheckParameterCovariance, AcceptsDeviationsWithinTheToleranceOfTheLargestEntry) {
  const std::vector<double> cases[] = {
      {1, 1e-13, 0, 1e-6},
      {1, 0, 0, -1e-30},
      {1, 1e-300, 1e-300, 0},
      {1, 0, 0, 0, 0, 0, 0, 0, 2},
  };
  for (const std::vector<double>& c : cases) {
    const std::size_t k = c.size() == 4 ? 2 : 3;
    EXPECT_EQ(outcome(c, k), kPasses) << c[1] << " " << c[3];
  }
}

// The first failing entry decides the message, also where a pivot below
// the absolute tolerance is only small in its units.
TEST(CheckParameterCovariance, TheFirstFailingEntryDecidesTheMessage) {
  // (1, 0) couples to a zero variance before (2, 1) is asymmetric.
  EXPECT_EQ(outcome({0, 1, 0, 1, 1, 0, 0, 5, 1}, 3), kSemidefinite);
  // The small-unit pivot of (1, 0) is a valid one (correlation 0.5); the
  // asymmetry of 1e9 at (2, 1) is beyond the tolerance 1e4.
  EXPECT_EQ(outcome({1e4, 5e9, 0, 5e9, 1e16, 1e9, 0, 0, 1e16}, 3), kSymmetric);
}

TEST(CheckParameterCovariance, OverflowingCorrelationsFailRatherThanPass) {
  // Subnormal variances with a large covariance: the correlation overflows.
  EXPECT_EQ(outcome({1e-310, 1e300, 1e300, 1e-310}, 2), kSemidefinite);
  EXPECT_EQ(outcome({1, 0}, 2), "invalid dimensions for linear uncertainty propagation");
}

}  // namespace
}  // namespace quandorix::fit
