// Natural-strain (logarithmic, Poirier-Tarantola) isotherms of second, third
// and fourth order, in the Hencky strain f = ln(V0/V)/3.
#pragma once

#include <cmath>

#include "eos/rt_eos.hpp"

namespace quandorix::eos::formulas {

struct NaturalStrain {
  double u;  // V0/V
  double f;
};

// V0/V overflows for tiny volumes; the infinity flows into the result and the
// non-finite rule reports it.
inline NaturalStrain natural_strain(double v0, double v) {
  const double u = v0 / v;
  return {u, std::log(u) / 3.0};
}

// Slots: V0, K0.
inline double natural_strain2_pressure(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const auto [u, f] = natural_strain(s[0], v);
  return 3.0 * k0 * u * f;
}

inline double natural_strain2_bulk_modulus(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const auto [u, f] = natural_strain(s[0], v);
  return k0 * u * (1.0 + 3.0 * f);
}

// Slots: V0, K0, K0_prime.
inline double natural_strain3_pressure(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double a3 = 1.5 * (s[2] - 2.0);
  const auto [u, f] = natural_strain(s[0], v);
  return 3.0 * k0 * u * (f + a3 * (f * f));
}

inline double natural_strain3_bulk_modulus(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double a3 = 1.5 * (s[2] - 2.0);
  const auto [u, f] = natural_strain(s[0], v);
  return k0 * u * (1.0 + (2.0 * a3 + 3.0) * f + 3.0 * a3 * (f * f));
}

// Slots: V0, K0, K0_prime, K0_double_prime. g = K' - 2 and
// q = g^2 + K0*K'' + 1 + g are the reduced third- and fourth-order coefficients.
struct NaturalStrain4Coefficients {
  double g;
  double q;
};

inline NaturalStrain4Coefficients natural_strain4_coefficients(const RtEosSlots& s) {
  const double k0 = s[1];
  const double g = s[2] - 2.0;
  return {g, g * g + (k0 * s[3] + 1.0 + g)};
}

inline double natural_strain4_pressure(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const auto [g, q] = natural_strain4_coefficients(s);
  const auto [u, f] = natural_strain(s[0], v);
  const double f2 = f * f;
  return 3.0 * k0 * u * (f + 1.5 * g * f2 + 1.5 * q * (f * f2));
}

inline double natural_strain4_bulk_modulus(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const auto [g, q] = natural_strain4_coefficients(s);
  const auto [u, f] = natural_strain(s[0], v);
  const double f2 = f * f;
  return k0 * u * (1.0 + 3.0 * (1.0 + g) * f + 4.5 * (g + q) * f2 + 4.5 * q * (f * f2));
}

}  // namespace quandorix::eos::formulas
