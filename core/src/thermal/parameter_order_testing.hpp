// Test support: the failure a model constructor reports when parameter i and
// every later one are NaN, so that only the order of its checks decides which
// field is named, and the check of that failure.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>

#include <gtest/gtest.h>

#include "eos/eos_error.hpp"

namespace quandorix::thermal::testing {

template <std::size_t N, class Build>
eos::EosError failure_from(const std::array<double, N>& good, std::size_t i, Build build) {
  std::array<double, N> p = good;
  for (std::size_t j = i; j < N; ++j) p[j] = std::numeric_limits<double>::quiet_NaN();
  const auto built = build(p);
  if (built) return eos::EosError::non_finite_result();  // not a parameter failure: the test fails
  return built.error();
}

// Parameter i and every later one NaN: the constructor names `field`, as an
// invalid parameter that must be positive and finite or only finite.
template <std::size_t N, class Build>
void expect_first_failure(const std::array<double, N>& good, std::size_t i,
                          std::string_view field, bool positive, Build build) {
  const eos::EosError failure = failure_from(good, i, build);
  EXPECT_EQ(failure.kind, eos::EosErrorKind::InvalidParameter);
  EXPECT_EQ(failure.field, field);
  EXPECT_EQ(failure.message, positive ? "must be positive and finite" : "must be finite");
}

}  // namespace quandorix::thermal::testing
