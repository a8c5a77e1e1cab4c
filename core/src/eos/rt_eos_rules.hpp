// The construction rules of the 15 isothermal models as one table: which
// parameters each variant takes, how each is checked, the variant's final
// test or derived constants, and whether its K0_prime may be shifted.
// RtEos::build, the rebuilds and the fit parameter mapping all read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "eos/rt_eos.hpp"

namespace quandorix::eos {

// The most parameters any variant is given (Holzapfel: V0, K0, K0_prime, n, Z).
inline constexpr std::size_t kMaxSuppliedParameters = 5;

// Relative tolerance of the "!=" conditions of the Morse family: 2^-52.
inline constexpr double kMorseTolerance = 0x1p-52;

enum class ParameterCheck : std::uint8_t {
  PositiveFinite,  // "must be positive and finite"
  Finite,          // "must be finite"
};

// What runs after every parameter has passed its own check.
enum class FinalStep : std::uint8_t {
  None,
  Morse3Tolerance,          // |K0_prime - 1| > 2^-52
  SunMorse3Tolerance,       // |(3*K0_prime + 1)/3| > 2^-52
  SunMorse4Tolerance,       // |(4*K0_prime + 1)/3| > 2^-52
  ModifiedTaitConstants,    // singularity tests, then a, b, c into slots 5-7
  HolzapfelConstants,       // c0, c2 into slots 6-7
};

struct RtEosRules {
  RtEosVariantInfo info;
  // checks[i] applies to info.parameters[i]; entries past the count are unused.
  std::array<ParameterCheck, kMaxSuppliedParameters> checks;
  FinalStep final_step;
  // Whether with_k0_prime_shift may replace K0_prime; the others refuse any
  // non-zero shift.
  bool accepts_k0_prime_shift;
};

const RtEosRules& rt_eos_rules(RtEosVariant variant);

}  // namespace quandorix::eos
