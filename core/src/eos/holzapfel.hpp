// Holzapfel's AP2 isotherm, x = cbrt(V/V0):
//   P = 3*K0*(1 - x)*x^-5*exp(c0*(1 - x))*(1 + c2*x*(1 - x)),
// whose c0 = -ln(3*K0/P_FG0) makes it approach the Fermi-gas pressure under
// strong compression. c0 and c2 are computed at construction.
#pragma once

#include <cmath>

#include "eos/integer_power.hpp"
#include "eos/rt_eos.hpp"

namespace quandorix::eos::formulas {

// Slots: V0, K0, K0_prime, n, Z, c0, c2.
inline double holzapfel_pressure(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double c0 = s[5];
  const double c2 = s[6];
  const double x = std::cbrt(v / s[0]);
  const double e = std::exp((1.0 - x) * c0);
  const double x4 = integer_power<4>(x);
  const double x5 = integer_power<5>(x);
  return (1.0 + c2 * x - c2 * x * x) * ((1.0 / x5 - 1.0 / x4) * (e * (3.0 * k0)));
}

inline double holzapfel_bulk_modulus(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double c0 = s[5];
  const double c2 = s[6];
  const double x = std::cbrt(v / s[0]);
  const double e = std::exp((1.0 - x) * c0);
  const double x5 = integer_power<5>(x);
  const double g = x * c2 * (1.0 - x) + 1.0;
  return (x * c0 * (1.0 - x) * g + (5.0 - 4.0 * x) * g - (x * c2 - 2.0 * c2 * x * x) * (1.0 - x)) *
         (e * ((1.0 / x5) * k0));
}

}  // namespace quandorix::eos::formulas
