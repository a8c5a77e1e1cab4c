// A model constructor's parameter tests as one ordered table: each row names
// the field and the rule it must pass, and the first failing row is the
// failure reported, so the order of the table is the order of the checks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

inline constexpr std::string_view kMustNotBeNegative = "must not be negative";

enum class ParameterRule : std::uint8_t {
  PositiveFinite,     // 0 < x < +inf: "must be positive and finite"
  Finite,             // "must be finite"
  FiniteNotNegative,  // "must be finite", then "must not be negative" for x < 0 (-0 passes)
};

struct ParameterTest {
  std::string_view field;
  double value;
  ParameterRule rule;
};

[[nodiscard]] inline Check run_parameter_tests(std::initializer_list<ParameterTest> tests) {
  for (const ParameterTest& test : tests) {
    switch (test.rule) {
      case ParameterRule::PositiveFinite:
        if (auto ok = require_positive_parameter(test.field, test.value); !ok) return ok;
        break;
      case ParameterRule::Finite:
        if (auto ok = require_finite_parameter(test.field, test.value); !ok) return ok;
        break;
      case ParameterRule::FiniteNotNegative:
        if (auto ok = require_finite_parameter(test.field, test.value); !ok) return ok;
        if (test.value < 0.0) {
          return std::unexpected(EosError::invalid_parameter(test.field, kMustNotBeNegative));
        }
        break;
    }
  }
  return {};
}

}  // namespace quandorix::thermal
