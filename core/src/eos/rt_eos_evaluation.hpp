// The checks around every isothermal formula, written once: the volume
// first, then the formula (which makes its own domain test where the model
// has one), then the non-finite rule.
#pragma once

#include <concepts>
#include <expected>

#include "eos/eos_error.hpp"

namespace quandorix::eos {

// A formula maps a volume to a value, or to a domain failure.
template <class F>
concept VolumeFormula = requires(const F& f, double v) {
  { f(v) } -> std::convertible_to<EosResult<double>>;
};

template <VolumeFormula F>
[[nodiscard]] EosResult<double> evaluate_checked(double volume, const F& formula) {
  if (!is_positive_finite(volume)) {
    return std::unexpected(EosError::invalid_state("volume", kMustBePositiveAndFinite));
  }
  const EosResult<double> value = formula(volume);
  if (!value) return value;
  return finite_result(*value);
}

}  // namespace quandorix::eos
