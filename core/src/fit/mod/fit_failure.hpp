// The one failure value of the least-squares solver, its linear algebra, the
// statistics and the EOS fit drivers. Unlike EosError it owns its texts: a
// fit's messages are composed at run time (a residual callback's exception
// text, a dimension mismatch with its numbers).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "eos/eos_error.hpp"

namespace quandorix::fit {

struct FitFailure {
  // Inputs violate a stated condition.
  struct InvalidInput {
    std::string message;
    friend bool operator==(const InvalidInput&, const InvalidInput&) = default;
  };
  // A residual source failed or returned an unusable vector.
  struct EvaluationFailed {
    std::string message;
    friend bool operator==(const EvaluationFailed&, const EvaluationFailed&) = default;
  };
  // A model evaluation or model rebuild failed inside a residual source.
  struct Eos {
    quandorix::eos::EosError error;
    friend bool operator==(const Eos&, const Eos&) = default;
  };
  // A damped linear system had no usable pivot.
  struct SingularSystem {
    friend bool operator==(const SingularSystem&, const SingularSystem&) = default;
  };

  // The alternative order is fixed: it is the order of the kinds.
  using Variant = std::variant<InvalidInput, EvaluationFailed, Eos, SingularSystem>;
  Variant value;

  static FitFailure invalid_input(std::string message) {
    return {InvalidInput{std::move(message)}};
  }
  static FitFailure evaluation_failed(std::string message) {
    return {EvaluationFailed{std::move(message)}};
  }
  static FitFailure from_eos(quandorix::eos::EosError error) { return {Eos{error}}; }
  static FitFailure singular_system() { return {SingularSystem{}}; }

  friend bool operator==(const FitFailure&, const FitFailure&) = default;
};

static_assert(std::variant_size_v<FitFailure::Variant> == 4);
static_assert(std::is_same_v<std::variant_alternative_t<2, FitFailure::Variant>, FitFailure::Eos>);

template <class T>
using FitResult = std::expected<T, FitFailure>;

}  // namespace quandorix::fit
