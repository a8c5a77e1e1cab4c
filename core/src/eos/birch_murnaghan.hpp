// Birch-Murnaghan isotherms of second, third and fourth order: expansions of
// the free energy in the Eulerian strain f = ((V0/V)^(2/3) - 1)/2.
#pragma once

#include <cmath>

#include "eos/integer_power.hpp"
#include "eos/rt_eos.hpp"

namespace quandorix::eos::formulas {

struct EulerianStrain {
  double r;  // cbrt(V0/V)
  double f;
};

inline EulerianStrain eulerian_strain(double v0, double v) {
  const double r = std::cbrt(v0 / v);
  return {r, (r * r - 1.0) * 0.5};
}

// Slots: V0, K0.
inline double bm2_pressure(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const auto [r, f] = eulerian_strain(s[0], v);
  return 3.0 * k0 * f * integer_power<5>(r);
}

inline double bm2_bulk_modulus(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const auto [r, f] = eulerian_strain(s[0], v);
  return (7.0 * f + 1.0) * k0 * integer_power<5>(r);
}

// Slots: V0, K0, K0_prime.
inline double bm3_pressure(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double kp = s[2];
  const auto [r, f] = eulerian_strain(s[0], v);
  return 3.0 * k0 * f * integer_power<5>(r) * (1.0 + 1.5 * (kp - 4.0) * f);
}

inline double bm3_bulk_modulus(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double kp = s[2];
  const auto [r, f] = eulerian_strain(s[0], v);
  return (k0 + (3.0 * k0 * kp - 5.0 * k0) * f + 13.5 * (k0 * kp - 4.0 * k0) * (f * f)) *
         integer_power<5>(r);
}

// The fourth-order coefficients: P = 3*K0*f*r^5*(1 - 2*g*f + 4*h*f^2), where
// 3.888888888888889 is the double of 35/9.
struct Bm4Coefficients {
  double g;
  double h;
};

inline Bm4Coefficients bm4_coefficients(const RtEosSlots& s) {
  const double k0 = s[1];
  const double kp = s[2];
  const double kpp = s[3];
  return {0.75 * (4.0 - kp), 0.375 * ((kp - 3.0) * (kp - 4.0) + kpp * k0 + 3.888888888888889)};
}

// Slots: V0, K0, K0_prime, K0_double_prime.
inline double bm4_pressure(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double kp = s[2];
  const auto [r, f] = eulerian_strain(s[0], v);
  const double h = bm4_coefficients(s).h;
  // -2*g*f written out from g = 0.75*(4 - K'); the same rounding.
  const double factor = 1.0 + (4.0 - kp) * (-0.75) * 2.0 * f + 4.0 * h * (f * f);
  return 3.0 * k0 * f * integer_power<5>(r) * factor;
}

inline double bm4_bulk_modulus(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const auto [r, f] = eulerian_strain(s[0], v);
  const auto [g, h] = bm4_coefficients(s);
  const double f2 = f * f;
  return 5.0 * k0 * f * integer_power<5>(r) * (1.0 - 2.0 * g * f + 4.0 * h * f2) +
         k0 * integer_power<7>(r) * (1.0 - 4.0 * g * f + 12.0 * h * f2);
}

}  // namespace quandorix::eos::formulas
