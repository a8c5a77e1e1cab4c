// The asymptotic power-law Mie-Gruneisen-Debye model: a Debye solid whose
// Gruneisen parameter gamma(V) = gamma0*(1 + a*(x^b - 1)), x = V/V0, is gamma0
// at V0 and, for b > 0, tends to gamma0*(1 - a) under strong compression. Its
// Debye temperature is gamma/V integrated in closed form, its heat-capacity
// scale is fixed at (3n)R and its thermal pressure is measured from Tr.
//
// Every function of (V, T) tests T before V, except the vibrational pressure
// (V, then a finite gamma, then T); theta and gamma test V only.
#pragma once

#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/reference_isotherm.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

struct AsymptoticPowerLawMieGruneisenDebye;

// The thermal pressure along one isochore: theta, E(V, Tr) and gamma, which
// depend on V alone, are computed once, and a failure among them is kept and
// reported where the thermal pressure at (V, T) reports it. Every temperature
// gives the double or failure of thermal_pressure(V, T) at half its
// Debye-function cost; the temperature inversion evaluates this.
struct AsymptoticPowerLawIsochore {
  const AsymptoticPowerLawMieGruneisenDebye* model;
  double volume;
  EosResult<double> theta;
  EosResult<double> reference_energy;
  double gamma;  // tested where it multiplies the energy difference

  [[nodiscard]] EosResult<double> operator()(double temperature) const;
};

struct AsymptoticPowerLawMieGruneisenDebye : ReferenceIsotherm {
  double theta0;
  double gamma0;
  double a;  // weight of the power-law part, in [0, 1]
  double b;  // exponent of the power law
  double n;

  // a finite, then 0 <= a <= 1, then Tr and theta0 positive and finite,
  // gamma0 and b finite, n positive and finite.
  [[nodiscard]] static EosResult<AsymptoticPowerLawMieGruneisenDebye> create(
      const eos::RtEos& rt_eos, double Tr, double theta0, double gamma0, double a, double b,
      double n);

  // ((x^b - 1)*a + 1)*gamma0.
  [[nodiscard]] EosResult<double> gruneisen_parameter(double volume) const;
  // theta0*exp(-gamma0*L), L = a*(x^b - 1)/b + (1 - a)*ln x (L = ln x for b = 0).
  [[nodiscard]] EosResult<double> characteristic_temperature(double volume) const;

  // E = T*(3n)R*D3(theta/T).
  [[nodiscard]] EosResult<double> thermal_energy(double volume, double temperature) const;
  // S = nR*(4*D3(u) - 3*ln(1 - e^-u)).
  [[nodiscard]] EosResult<double> thermal_entropy(double volume, double temperature) const;
  // F = E - T*S.
  [[nodiscard]] EosResult<double> thermal_helmholtz_free_energy(double volume,
                                                                double temperature) const;
  // H = E + V*P_vib (as an energy).
  [[nodiscard]] EosResult<double> thermal_enthalpy(double volume, double temperature) const;
  // G = F + V*P_vib (as an energy).
  [[nodiscard]] EosResult<double> thermal_gibbs_free_energy(double volume,
                                                            double temperature) const;
  // gamma*E/V from absolute zero.
  [[nodiscard]] EosResult<double> vibrational_pressure(double volume, double temperature) const;
  // gamma*(E(V, T) - E(V, Tr))/V: zero at Tr, so also the increment. Tests
  // T, V, then theta, E(V, T), Tr, E(V, Tr) and gamma as they arise.
  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;
  // Tests V.
  [[nodiscard]] EosResult<AsymptoticPowerLawIsochore> isochore(double volume) const;

  friend bool operator==(const AsymptoticPowerLawMieGruneisenDebye&,
                         const AsymptoticPowerLawMieGruneisenDebye&) = default;
};

static_assert(std::is_trivially_copyable_v<AsymptoticPowerLawMieGruneisenDebye>);

}  // namespace quandorix::thermal
