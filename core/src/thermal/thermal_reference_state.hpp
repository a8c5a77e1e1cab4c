// The thermal reference-state model: no vibrational model at all. At every
// temperature the reference isotherm is rebuilt with a reference volume
// V0(T) = phi(T)*V0, a bulk modulus K0(T) and K0_prime shifted by
// kprime_log_coefficient*(T - Tr)*ln(T/Tr); the thermal pressure is that
// isotherm's pressure less the stored isotherm's at the same volume, and K_T
// is the rebuilt isotherm's analytic bulk modulus. Nothing is cached: every
// evaluation at a temperature rebuilds (and re-validates) the isotherm.
#pragma once

#include <cstdint>
#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/reference_isotherm.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

// How the expansivity depends on T (dT = T - Tr): alpha0, alpha0 + alpha1*T,
// or alpha0 + alpha1*dT.
enum class ThermalExpansionLaw : std::uint8_t { Constant, LinearTemperature, LinearReferenceTemperature };

// How phi = V0(T)/V0 is formed: exp of the integrated expansivity, 1 + alpha0*dT,
// or Berman's 1 + alpha0*dT + alpha1/2*dT^2.
enum class ReferenceVolumeLaw : std::uint8_t { IntegratedExpansivity, LinearTemperature, Berman };

// How K0(T) is formed: K0 + dK_dT*dT, or the reciprocal of a cubic
// compressibility 1/K0 + beta1*dT + beta2*(T^2 - Tr^2) + beta3*(T^3 - Tr^3).
struct BulkModulusLaw {
  enum class Kind : std::uint8_t { LinearTemperature, ReciprocalCubic };
  Kind kind = Kind::LinearTemperature;
  // Read only by ReciprocalCubic; zero under LinearTemperature.
  double beta1 = 0.0;
  double beta2 = 0.0;
  double beta3 = 0.0;

  friend bool operator==(const BulkModulusLaw&, const BulkModulusLaw&) = default;
};

struct ThermalReferenceStateEOS;

// The thermal pressure along one isochore: the stored isotherm's pressure at
// V is computed once (its failure kept and reported after the rebuilt
// isotherm's, where the thermal pressure reports it); every trial
// temperature still rebuilds the isotherm.
struct ThermalReferenceStateIsochore {
  const ThermalReferenceStateEOS* model;
  double volume;
  EosResult<double> reference_pressure;

  [[nodiscard]] EosResult<double> operator()(double temperature) const;
};

// Its cold pressure is the stored isotherm's, and every volume search starts
// from the stored V0, not from V0(T).
struct ThermalReferenceStateEOS : ReferenceIsotherm {
  double alpha0;
  double dK_dT;
  double alpha1;
  ThermalExpansionLaw thermal_expansion_law;
  ReferenceVolumeLaw reference_volume_law;
  BulkModulusLaw bulk_modulus_law;
  double kprime_log_coefficient;

  // Tr positive and finite; alpha0, dK_dT, alpha1 finite; alpha1 zero under
  // constant expansion; a linear-temperature volume only with constant
  // expansion, a Berman volume only with linear-temperature expansion. The
  // record has the linear bulk-modulus law and no K0_prime shift.
  [[nodiscard]] static EosResult<ThermalReferenceStateEOS> create(
      const eos::RtEos& rt_eos, double Tr, double alpha0, double dK_dT, double alpha1,
      ThermalExpansionLaw thermal_expansion_law, ReferenceVolumeLaw reference_volume_law);

  // This record with the bulk-modulus law and the K0_prime coefficient: the
  // betas of a cubic law finite, dK_dT exactly zero with it, the coefficient
  // finite, and the isotherm able to take a shift of the coefficient's size
  // (the shifted isotherm is only a probe; rt_eos stays unshifted).
  [[nodiscard]] EosResult<ThermalReferenceStateEOS> with_bulk_modulus_law(
      BulkModulusLaw law, double coefficient) const;

  // The isotherm rebuilt at T; tests T, then V0(T), then K0(T).
  [[nodiscard]] EosResult<eos::RtEos> isotherm_at(double temperature) const;

  // P_T(V) - P_r(V); tests V first.
  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;
  // Tests V.
  [[nodiscard]] EosResult<ThermalReferenceStateIsochore> isochore(double volume) const;
  // The rebuilt isotherm's own K(V); tests T (through the rebuild) before V.
  // It replaces the central difference in the expansivity and in 1/K_T.
  [[nodiscard]] EosResult<double> bulk_modulus(double volume, double temperature) const;

  friend bool operator==(const ThermalReferenceStateEOS&,
                         const ThermalReferenceStateEOS&) = default;
};

static_assert(std::is_trivially_copyable_v<ThermalReferenceStateEOS>);

}  // namespace quandorix::thermal
