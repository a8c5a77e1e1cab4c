// An isothermal (reference-temperature) equation of state: one of 15 models
// and its parameters, with the constants two of them derive at construction.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "eos/eos_error.hpp"

namespace quandorix::eos {

// Tag order is fixed: it is the stored tag and the order of every table.
enum class RtEosVariant : std::uint64_t {
  Baonza,
  BM2,
  BM3,
  BM4,
  Morse3,
  Murnaghan,
  ModifiedTait,
  NaturalStrain2,
  NaturalStrain3,
  NaturalStrain4,
  RydbergStacey,
  SunMorse3,
  SunMorse4,
  Vinet,
  Holzapfel,
};

inline constexpr std::size_t kRtEosVariantCount = 15;

// What a variant takes from its caller: the names of its supplied parameters,
// in slot order ("V0", "K0", "K0_prime", ...). Derived slots (a, b, c of
// ModifiedTait, c0, c2 of Holzapfel) are not listed.
struct RtEosVariantInfo {
  std::string_view name;
  std::span<const std::string_view> parameters;
};

const RtEosVariantInfo& variant_info(RtEosVariant variant);

// The seven double slots of a value, as the formulas take them.
using RtEosSlots = std::array<double, 7>;

struct RtEos {
  RtEosVariant variant;
  // Slot 1 (index 0) is V0, slot 2 K0, slot 3 K0_prime where the model has
  // one; slots a variant does not use are zero and never read.
  std::array<double, 7> slots;

  // Table-driven construction: checks the supplied parameters (V0, K0, then
  // the variant's own in slot order) and computes derived constants. The
  // span holds exactly variant_info(variant).parameters.size() values.
  [[nodiscard]] static EosResult<RtEos> build(RtEosVariant variant,
                                              std::span<const double> supplied);

  [[nodiscard]] static EosResult<RtEos> new_morse3(double v0, double k0, double k0_prime);
  [[nodiscard]] static EosResult<RtEos> new_sun_morse3(double v0, double k0, double k0_prime);
  [[nodiscard]] static EosResult<RtEos> new_sun_morse4(double v0, double k0, double k0_prime);
  [[nodiscard]] static EosResult<RtEos> new_modified_tait(double v0, double k0, double k0_prime,
                                                          double k0_double_prime);
  [[nodiscard]] static EosResult<RtEos> new_holzapfel(double v0, double k0, double k0_prime,
                                                      double n, double z);

  // P(V) and K(V) = -V dP/dV.
  [[nodiscard]] EosResult<double> pressure(double volume) const;
  [[nodiscard]] EosResult<double> bulk_modulus(double volume) const;

  // dK/dP by a central difference in volume with step relative_step*V.
  [[nodiscard]] EosResult<double> bulk_modulus_derivative(double volume,
                                                          double relative_step) const;

  // The same variant with V0 and K0 replaced, or with K0_prime shifted by
  // delta; both pass the variant's construction rules again.
  [[nodiscard]] EosResult<RtEos> with_v0_k0(double v0, double k0) const;
  [[nodiscard]] EosResult<RtEos> with_k0_prime_shift(double delta) const;

  std::string_view model_name() const { return variant_info(variant).name; }
  double reference_volume() const { return slots[0]; }

  // The supplied parameters of this value, in slot order (what build takes).
  std::span<const double> supplied_parameters() const {
    return std::span<const double>(slots).first(variant_info(variant).parameters.size());
  }

  friend bool operator==(const RtEos&, const RtEos&) = default;
};

static_assert(std::is_trivially_copyable_v<RtEos>);
static_assert(sizeof(RtEos) == 64, "a 64-bit tag followed by seven doubles");

// The modified Tait pressure from the seven ModifiedTait slots
// (V0, K0, K0_prime, K0_double_prime, a, b, c); the thermal modified Tait
// model evaluates its cold pressure with it.
[[nodiscard]] EosResult<double> modified_tait_pressure(const std::array<double, 7>& slots,
                                                       double volume);

// dK/dP of the Holzapfel model by a multiplicative central difference:
// volumes (1 + eps)*V and (1 - eps)*V. Takes the seven Holzapfel slots
// (V0, K0, K0_prime, n, Z, c0, c2).
[[nodiscard]] EosResult<double> holzapfel_bulk_modulus_derivative(
    const std::array<double, 7>& slots, double volume, double eps);

// The closed-form dK/dP of the Holzapfel AP2 model from caller-supplied
// constants; kt is the bulk modulus at the volume as the caller knows it.
[[nodiscard]] EosResult<double> holzapfel_analytical_bulk_modulus_derivative(
    double v0, double volume, double kt, double k0, double c0, double c2);

}  // namespace quandorix::eos
