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

// Deviations of 1e200 or 1.5e308 have squares beyond the double range, and
// of 1e-200 or the subnormal 1e-310 squares below it, while the sample
// standard deviations (d exactly: mean 0, sum of squares 2 d^2, divisor 2)
// are representable.
TEST(MonteCarloSummary, ExtremeDeviationsKeepRepresentableSpreads) {
  for (double d : {1e200, 1.5e308, 1e-200, 1e-310}) {
    const FitResult<MonteCarloResult> result =
        summarize_monte_carlo(std::vector<double>{-d, d, 0.0}, 3, 1, 0.5, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->standard_error[0], d) << d;
  }
  // Columns (a, -a, a, -a) and (b, -b, -b, b), a = 1e200, b = 1e150: every
  // product a*b overflows, and summed directly inf - inf is NaN; the
  // covariance is 0 exactly. The variance of the first column, 4a^2/3,
  // really is beyond the double range.
  const double a = 1e200;
  const double b = 1e150;
  const std::vector<double> samples{a, b, -a, -b, a, -b, -a, b};
  const FitResult<MonteCarloResult> result = summarize_monte_carlo(samples, 4, 2, 0.5, true);
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->covariance.has_value());
  EXPECT_EQ((*result->covariance)[1], 0.0);
  EXPECT_EQ((*result->covariance)[2], 0.0);
  EXPECT_EQ((*result->covariance)[0], kInf);
  EXPECT_DOUBLE_EQ(result->standard_error[0], a * std::sqrt(4.0 / 3.0));
  EXPECT_DOUBLE_EQ((*result->covariance)[3], b * b * (4.0 / 3.0));
}

// Draws near the largest double: the plain sum of a column, its deviations
// from a finite mean, or the difference of two order statistics can lie
// beyond the double range, while the mean, the spread and the quantiles are
// representable. Worked by hand (c = 0, so lower = upper = the median):
//   Equal draws have spread 0 and covariances 0 with any column, also three
//     of them, whose sum overflows and the mean of whose scaled draws rounds.
//   1.7e308, 1.5e308, 1.6e308: mean 1.6e308, deviations 1e307, -1e307 and
//     0, so a standard error of 1e307 and a variance (1e614) beyond the range.
//   -1.7e308, 1.7e308: median 0; the variance 2*1.7e308^2 is beyond the range.
//   -1.7e308, -1e308, 1.7e308: median -1e308; mean -1e308/3, deviations
//     -4.1e308/3, -2e308/3 and 6.1e308/3, standard error
//     sqrt(58.02/18)*1e308 = 1.7953644e308, still representable.
//   (1.7e308, 1), (1.6e308, 2), (-1.7e308, 3): the cross sum of deviations
//     is (-1)(1.7e308 - m) + (1)(-1.7e308 - m) = -3.4e308, covariance
//     -1.7e308; the first variance, 3.743e616, is beyond the range.
//   1.7e308 once and -1e308 nine times: mean -7.3e307, deviations 2.43e308
//     and -2.7e307, standard error sqrt(6.561e616/9) = sqrt(0.729)*1e308.
TEST(MonteCarloSummary, DrawsNearTheLargestDoubleKeepRepresentableFigures) {
  const double big = 1.7e308;
  struct Case {
    std::vector<double> samples;
    std::size_t s;
    std::size_t k;
    std::vector<double> standard_error;
    std::vector<double> median;
    std::vector<double> covariance;
  };
  std::vector<double> one_against_nine{big};
  one_against_nine.resize(10, -1e308);
  const Case cases[] = {
      {{big, big}, 2, 1, {0.0}, {big}, {0.0}},
      {{big, big, big}, 3, 1, {0.0}, {big}, {0.0}},
      // The second, ordinary column keeps its figures.
      {{big, 1.0, big, 3.0}, 2, 2, {0.0, std::sqrt(2.0)}, {big, 2.0}, {0.0, 0.0, 0.0, 2.0}},
      {{big, 1.5e308, 1.6e308}, 3, 1, {1e307}, {1.6e308}, {kInf}},
      {{-big, big}, 2, 1, {kInf}, {0.0}, {kInf}},
      {{-big, -1e308, big}, 3, 1, {std::sqrt(58.02 / 18.0) * 1e308}, {-1e308}, {kInf}},
      {{big, 1.0, 1.6e308, 2.0, -big, 3.0}, 3, 2, {kInf, 1.0}, {1.6e308, 2.0},
       {kInf, -big, -big, 1.0}},
      {one_against_nine, 10, 1, {std::sqrt(0.729) * 1e308}, {-1e308}, {kInf}},
  };
  auto near = [](double value, double expected) {
    if (expected == 0.0 || std::isinf(expected)) return value == expected;
    return std::fabs(value - expected) <= 1e-15 * std::fabs(expected);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.s << " draws of " << c.samples[0]);
    const FitResult<MonteCarloResult> result = summarize_monte_carlo(c.samples, c.s, c.k, 0.0, true);
    ASSERT_TRUE(result.has_value());
    for (std::size_t j = 0; j < c.k; ++j) {
      EXPECT_PRED2(near, result->standard_error[j], c.standard_error[j]) << j;
      EXPECT_EQ(result->lower[j], c.median[j]) << j;
      EXPECT_EQ(result->upper[j], c.median[j]) << j;
    }
    ASSERT_TRUE(result->covariance.has_value());
    for (std::size_t e = 0; e < c.covariance.size(); ++e) {
      EXPECT_PRED2(near, (*result->covariance)[e], c.covariance[e]) << e;
    }
  }
}

// Quantiles between order statistics whose difference overflows, at the
// fractional positions 0.25 and 0.75 (c = 0.5): 0.75*(-1.7e308) +
// 0.25*1.7e308 = -8.5e307 and its mirror, to rounding.
TEST(MonteCarloSummary, QuantilesBetweenOppositeExtremesInterpolate) {
  const double big = 1.7e308;
  const FitResult<MonteCarloResult> result =
      summarize_monte_carlo(std::vector<double>{big, -big}, 2, 1, 0.5, false);
  ASSERT_TRUE(result.has_value());
  EXPECT_NEAR(result->lower[0], -8.5e307, 4e-16 * 8.5e307);
  EXPECT_NEAR(result->upper[0], 8.5e307, 4e-16 * 8.5e307);
}

}  // namespace
}  // namespace quandorix::fit
