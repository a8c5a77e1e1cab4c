// Morse-type isotherms: the pressure of a Morse pair potential,
// P ~ e^2 - e with e = exp(a*(1 - x)), in a power x of the volume ratio.
// Morse3 uses x = (V/V0)^(1/3); the Sun-Morse forms use (V/V0)^(1/3) or
// (V/V0)^(1/4) with a chosen so that dK/dP at V0 is K0_prime. The
// construction rules keep |a| above 2^-52.
#pragma once

#include <cmath>

#include "eos/rt_eos.hpp"

namespace quandorix::eos::formulas {

// Slots: V0, K0, K0_prime.
inline double morse3_pressure(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double a = s[2] - 1.0;
  const double x = std::cbrt(v / s[0]);
  const double e = std::exp((1.0 - x) * a);
  return (e * e - e) * (3.0 * k0 / (x * x * a));
}

inline double morse3_bulk_modulus(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double a = s[2] - 1.0;
  const double x = std::cbrt(v / s[0]);
  const double e = std::exp((1.0 - x) * a);
  return (k0 / a) * (2.0 * (e * e - e) / (x * x) + a * (2.0 * (e * e) - e) / x);
}

// The two Sun-Morse orders differ in the root of the volume ratio and in the
// scale of a: n = 3 or 4 in a = (n*K0_prime + 1)/3 and P = n*K0/a*(e^2 - e).
struct SunMorseOrder {
  double order;          // n
  double root_exponent;  // 1/n as the stored double
};

inline constexpr SunMorseOrder kSunMorse3{3.0, 0.3333333333333333};
inline constexpr SunMorseOrder kSunMorse4{4.0, 0.25};

struct SunMorseTerms {
  double a;
  double y;
  double e;
};

inline SunMorseTerms sun_morse_terms(const RtEosSlots& s, double v, SunMorseOrder n) {
  const double a = (n.order * s[2] + 1.0) / 3.0;
  const double y = std::pow(v / s[0], n.root_exponent);
  return {a, y, std::exp((1.0 - y) * a)};
}

// Slots: V0, K0, K0_prime.
inline double sun_morse_pressure(const RtEosSlots& s, double v, SunMorseOrder n) {
  const auto [a, y, e] = sun_morse_terms(s, v, n);
  return (e * e - e) * (n.order * s[1] / a);
}

inline double sun_morse_bulk_modulus(const RtEosSlots& s, double v, SunMorseOrder n) {
  const auto [a, y, e] = sun_morse_terms(s, v, n);
  return (2.0 * (e * e) - e) * (s[1] * y);
}

}  // namespace quandorix::eos::formulas
