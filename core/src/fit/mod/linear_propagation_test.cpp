/*
 * Checks propagate_linear_uncertainty on small hand-worked cases whose sums are exact in double,
 * so results are compared with exact equality. It also checks the order in which invalid inputs
 * are reported.
 */
#include "fit/mod/linear_propagation.hpp"

#include <gtest/gtest.h>

#include "fit/mod/statistics_test_support.hpp"

#include <limits>
#include <string>
#include <vector>

namespace quandorix::fit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(LinearPropagation, SumsTheParameterAndStateVariances) {
  const FitResult<PropagationResult> result = propagate_linear_uncertainty(
      std::vector<double>{1, 1}, 1, 2, std::vector<double>{1, 0, 0, 1}, std::vector<double>{0.5},
      true);
  ASSERT_TRUE(result.has_value());
  // For J = (1, 1) and C = I, J C J^T = 1 + 1 = 2, and adding v = 0.5 gives 2.5.
  EXPECT_EQ(result->variance, std::vector<double>{2.5});
  EXPECT_EQ(*result->covariance, std::vector<double>{2.5});
}

TEST(LinearPropagation, FullCovarianceIsJCJTransposePlusStateVariances) {
  // J = ((1, 2), (0, 1), (3, -1)), C = ((2, 1), (1, 3)): J C J^T worked by
  // hand is ((18, 7, 5), (7, 3, 0), (5, 0, 15)).
  const std::vector<double> j{1, 2, 0, 1, 3, -1};
  const std::vector<double> c{2, 1, 1, 3};
  const FitResult<PropagationResult> result =
      propagate_linear_uncertainty(j, 3, 2, c, std::vector<double>{1, 0, 0.5}, true);
  ASSERT_TRUE(result.has_value());
  // These are the diagonal of J C J^T, (18, 3, 15), plus v = (1, 0, 0.5); off-diagonal entries get
  // no v.
  EXPECT_EQ(result->variance, (std::vector<double>{19, 3, 15.5}));
  EXPECT_EQ(*result->covariance, (std::vector<double>{19, 7, 5, 7, 3, 0, 5, 0, 15.5}));
  const FitResult<PropagationResult> variances_only =
      propagate_linear_uncertainty(j, 3, 2, c, std::vector<double>{1, 0, 0.5}, false);
  ASSERT_TRUE(variances_only.has_value());
  // With full_covariance false the optional stays empty rather than holding zeros.
  EXPECT_FALSE(variances_only->covariance.has_value());
}

// An asymmetry within the tolerance is propagated as the symmetric part:
// ((4, 1 + 2^-42), (1 - 2^-42, 3)) as S = ((4, 1), (1, 3)), whose J S J^T
// for J = ((1, 2), (0, 1), (3, -1)) is ((20, 7, 11), (7, 3, 0), (11, 0,
// 33)) by hand. Through the whole of C the cross terms would be off by
// multiples of 2^-42, as (J C J^T)_02 = 11 - 3.5 * 2^-41.
TEST(LinearPropagation, AnAsymmetricCovariancePropagatesAsItsSymmetricPart) {
  const std::vector<double> j{1, 2, 0, 1, 3, -1};
  const std::vector<double> v{1, 0, 0.5};
  const auto asymmetric =
      propagate_linear_uncertainty(j, 3, 2, std::vector<double>{4, 1 + 0x1p-42, 1 - 0x1p-42, 3},
                                   v, true);
  ASSERT_TRUE(asymmetric.has_value());
  // 21 = 20 + 1 and 33.5 = 33 + 0.5 come out exactly only because S, not C, enters the sums.
  EXPECT_EQ(asymmetric->variance, (std::vector<double>{21, 3, 33.5}));
  EXPECT_EQ(*asymmetric->covariance, (std::vector<double>{21, 7, 11, 7, 3, 0, 11, 0, 33.5}));
  const auto symmetric = propagate_linear_uncertainty(j, 3, 2, std::vector<double>{4, 1, 1, 3},
                                                      v, true);
  ASSERT_TRUE(symmetric.has_value());
  EXPECT_EQ(asymmetric->variance, symmetric->variance);
  EXPECT_EQ(*asymmetric->covariance, *symmetric->covariance);
}

TEST(LinearPropagation, WithoutParametersTheVariancesAreTheStateVariances) {
  const FitResult<PropagationResult> result =
      propagate_linear_uncertainty({}, 2, 0, {}, std::vector<double>{0.25, 4}, true);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->variance, (std::vector<double>{0.25, 4}));
  EXPECT_EQ(*result->covariance, (std::vector<double>{0.25, 0, 0, 4}));
}

TEST(LinearPropagation, ChecksDimensionsThenFinitenessThenSignsThenTheCovariance) {
  const std::string dimensions = "invalid dimensions for linear uncertainty propagation";
  const std::string finite = "linear uncertainty inputs must be finite";
  const std::string sign = "state variances must be nonnegative";
  const std::vector<double> j{1, 2};
  const std::vector<double> c{1, 0, 0, 1};
  const std::vector<double> asymmetric{1, 0.5, 0.4, 1};
  struct Case {
    std::vector<double> j;
    std::size_t r;
    std::vector<double> c;
    std::vector<double> v;
    std::string expected;
  };
  // Several cases break more than one rule, so only the earliest check can be the one reported.
  // The NaN Jacobian case also has a negative v and an asymmetric C, and the sign case also has an
  // asymmetric C.
  const Case cases[] = {
      {{}, 0, {}, {}, dimensions},
      {j, 2, c, {1, 1}, dimensions},
      {j, 1, {1, 0, 0}, {1}, dimensions},
      {j, 1, c, {1, 1}, dimensions},
      {{1, kNaN}, 1, asymmetric, {-1}, finite},
      {j, 1, {1, 0, 0, kInf}, {-1}, finite},
      {j, 1, c, {kNaN}, finite},
      {j, 1, asymmetric, {-1}, sign},
      {j, 1, asymmetric, {1}, "parameter covariance must be symmetric"},
      {j, 1, {1, 2, 2, 1}, {1}, "parameter covariance must be positive semidefinite"},
  };
  // Here k names a Case; the parameter count is the literal 2 below.
  for (const Case& k : cases) {
    const FitResult<PropagationResult> result =
        propagate_linear_uncertainty(k.j, k.r, 2, k.c, k.v, true);
    ASSERT_FALSE(result.has_value()) << k.expected;
    EXPECT_EQ(testing::invalid_input_message(result.error()), k.expected);
  }
}

}  // namespace
}  // namespace quandorix::fit
