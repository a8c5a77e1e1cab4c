// The Vinet (universal) isotherm and its Rydberg-Stacey generalisation, both
// in x = cbrt(V/V0). Rydberg-Stacey replaces Vinet's x^-2 by x^(-3*Kinf')
// so that dK/dP tends to K_infinity_prime under infinite compression;
// Kinf' = 2/3 gives back Vinet.
#pragma once

#include <cmath>

#include "eos/rt_eos.hpp"

namespace quandorix::eos::formulas {

// Slots: V0, K0, K0_prime.
inline double vinet_pressure(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double eta = (s[2] - 1.0) * 1.5;
  const double x = std::cbrt(v / s[0]);
  const double e = std::exp((1.0 - x) * eta);
  return e * ((k0 * 3.0 * (1.0 - x)) / (x * x));
}

inline double vinet_bulk_modulus(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double eta = (s[2] - 1.0) * 1.5;
  const double x = std::cbrt(v / s[0]);
  const double e = std::exp((1.0 - x) * eta);
  return e * (((x * eta + 1.0) * (1.0 - x) + 1.0) * (k0 / (x * x)));
}

struct RydbergStaceyTerms {
  double x;
  double z;  // exponent of the exponential: 1.5*K' - 3*Kinf' + 0.5
  double w;  // x^(-3*Kinf')
  double e;
};

// Slots: V0, K0, K0_prime, K_infinity_prime.
inline RydbergStaceyTerms rydberg_stacey_terms(const RtEosSlots& s, double v) {
  const double kp = s[2];
  const double kinf = s[3];
  const double x = std::cbrt(v / s[0]);
  const double z = (1.5 * kp - 3.0 * kinf) + 0.5;
  const double w = std::pow(x, -3.0 * kinf);
  return {x, z, w, std::exp((1.0 - x) * z)};
}

inline double rydberg_stacey_pressure(const RtEosSlots& s, double v) {
  const auto [x, z, w, e] = rydberg_stacey_terms(s, v);
  return e * (w * (3.0 * s[1]) * (1.0 - x));
}

inline double rydberg_stacey_bulk_modulus(const RtEosSlots& s, double v) {
  const double kinf = s[3];
  const auto [x, z, w, e] = rydberg_stacey_terms(s, v);
  return (z * x * (1.0 - x) + (3.0 * kinf * (1.0 - x) + x)) * (e * (w * s[1]));
}

}  // namespace quandorix::eos::formulas
