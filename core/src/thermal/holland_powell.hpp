// Two models share one thermal pressure: a single Einstein oscillator whose
// thermal energy, measured from Tr, is scaled by the constant alpha0*K0/Cv_E(Tr),
//   P_th(T) = alpha0*K0/Cv_E(Tr) * (E_E(T) - E_E(Tr)),
// so that dP_th/dT = alpha0*K0 at Tr and P_th does not depend on V. The
// coefficient carries the unit of K0, so P_th is not divided by the energy
// factor. HollandPowellThermalPressure adds it to any isotherm;
// ThermalModifiedTait holds the seven ModifiedTait parameters in place of an
// isotherm and takes its cold pressure from the modified Tait pressure.
//
// Both have their own Cv (the Einstein heat capacity), so Cp and K_S come from
// the generic layer; neither has an energy or a characteristic temperature.
// Evaluations test V, then T, although V enters only the Gruneisen parameter.
#pragma once

#include <array>
#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/reference_isotherm.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

// 3nR*u^2*e^-u/(1 - e^-u)^2, u = theta/T, as 3nR*u*u*e/((1 - e)*(1 - e))
// with e = exp(-u) and 1 - e by plain subtraction. Not tested: the callers
// test T and the result.
[[nodiscard]] double einstein_heat_capacity(double theta, double n, double temperature);

struct HollandPowellThermalPressure : ReferenceIsotherm {
  double theta;
  double alpha0;
  double n;
  double reference_heat_capacity;       // einstein_heat_capacity(theta, n, Tr)
  double thermal_pressure_coefficient;  // K0*alpha0/reference_heat_capacity

  // Tr and theta positive and finite, alpha0 finite, n positive and finite;
  // then NonFiniteResult for a derived field that is not finite. K0 is the
  // isotherm's second parameter.
  [[nodiscard]] static EosResult<HollandPowellThermalPressure> create(const eos::RtEos& rt_eos,
                                                                      double Tr, double theta,
                                                                      double alpha0, double n);

  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;
  // The Einstein Cv at T.
  [[nodiscard]] EosResult<double> heat_capacity_v(double volume, double temperature) const;
  // coefficient*V as a dimensionless number: linear in V, no temperature.
  [[nodiscard]] EosResult<double> gruneisen_parameter(double volume) const;

  friend bool operator==(const HollandPowellThermalPressure&,
                         const HollandPowellThermalPressure&) = default;
};

struct ThermalModifiedTait {
  // V0, K0, K0_prime, K0_double_prime, a, b, c as a ModifiedTait RtEos holds them.
  std::array<double, 7> modified_tait;
  double Tr;
  double theta;
  double alpha0;
  double n;
  double reference_heat_capacity;
  double thermal_pressure_coefficient;

  // The Holland-Powell checks and derived fields, K0 the Tait K0. The slots
  // come from a validated ModifiedTait isotherm; the caller makes sure of that.
  [[nodiscard]] static EosResult<ThermalModifiedTait> create(
      const std::array<double, 7>& modified_tait, double Tr, double theta, double alpha0,
      double n);

  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;
  [[nodiscard]] EosResult<double> heat_capacity_v(double volume, double temperature) const;
  [[nodiscard]] EosResult<double> gruneisen_parameter(double volume) const;

  // Outside the Tait domain this fails, so every pressure-based quantity
  // does, while the thermal pressure alone still succeeds.
  [[nodiscard]] EosResult<double> cold_pressure(double volume) const {
    return eos::modified_tait_pressure(modified_tait, volume);
  }
  [[nodiscard]] double reference_volume() const { return modified_tait[0]; }
  [[nodiscard]] double reference_temperature() const { return Tr; }

  friend bool operator==(const ThermalModifiedTait&, const ThermalModifiedTait&) = default;
};

static_assert(std::is_trivially_copyable_v<HollandPowellThermalPressure>);
static_assert(std::is_trivially_copyable_v<ThermalModifiedTait>);

}  // namespace quandorix::thermal
