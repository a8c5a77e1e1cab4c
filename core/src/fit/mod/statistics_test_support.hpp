// Helpers of the linear-algebra and statistics tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit::testing {

// The text of an InvalidInput failure (every failure these routines report).
inline std::string invalid_input_message(const FitFailure& failure) {
  return std::get<FitFailure::InvalidInput>(failure.value).message;
}

// Entry by entry within `relative` times the largest expected magnitude.
inline void expect_matrix_near(const std::vector<double>& actual,
                               const std::vector<double>& expected, double relative) {
  ASSERT_EQ(actual.size(), expected.size());
  double scale = 0.0;
  for (double x : expected) scale = std::fmax(scale, std::fabs(x));
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], relative * scale) << "entry " << i;
  }
}

}  // namespace quandorix::fit::testing
