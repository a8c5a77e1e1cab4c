#include "thermal/mie_gruneisen.hpp"

#include <cmath>

#include "thermal/debye_function.hpp"
#include "thermal/oscillator_energies.hpp"
#include "thermal/thermal_constants.hpp"
#include "thermal/weighted_term.hpp"

namespace quandorix::thermal {
namespace {

using Oscillator = MieGruneisenOscillator;

template <Oscillator O>
double log_volume_ratio(const MieGruneisenModel<O>& m, double volume) {
  return std::log(volume / m.rt_eos.reference_volume());
}

// gamma0*x^q; the caller tests it where it is used. A q or gamma0 of exactly
// 0 gives gamma0 at every volume: ln x is infinite once V/V0 leaves the
// double range, and exp(0*ln x) or 0*x^q would be 0*inf there.
template <Oscillator O>
double gamma_at(const MieGruneisenModel<O>& m, double ln_x) {
  if (m.q == 0.0 || m.gamma0 == 0.0) return m.gamma0;
  return std::exp(m.q * ln_x) * m.gamma0;
}

// The exponent -g*ln x of theta0*x^(-g): exactly 0 when g is, so that theta
// stays theta0 where ln x is infinite.
double power_exponent(double g, double ln_x) { return weighted_term(g, -g * ln_x); }

template <Oscillator O>
EosResult<double> theta_at(const MieGruneisenModel<O>& m, double ln_x) {
  double exponent;
  if (m.debye_temperature_law == DebyeTemperatureLaw::IntegratedGruneisen) {
    // expm1 keeps (x^q - 1)/q accurate for small q*ln x; q = 0 is the limit.
    exponent = m.q == 0.0 || m.gamma0 == 0.0 ? power_exponent(m.gamma0, ln_x)
                                               : std::expm1(m.q * ln_x) * -m.gamma0 / m.q;
  } else {
    const double g = gamma_at(m, ln_x);
    if (auto ok = require_finite_value(g); !ok) return std::unexpected(ok.error());
    exponent = power_exponent(g, ln_x);
  }
  return eos::finite_result(m.theta0 * std::exp(exponent));
}

// E at a temperature already tested.
template <Oscillator O>
EosResult<double> energy_at(const MieGruneisenModel<O>& m, double theta, double temperature) {
  if constexpr (O == Oscillator::Debye) {
    const EosResult<double> d3 = debye_function_d3(theta / temperature);
    if (!d3) return d3;
    return eos::finite_result(temperature * m.Cvmax * *d3);
  } else {
    return einstein_thermal_energy(theta, m.n, temperature);
  }
}

// S at a temperature already tested; ln(1 - e^-u) as log(-expm1(-u)).
template <Oscillator O>
EosResult<double> entropy_at(const MieGruneisenModel<O>& m, double theta, double temperature) {
  const double u = theta / temperature;
  const double log_one_minus = std::log(-std::expm1(-u));
  if constexpr (O == Oscillator::Debye) {
    const EosResult<double> d3 = debye_function_d3(u);
    if (!d3) return d3;
    return eos::finite_result(m.Cvmax / 3.0 * (4.0 * *d3 - 3.0 * log_one_minus));
  } else {
    return eos::finite_result((std::exp(-u) / -std::expm1(-u) * u - log_one_minus) *
                              (m.n * 3.0 * kGasConstant));
  }
}

// V and T tested in that order, then theta(V).
template <Oscillator O>
EosResult<double> checked_theta(const MieGruneisenModel<O>& m, double volume, double temperature) {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  return theta_at(m, log_volume_ratio(m, volume));
}

// gamma*E/V as a pressure.
double vibrational_pressure_of(double gamma, double energy, double volume) {
  return gamma * energy / volume / kEnergyPerPressureVolume;
}

// F = E - T*S from E already computed at the same theta and T.
template <Oscillator O>
EosResult<double> helmholtz_at(const MieGruneisenModel<O>& m, double theta, double temperature,
                               double energy) {
  const EosResult<double> entropy = entropy_at(m, theta, temperature);
  if (!entropy) return entropy;
  return eos::finite_result(energy - temperature * *entropy);
}

// base + V*P_vib as an energy, P_vib = gamma*E/V from the energy E at V:
// the enthalpy (base E) and the Gibbs free energy (base F).
template <Oscillator O>
EosResult<double> plus_vibrational_work(const MieGruneisenModel<O>& m, double volume,
                                        double energy, double base) {
  const double gamma = gamma_at(m, log_volume_ratio(m, volume));
  if (auto ok = require_finite_value(gamma); !ok) return std::unexpected(ok.error());
  const EosResult<double> p_vib = eos::finite_result(vibrational_pressure_of(gamma, energy, volume));
  if (!p_vib) return p_vib;
  return eos::finite_result(base + volume * *p_vib * kEnergyPerPressureVolume);
}

template <Oscillator O>
EosResult<MieGruneisenModel<O>> checked_record(const eos::RtEos& rt_eos, double Tr, double theta0,
                                               double gamma0, double q, double n,
                                               DebyeTemperatureLaw law,
                                               ThermalPressureReference reference,
                                               std::optional<double> Cvmax) {
  if (auto ok = require_positive_parameter("Tr", Tr); !ok) return std::unexpected(ok.error());
  if (auto ok = require_positive_parameter("theta0", theta0); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = require_finite_parameter("gamma0", gamma0); !ok) return std::unexpected(ok.error());
  if (auto ok = require_finite_parameter("q", q); !ok) return std::unexpected(ok.error());
  if (auto ok = require_positive_parameter("n", n); !ok) return std::unexpected(ok.error());
  if (Cvmax) {
    if (auto ok = require_positive_parameter("Cvmax", *Cvmax); !ok) {
      return std::unexpected(ok.error());
    }
  }
  const double cvmax = Cvmax ? *Cvmax : 3.0 * n * kGasConstant;
  return MieGruneisenModel<O>{{rt_eos, Tr}, theta0, gamma0, q, n, cvmax, law, reference};
}

}  // namespace

template <Oscillator O>
EosResult<MieGruneisenModel<O>> MieGruneisenModel<O>::create(
    const eos::RtEos& rt_eos, double Tr, double theta0, double gamma0, double q, double n,
    DebyeTemperatureLaw debye_temperature_law,
    ThermalPressureReference thermal_pressure_reference, std::optional<double> Cvmax)
  requires(O == Oscillator::Debye)
{
  return checked_record<O>(rt_eos, Tr, theta0, gamma0, q, n, debye_temperature_law,
                           thermal_pressure_reference, Cvmax);
}

template <Oscillator O>
EosResult<MieGruneisenModel<O>> MieGruneisenModel<O>::create(const eos::RtEos& rt_eos, double Tr,
                                                             double theta0, double gamma0,
                                                             double q, double n)
  requires(O == Oscillator::Einstein)
{
  return checked_record<O>(rt_eos, Tr, theta0, gamma0, q, n,
                           DebyeTemperatureLaw::IntegratedGruneisen,
                           ThermalPressureReference::ReferenceTemperature, std::nullopt);
}

template <Oscillator O>
EosResult<double> MieGruneisenModel<O>::gruneisen_parameter(double volume) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  return eos::finite_result(gamma_at(*this, log_volume_ratio(*this, volume)));
}

