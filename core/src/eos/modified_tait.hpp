// The modified Tait isotherm V/V0 = 1 - a*(1 - (1 + b*P)^-c), solved for P.
// a, b, c are computed at construction from K0, K0_prime, K0_double_prime.
#pragma once

#include <cmath>
#include <expected>

#include "eos/eos_error.hpp"
#include "eos/rt_eos.hpp"

namespace quandorix::eos::formulas {

// X = 1 + b*P raised to -c: it must be positive, which for 0 < a < 1 excludes
// every volume below (1 - a)*V0.
inline EosResult<double> modified_tait_compression(const RtEosSlots& s, double v) {
  const double a = s[4];
  const double x = (v / s[0] + a - 1.0) / a;
  if (!is_positive_finite(x)) {
    return std::unexpected(
        EosError::invalid_state("volume", "is outside the modified Tait EOS domain"));
  }
  return x;
}

// Slots: V0, K0, K0_prime, K0_double_prime, a, b, c.
inline EosResult<double> modified_tait_pressure_formula(const RtEosSlots& s, double v) {
  const double b = s[5];
  const double c = s[6];
  // X^(-1/c) - 1 through expm1: near V0 the two terms cancel.
  const auto x = modified_tait_compression(s, v);
  if (!x) return x;
  return std::expm1(-std::log(*x) / c) / b;
}

inline EosResult<double> modified_tait_bulk_modulus_formula(const RtEosSlots& s, double v) {
  const double v0 = s[0];
  const double k0 = s[1];
  const double c = s[6];
  const auto x = modified_tait_compression(s, v);
  if (!x) return x;
  return v / v0 * k0 * std::exp(std::log(*x) * (-1.0 / c - 1.0));
}

}  // namespace quandorix::eos::formulas
