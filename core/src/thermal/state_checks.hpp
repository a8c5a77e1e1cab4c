// The argument tests that open every thermal evaluation and every thermal
// constructor, each written once so that fields and texts cannot drift.
#pragma once

#include <expected>
#include <string_view>

#include "eos/eos_error.hpp"

namespace quandorix::thermal {

using eos::EosError;
using eos::EosResult;

// The outcome of a test: nothing, or the failure to hand back unchanged.
using Check = std::expected<void, EosError>;

inline constexpr std::string_view kMustLieInUnitInterval = "must lie in [0, 1)";

// InvalidState "<field>" "must be positive and finite" unless 0 < x < +inf.
[[nodiscard]] inline Check require_positive_state(std::string_view field, double x) {
  if (eos::is_positive_finite(x)) return {};
  return std::unexpected(EosError::invalid_state(field, eos::kMustBePositiveAndFinite));
}

[[nodiscard]] inline Check check_volume(double volume) {
  return require_positive_state("volume", volume);
}

[[nodiscard]] inline Check check_temperature(double temperature) {
  return require_positive_state("temperature", temperature);
}

// Construction tests: InvalidParameter with the parameter's own name.
[[nodiscard]] inline Check require_positive_parameter(std::string_view field, double x) {
  if (eos::is_positive_finite(x)) return {};
  return std::unexpected(EosError::invalid_parameter(field, eos::kMustBePositiveAndFinite));
}

[[nodiscard]] inline Check require_finite_parameter(std::string_view field, double x) {
  if (eos::is_finite(x)) return {};
  return std::unexpected(EosError::invalid_parameter(field, eos::kMustBeFinite));
}

// NonFiniteResult for a NaN or infinite intermediate.
[[nodiscard]] inline Check require_finite_value(double x) {
  if (eos::is_finite(x)) return {};
  return std::unexpected(EosError::non_finite_result());
}

}  // namespace quandorix::thermal