template <Oscillator O>
EosResult<double> MieGruneisenModel<O>::characteristic_temperature(double volume) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  return theta_at(*this, log_volume_ratio(*this, volume));
}

template <Oscillator O>
EosResult<double> MieGruneisenModel<O>::thermal_energy(double volume, double temperature) const {
  const EosResult<double> theta = checked_theta(*this, volume, temperature);
  if (!theta) return theta;
  return energy_at(*this, *theta, temperature);
}

template <Oscillator O>
EosResult<double> MieGruneisenModel<O>::thermal_entropy(double volume, double temperature) const {
  const EosResult<double> theta = checked_theta(*this, volume, temperature);
  if (!theta) return theta;
  return entropy_at(*this, *theta, temperature);
}

template <Oscillator O>
EosResult<double> MieGruneisenModel<O>::thermal_helmholtz_free_energy(double volume,
                                                                      double temperature) const {
  const EosResult<double> theta = checked_theta(*this, volume, temperature);
  if (!theta) return theta;
  const EosResult<double> energy = energy_at(*this, *theta, temperature);
  if (!energy) return energy;
  return helmholtz_at(*this, *theta, temperature, *energy);
}

template <Oscillator O>
EosResult<double> MieGruneisenModel<O>::vibrational_pressure(double volume,
                                                             double temperature) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  const double ln_x = log_volume_ratio(*this, volume);
  const double gamma = gamma_at(*this, ln_x);
  if (auto ok = require_finite_value(gamma); !ok) return std::unexpected(ok.error());
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  const EosResult<double> theta = theta_at(*this, ln_x);
  if (!theta) return theta;
  const EosResult<double> energy = energy_at(*this, *theta, temperature);
  if (!energy) return energy;
  return eos::finite_result(vibrational_pressure_of(gamma, *energy, volume));
}

