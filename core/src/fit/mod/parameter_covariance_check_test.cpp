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

// A tolerance in variance units compared with Cholesky pivots, and global
// over the matrix, refuses valid covariances in mixed units and lets small
// negative variances through. The correlation-scaled test does neither.
TEST(CheckParameterCovariance, JudgesEachEntryOnTheScaleOfItsOwnVariances) {
  // V0 in A^3 (sigma 0.01) beside K0 in Pa (sigma 1e7), correlation 0.9.
  const double sv = 0.01;
  const double sk = 1e7;
  EXPECT_EQ(outcome({sv * sv, 0.9 * sv * sk, 0.9 * sv * sk, sk * sk}, 2), kPasses);
  // Correlation just above 1 in the same units is refused.
  const double over = (1.0 + 1e-9) * sv * sk;
  EXPECT_EQ(outcome({sv * sv, over, over, sk * sk}, 2), kSemidefinite);
  // A negative variance far smaller than the largest entry.
  EXPECT_EQ(outcome({1e-16, 0, 0, -1e-14}, 2), kSemidefinite);
  EXPECT_EQ(outcome({1, 0, 0, -1e-30}, 2), kSemidefinite);
  // An asymmetry small in Pa^2 but large against the variances it joins.
  EXPECT_EQ(outcome({1e-6, 1e-9, 2e-9, 1e-6}, 2), kSymmetric);
  // A zero variance needs an exactly zero row, however small the entry.
  EXPECT_EQ(outcome({1, 1e-300, 1e-300, 0}, 2), kSemidefinite);
  EXPECT_EQ(outcome({1, 0, 0, 0, 0, 0, 0, 0, 2}, 3), kPasses);
}

TEST(CheckParameterCovariance, OverflowingCorrelationsFailRatherThanPass) {
  // Subnormal variances with a large covariance: the correlation overflows.
  EXPECT_EQ(outcome({1e-310, 1e300, 1e300, 1e-310}, 2), kSemidefinite);
  EXPECT_EQ(outcome({1, 0}, 2), "invalid dimensions for linear uncertainty propagation");
}

}  // namespace
}  // namespace quandorix::fit
