#include "fit/mod/monte_carlo_summary.hpp"

#include <gtest/gtest.h>

#include "fit/mod/statistics_test_support.hpp"

#include <cmath>
#include <limits>
#include <vector>

namespace quandorix::fit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(MonteCarloSummary, TwoDrawsAtZeroConfidenceGiveTheMedian) {
  const FitResult<MonteCarloResult> result = summarize_monte_carlo(std::vector<double>{1, 3}, 2, 1, 0.0, false);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->standard_error[0], std::sqrt(2.0));
  EXPECT_EQ(result->lower[0], 2.0);
  EXPECT_EQ(result->upper[0], 2.0);
  EXPECT_FALSE(result->covariance.has_value());
}

TEST(MonteCarloSummary, QuantilesInterpolateBetweenOrderStatistics) {
  // 0..100 shuffled: the 95 % interval runs from position 2.5 to 97.5.
  std::vector<double> draws;
  for (int i = 0; i <= 100; ++i) draws.push_back((i * 37) % 101);
  const FitResult<MonteCarloResult> result = summarize_monte_carlo(draws, 101, 1, 0.95, false);
  ASSERT_TRUE(result.has_value());
  EXPECT_NEAR(result->lower[0], 2.5, 1e-12);
  EXPECT_NEAR(result->upper[0], 97.5, 1e-12);
}

TEST(MonteCarloSummary, ColumnsAreSummarisedSeparatelyWithTheSampleCovariance) {
  // Worked by hand: means (3, 5); variances 4 and 7, covariance 5 (divisor
  // s - 1 = 2); at c = 0.5 the positions are 0.5 and 1.5 of each sorted column.
  const std::vector<double> samples{1, 2, 3, 6, 5, 7};
  const FitResult<MonteCarloResult> result = summarize_monte_carlo(samples, 3, 2, 0.5, true);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->standard_error, (std::vector<double>{2.0, std::sqrt(7.0)}));
  EXPECT_EQ(result->lower, (std::vector<double>{2.0, 4.0}));
  EXPECT_EQ(result->upper, (std::vector<double>{4.0, 6.5}));
  ASSERT_TRUE(result->covariance.has_value());
  EXPECT_EQ(*result->covariance, (std::vector<double>{4, 5, 5, 7}));
}

TEST(MonteCarloSummary, RefusesTooFewDrawsBadConfidencesAndNonFiniteSamples) {
  struct Case {
    std::vector<double> samples;
    std::size_t s;
    std::size_t k;
    double confidence;
  };
  const std::vector<double> four{1, 2, 3, 4};
  const Case cases[] = {
      {four, 4, 1, 1.0},     {four, 4, 1, -0.1},    {four, 4, 1, kNaN},
      {four, 4, 1, kInf},    {{1}, 1, 1, 0.5},      {{}, 4, 0, 0.5},
      {four, 3, 1, 0.5},     {{1, kNaN, 3}, 3, 1, 0.5}, {{1, -kInf, 3}, 3, 1, 0.5},
  };
  for (const Case& c : cases) {
    const FitResult<MonteCarloResult> result =
        summarize_monte_carlo(c.samples, c.s, c.k, c.confidence, true);
    ASSERT_FALSE(result.has_value()) << c.s << " " << c.confidence;
    EXPECT_EQ(testing::invalid_input_message(result.error()),
              "invalid Monte Carlo samples or confidence");
  }
}

}  // namespace
}  // namespace quandorix::fit