template <Oscillator O>
EosResult<double> MieGruneisenModel<O>::thermal_enthalpy(double volume, double temperature) const {
  const EosResult<double> theta = checked_theta(*this, volume, temperature);
  if (!theta) return theta;
  const EosResult<double> energy = energy_at(*this, *theta, temperature);
  if (!energy) return energy;
  return plus_vibrational_work(*this, volume, *energy, *energy);
}

template <Oscillator O>
EosResult<double> MieGruneisenModel<O>::thermal_gibbs_free_energy(double volume,
                                                                  double temperature) const {
  const EosResult<double> theta = checked_theta(*this, volume, temperature);
  if (!theta) return theta;
  const EosResult<double> energy = energy_at(*this, *theta, temperature);
  if (!energy) return energy;
  const EosResult<double> helmholtz = helmholtz_at(*this, *theta, temperature, *energy);
  if (!helmholtz) return helmholtz;
  return plus_vibrational_work(*this, volume, *energy, *helmholtz);
}

template <Oscillator O>
EosResult<double> MieGruneisenIsochore<O>::operator()(double temperature) const {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  if (!theta) return theta;
  const EosResult<double> energy = energy_at(*model, *theta, temperature);
  if (!energy) return energy;
  double delta_energy = *energy;
  if (model->thermal_pressure_reference != ThermalPressureReference::AbsoluteZero) {
    if (!reference_energy) return reference_energy;
    delta_energy = *energy - *reference_energy;
  }
  if (auto ok = require_finite_value(gamma); !ok) return std::unexpected(ok.error());
  return eos::finite_result(delta_energy * gamma / volume / kEnergyPerPressureVolume);
}

template <Oscillator O>
EosResult<MieGruneisenIsochore<O>> MieGruneisenModel<O>::isochore(double volume) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  const double ln_x = log_volume_ratio(*this, volume);
  MieGruneisenIsochore<O> isochore{this, volume, theta_at(*this, ln_x), 0.0, gamma_at(*this, ln_x)};
  if (isochore.theta && thermal_pressure_reference != ThermalPressureReference::AbsoluteZero) {
    // On the reference isentrope T_ref/Tr = theta(V)/theta0. The ratio is
    // formed first: at V0 it is exactly 1, so T_ref is Tr to the last bit and
    // P_th(V0, Tr) vanishes, which (Tr*theta)/theta0 misses for about one Tr
    // in sixteen.
    const double reference =
        thermal_pressure_reference == ThermalPressureReference::ReferenceTemperature
            ? Tr
            : Tr * (*isochore.theta / theta0);
    if (auto ok = check_temperature(reference); !ok) {
      isochore.reference_energy = std::unexpected(ok.error());
    } else {
      isochore.reference_energy = energy_at(*this, *isochore.theta, reference);
    }
  }
  return isochore;
}

template <Oscillator O>
EosResult<double> MieGruneisenModel<O>::thermal_pressure(double volume, double temperature) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  return (*isochore(volume))(temperature);
}

template <Oscillator O>
EosResult<double> MieGruneisenModel<O>::thermal_pressure_increment(double volume,
                                                                   double temperature) const {
  if (increment_is_thermal_pressure()) return thermal_pressure(volume, temperature);
  const EosResult<double> at_temperature = thermal_pressure(volume, temperature);
  if (!at_temperature) return at_temperature;
  const EosResult<double> at_reference = thermal_pressure(volume, Tr);
  if (!at_reference) return at_reference;
  return eos::finite_result(*at_temperature - *at_reference);
}

template struct MieGruneisenIsochore<MieGruneisenOscillator::Debye>;
template struct MieGruneisenIsochore<MieGruneisenOscillator::Einstein>;
template struct MieGruneisenModel<MieGruneisenOscillator::Debye>;
template struct MieGruneisenModel<MieGruneisenOscillator::Einstein>;

}  // namespace quandorix::thermal
