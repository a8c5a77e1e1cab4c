// The Mie-Gruneisen-Debye and Mie-Gruneisen-Einstein models: one record
// layout, a Gruneisen parameter gamma(V) = gamma0*(V/V0)^q, a characteristic
// temperature theta(V), and a Debye energy scaled by Cvmax or an Einstein
// energy of 3n oscillators. Everything but the energy and entropy is shared.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/reference_isotherm.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

// How theta depends on V (x = V/V0).
enum class DebyeTemperatureLaw : std::uint8_t {
  // theta0*exp(-(gamma0/q)*(x^q - 1)), the integral of gamma/V; theta0*x^-gamma0 for q = 0.
  IntegratedGruneisen,
  // theta0*x^(-gamma0*x^q).
  VariableExponent,
};

// What the thermal pressure is measured from.
enum class ThermalPressureReference : std::uint8_t {
  ReferenceTemperature,  // gamma*(E(V, T) - E(V, Tr))/V
  ReferenceIsentrope,    // gamma*(E(V, T) - E(V, Tr*theta(V)/theta0))/V
  AbsoluteZero,          // gamma*E(V, T)/V
};

enum class MieGruneisenOscillator : std::uint8_t { Debye, Einstein };

template <MieGruneisenOscillator Oscillator>
struct MieGruneisenModel;

// The thermal pressure along one isochore: what depends on V alone (theta,
// the energy at the reference temperature, gamma) is computed once, and each
// failure among them is kept and reported where the thermal pressure at
// (V, T) reports it, so every temperature gives the same double or failure
// as thermal_pressure(V, T) at half its Debye-function cost.
template <MieGruneisenOscillator Oscillator>
struct MieGruneisenIsochore {
  const MieGruneisenModel<Oscillator>* model;
  double volume;
  EosResult<double> theta;
  // E(V, Tr) or E(V, T_ref); not used when measured from absolute zero.
  EosResult<double> reference_energy;
  // Tested where it multiplies the energy difference.
  double gamma;

  [[nodiscard]] EosResult<double> operator()(double temperature) const;
};

// The record of both models. MieGruneisenEinstein always holds
// IntegratedGruneisen, ReferenceTemperature and Cvmax = (3n)R, which its
// functions do not read. Quantity functions take V (and T) and test V, then T,
// then each intermediate as it arises, unless their comment says otherwise.
template <MieGruneisenOscillator Oscillator>
struct MieGruneisenModel : ReferenceIsotherm {
  double theta0;
  double gamma0;
  double q;
  double n;
  double Cvmax;
  DebyeTemperatureLaw debye_temperature_law;
  ThermalPressureReference thermal_pressure_reference;

  // Tr and theta0 positive and finite, gamma0 and q finite, n positive and
  // finite, then a given Cvmax positive and finite; without one,
  // Cvmax = (3n)R.
  [[nodiscard]] static EosResult<MieGruneisenModel> create(
      const eos::RtEos& rt_eos, double Tr, double theta0, double gamma0, double q, double n,
      DebyeTemperatureLaw debye_temperature_law,
      ThermalPressureReference thermal_pressure_reference, std::optional<double> Cvmax)
    requires(Oscillator == MieGruneisenOscillator::Debye);
  [[nodiscard]] static EosResult<MieGruneisenModel> create(const eos::RtEos& rt_eos, double Tr,
                                                           double theta0, double gamma0,
                                                           double q, double n)
    requires(Oscillator == MieGruneisenOscillator::Einstein);

  // gamma(V) = exp(q*ln x)*gamma0 and theta(V); both test V only.
  [[nodiscard]] EosResult<double> gruneisen_parameter(double volume) const;
  [[nodiscard]] EosResult<double> characteristic_temperature(double volume) const;

  [[nodiscard]] EosResult<double> thermal_energy(double volume, double temperature) const;
  [[nodiscard]] EosResult<double> thermal_entropy(double volume, double temperature) const;
  // F = E - T*S.
  [[nodiscard]] EosResult<double> thermal_helmholtz_free_energy(double volume,
                                                                double temperature) const;
  // H = E + V*P_vib (as an energy).
  [[nodiscard]] EosResult<double> thermal_enthalpy(double volume, double temperature) const;
  // G = F + V*P_vib (as an energy).
  [[nodiscard]] EosResult<double> thermal_gibbs_free_energy(double volume,
                                                            double temperature) const;
  // gamma*E/V from absolute zero; tests V, then a finite gamma, then T.
  [[nodiscard]] EosResult<double> vibrational_pressure(double volume, double temperature) const;
  // By thermal_pressure_reference.
  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;
  // P_th(V, T) - P_th(V, Tr): the thermal pressure itself when measured from Tr.
  [[nodiscard]] EosResult<double> thermal_pressure_increment(double volume,
                                                             double temperature) const;

  // The thermal pressure at V as a closure of temperature; the temperature
  // inversion evaluates it at every trial temperature.
  [[nodiscard]] EosResult<MieGruneisenIsochore<Oscillator>> isochore(double volume) const;

  [[nodiscard]] bool increment_is_thermal_pressure() const {
    return thermal_pressure_reference == ThermalPressureReference::ReferenceTemperature;
  }

  friend bool operator==(const MieGruneisenModel&, const MieGruneisenModel&) = default;
};

using MieGruneisenDebye = MieGruneisenModel<MieGruneisenOscillator::Debye>;
using MieGruneisenEinstein = MieGruneisenModel<MieGruneisenOscillator::Einstein>;

static_assert(std::is_trivially_copyable_v<MieGruneisenDebye>);
static_assert(std::is_trivially_copyable_v<MieGruneisenEinstein>);

extern template struct MieGruneisenIsochore<MieGruneisenOscillator::Debye>;
extern template struct MieGruneisenIsochore<MieGruneisenOscillator::Einstein>;
extern template struct MieGruneisenModel<MieGruneisenOscillator::Debye>;
extern template struct MieGruneisenModel<MieGruneisenOscillator::Einstein>;

}  // namespace quandorix::thermal
