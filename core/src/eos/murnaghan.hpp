// Murnaghan isotherm: a bulk modulus linear in pressure, K = K0 + K'*P,
// integrated to P = (K0/K')*((V0/V)^K' - 1).
#pragma once

#include <cmath>

#include "eos/rt_eos.hpp"

namespace quandorix::eos::formulas {

// Slots: V0, K0, K0_prime.
inline double murnaghan_pressure(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double kp = s[2];
  const double l = std::log(s[0] / v);
  // The K' -> 0 limit is a constant modulus, P = K0*ln(V0/V); expm1 keeps
  // full precision for small K'*L.
  if (kp == 0.0) return k0 * l;
  return k0 * std::expm1(kp * l) / kp;
}

inline double murnaghan_bulk_modulus(const RtEosSlots& s, double v) {
  const double l = std::log(s[0] / v);
  return std::exp(l * s[2]) * s[1];
}

}  // namespace quandorix::eos::formulas
