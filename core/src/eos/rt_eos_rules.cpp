#include "eos/rt_eos_rules.hpp"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>

namespace quandorix::eos {
namespace {

using enum ParameterCheck;

constexpr std::string_view kV0K0[] = {"V0", "K0"};
constexpr std::string_view kWithK0Prime[] = {"V0", "K0", "K0_prime"};
constexpr std::string_view kWithK0DoublePrime[] = {"V0", "K0", "K0_prime", "K0_double_prime"};
constexpr std::string_view kRydbergStacey[] = {"V0", "K0", "K0_prime", "K_infinity_prime"};
constexpr std::string_view kHolzapfel[] = {"V0", "K0", "K0_prime", "n", "Z"};

// One row per variant, in tag order.
constexpr std::array<RtEosRules, kRtEosVariantCount> kRules = {{
    {{"Baonza", kWithK0Prime}, {PositiveFinite, PositiveFinite, PositiveFinite},
     FinalStep::None, true},
    {{"BM2", kV0K0}, {PositiveFinite, PositiveFinite}, FinalStep::None, false},
    {{"BM3", kWithK0Prime}, {PositiveFinite, PositiveFinite, Finite}, FinalStep::None, true},
    {{"BM4", kWithK0DoublePrime}, {PositiveFinite, PositiveFinite, Finite, Finite},
     FinalStep::None, false},
    {{"Morse3", kWithK0Prime}, {PositiveFinite, PositiveFinite, Finite},
     FinalStep::Morse3Tolerance, true},
    {{"Murnaghan", kWithK0Prime}, {PositiveFinite, PositiveFinite, Finite}, FinalStep::None,
     true},
    {{"ModifiedTait", kWithK0DoublePrime}, {PositiveFinite, PositiveFinite, Finite, Finite},
     FinalStep::ModifiedTaitConstants, false},
    {{"NaturalStrain2", kV0K0}, {PositiveFinite, PositiveFinite}, FinalStep::None, false},
    {{"NaturalStrain3", kWithK0Prime}, {PositiveFinite, PositiveFinite, Finite},
     FinalStep::None, true},
    {{"NaturalStrain4", kWithK0DoublePrime}, {PositiveFinite, PositiveFinite, Finite, Finite},
     FinalStep::None, false},
    {{"RydbergStacey", kRydbergStacey}, {PositiveFinite, PositiveFinite, Finite, Finite},
     FinalStep::None, false},
    {{"SunMorse3", kWithK0Prime}, {PositiveFinite, PositiveFinite, Finite},
     FinalStep::SunMorse3Tolerance, true},
    {{"SunMorse4", kWithK0Prime}, {PositiveFinite, PositiveFinite, Finite},
     FinalStep::SunMorse4Tolerance, true},
    {{"Vinet", kWithK0Prime}, {PositiveFinite, PositiveFinite, Finite}, FinalStep::None, true},
    {{"Holzapfel", kHolzapfel},
     {PositiveFinite, PositiveFinite, Finite, PositiveFinite, PositiveFinite},
     FinalStep::HolzapfelConstants, false},
}};

// Every consumer of the slots relies on V0 first, K0 second and K0_prime
// third; a shift needs a K0_prime to shift; derived constants need room
// behind the supplied parameters.
constexpr bool rules_are_consistent() {
  for (const RtEosRules& rules : kRules) {
    const auto names = rules.info.parameters;
    if (names.size() < 2 || names.size() > kMaxSuppliedParameters) return false;
    if (names[0] != "V0" || names[1] != "K0") return false;
    if (names.size() > 2 && names[2] != "K0_prime") return false;
    if (rules.accepts_k0_prime_shift && names.size() < 3) return false;
    if (rules.final_step == FinalStep::ModifiedTaitConstants && names.size() != 4) return false;
    if (rules.final_step == FinalStep::HolzapfelConstants && names.size() != 5) return false;
  }
  return kRules[static_cast<std::size_t>(RtEosVariant::Holzapfel)].info.name == "Holzapfel" &&
         kRules[static_cast<std::size_t>(RtEosVariant::Baonza)].info.name == "Baonza";
}
static_assert(rules_are_consistent());

constexpr std::string_view kSingularModifiedTaitField = "K0_prime/K0_double_prime";
constexpr std::string_view kSingularModifiedTait = "produce a singular modified Tait EOS";

[[nodiscard]] bool passes(ParameterCheck check, double value) {
  return check == PositiveFinite ? is_positive_finite(value) : is_finite(value);
}

[[nodiscard]] std::string_view failure_message(ParameterCheck check) {
  return check == PositiveFinite ? kMustBePositiveAndFinite : kMustBeFinite;
}

// The exponential parameter a of a Morse-type model appears as a divisor
// (P carries K0/a), so it must stay clear of zero, not merely be non-zero.
[[nodiscard]] bool clear_of_zero(double a) { return !(std::fabs(a) <= kMorseTolerance); }

// a, b, c of V/V0 = 1 - a*(1 - (1 + b*P)^-c), from K0, K0_prime and
// K0_double_prime. Each denominator is tested against exactly zero.
[[nodiscard]] std::expected<void, EosError> modified_tait_constants(std::array<double, 7>& s) {
  const double k0 = s[1];
  const double kp = s[2];
  const double kpp = s[3];
  const EosError singular = EosError::invalid_parameter(kSingularModifiedTaitField,
                                                        kSingularModifiedTait);
  const double l = k0 * kpp;
  const double m = kp * kp + kp - l;
  if (m == 0.0) return std::unexpected(singular);
  const double o = 1.0 + kp;
  if (o == 0.0) return std::unexpected(singular);
  const double sum = l + o;
  if (sum == 0.0) return std::unexpected(singular);
  s[4] = o / sum;
  s[5] = kp / k0 - kpp / o;
  s[6] = sum / m;
  return {};
}

// c0 = -ln(3*K0/P_FG0) ties the AP2 form to the Fermi-gas limit; P_FG0 is the
// Fermi-gas pressure at V0 of n*Z electrons. A non-finite constant is kept:
// evaluations then report a non-finite result.
void holzapfel_constants(std::array<double, 7>& s) {
  const double v0 = s[0];
  const double k0 = s[1];
  const double kp = s[2];
  const double n = s[3];
  const double z = s[4];
  const double p_fg0 = 1003.6 * std::pow(n * z / (10.0 * v0), 1.6666666666666667);
  const double l = std::log(3.0 * k0 / p_fg0);
  s[5] = -l;
  s[6] = 1.5 * (kp - 3.0) + l;
}

}  // namespace

const RtEosRules& rt_eos_rules(RtEosVariant variant) {
  const auto index = static_cast<std::size_t>(variant);
  assert(index < kRtEosVariantCount);
  return kRules[index];
}

const RtEosVariantInfo& variant_info(RtEosVariant variant) { return rt_eos_rules(variant).info; }

EosResult<RtEos> RtEos::build(RtEosVariant variant, std::span<const double> supplied) {
  const RtEosRules& rules = rt_eos_rules(variant);
  const auto names = rules.info.parameters;
  assert(supplied.size() == names.size());

  RtEos eos{variant, {}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const ParameterCheck check = rules.checks[i];
    if (!passes(check, supplied[i])) {
      return std::unexpected(EosError::invalid_parameter(names[i], failure_message(check)));
    }
    eos.slots[i] = supplied[i];
  }

  const double kp = eos.slots[2];
  switch (rules.final_step) {
    case FinalStep::None:
      break;
    case FinalStep::Morse3Tolerance:
      if (!clear_of_zero(kp - 1.0)) {
        return std::unexpected(
            EosError::invalid_parameter("K0_prime", "Morse3 requires K0_prime != 1"));
      }
      break;
    case FinalStep::SunMorse3Tolerance:
    case FinalStep::SunMorse4Tolerance: {
      const double order = rules.final_step == FinalStep::SunMorse3Tolerance ? 3.0 : 4.0;
      if (!clear_of_zero((order * kp + 1.0) / 3.0)) {
        return std::unexpected(EosError::invalid_parameter(
            "K0_prime", "Sun-Morse requires (n*K0_prime+1)/3 != 0"));
      }
      break;
    }
    case FinalStep::ModifiedTaitConstants:
      if (auto ok = modified_tait_constants(eos.slots); !ok) return std::unexpected(ok.error());
      break;
    case FinalStep::HolzapfelConstants:
      holzapfel_constants(eos.slots);
      break;
  }
  return eos;
}

EosResult<RtEos> RtEos::new_morse3(double v0, double k0, double k0_prime) {
  const double supplied[] = {v0, k0, k0_prime};
  return build(RtEosVariant::Morse3, supplied);
}

EosResult<RtEos> RtEos::new_sun_morse3(double v0, double k0, double k0_prime) {
  const double supplied[] = {v0, k0, k0_prime};
  return build(RtEosVariant::SunMorse3, supplied);
}

EosResult<RtEos> RtEos::new_sun_morse4(double v0, double k0, double k0_prime) {
  const double supplied[] = {v0, k0, k0_prime};
  return build(RtEosVariant::SunMorse4, supplied);
}

EosResult<RtEos> RtEos::new_modified_tait(double v0, double k0, double k0_prime,
                                          double k0_double_prime) {
  const double supplied[] = {v0, k0, k0_prime, k0_double_prime};
  return build(RtEosVariant::ModifiedTait, supplied);
}

EosResult<RtEos> RtEos::new_holzapfel(double v0, double k0, double k0_prime, double n, double z) {
  const double supplied[] = {v0, k0, k0_prime, n, z};
  return build(RtEosVariant::Holzapfel, supplied);
}

}  // namespace quandorix::eos
