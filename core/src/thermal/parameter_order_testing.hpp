// Test support: the failure a model constructor reports when parameter i and
// every later one are NaN, so that only the order of its checks decides which
// field is named.
#pragma once

#include <array>
#include <cstddef>
#include <limits>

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

}  // namespace quandorix::thermal::testing
