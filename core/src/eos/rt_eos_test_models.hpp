// Test fixtures shared by the isothermal model tests: one valid model of
// every variant, built from the same parameter values by name.
#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "eos/rt_eos.hpp"

namespace quandorix::eos::test_models {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline double relative_error(double value, double reference) {
  return std::fabs(value - reference) / std::fabs(reference);
}

inline constexpr std::array<RtEosVariant, kRtEosVariantCount> kAllVariants = {
    RtEosVariant::Baonza,         RtEosVariant::BM2,            RtEosVariant::BM3,
    RtEosVariant::BM4,            RtEosVariant::Morse3,         RtEosVariant::Murnaghan,
    RtEosVariant::ModifiedTait,   RtEosVariant::NaturalStrain2, RtEosVariant::NaturalStrain3,
    RtEosVariant::NaturalStrain4, RtEosVariant::RydbergStacey,  RtEosVariant::SunMorse3,
    RtEosVariant::SunMorse4,      RtEosVariant::Vinet,          RtEosVariant::Holzapfel,
};

// V0 = 10, K0 = 160, K0_prime = 4.5, K0_double_prime = -0.03,
// K_infinity_prime = 2.75, n = 2, Z = 13, as the variant takes them.
inline double reference_parameter(std::string_view name) {
  if (name == "V0") return 10.0;
  if (name == "K0") return 160.0;
  if (name == "K0_prime") return 4.5;
  if (name == "K0_double_prime") return -0.03;
  if (name == "K_infinity_prime") return 2.75;
  if (name == "n") return 2.0;
  if (name == "Z") return 13.0;
  return kNaN;
}

inline RtEos reference_model(RtEosVariant variant) {
  std::array<double, 5> supplied{};
  const auto names = variant_info(variant).parameters;
  for (std::size_t i = 0; i < names.size(); ++i) supplied[i] = reference_parameter(names[i]);
  return RtEos::build(variant, std::span<const double>(supplied).first(names.size())).value();
}

// dK/dP at V0: K0_prime where the variant has one, else the fixed value of
// its order (4 for BM2, 2 for NaturalStrain2).
inline double reference_k0_prime(RtEosVariant variant) {
  if (variant == RtEosVariant::BM2) return 4.0;
  if (variant == RtEosVariant::NaturalStrain2) return 2.0;
  return 4.5;
}

}  // namespace quandorix::eos::test_models
