#include "thermal/holland_powell.hpp"

#include <cmath>

#include "thermal/oscillator_energies.hpp"
#include "thermal/thermal_constants.hpp"

namespace quandorix::thermal {

double einstein_heat_capacity(double theta, double n, double temperature) {
  const double u = theta / temperature;
  const double e = std::exp(-u);
  return 3.0 * n * kGasConstant * u * u * e / ((1.0 - e) * (1.0 - e));
}

namespace {

// The Einstein part of both records, which hold the same six fields after
// their isotherm: one set of formulas for the two.
template <class Record>
concept EinsteinRecord = requires(const Record& r) {
  r.Tr;
  r.theta;
  r.alpha0;
  r.n;
  r.reference_heat_capacity;
  r.thermal_pressure_coefficient;
};

// The checks of both constructors, then the two derived fields; `fill` gets
// them and makes the record.
template <class Fill>
auto checked_record(double k0, double Tr, double theta, double alpha0, double n, Fill fill)
    -> decltype(fill(0.0, 0.0)) {
  if (auto ok = require_positive_parameter("Tr", Tr); !ok) return std::unexpected(ok.error());
  if (auto ok = require_positive_parameter("theta", theta); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = require_finite_parameter("alpha0", alpha0); !ok) return std::unexpected(ok.error());
  if (auto ok = require_positive_parameter("n", n); !ok) return std::unexpected(ok.error());
  const double heat_capacity = einstein_heat_capacity(theta, n, Tr);
  if (auto ok = require_finite_value(heat_capacity); !ok) return std::unexpected(ok.error());
  const double coefficient = k0 * alpha0 / heat_capacity;
  if (auto ok = require_finite_value(coefficient); !ok) return std::unexpected(ok.error());
  return fill(heat_capacity, coefficient);
}

Check check_state(double volume, double temperature) {
  if (auto ok = check_volume(volume); !ok) return ok;
  return check_temperature(temperature);
}

template <EinsteinRecord Record>
EosResult<double> einstein_thermal_pressure(const Record& r, double volume, double temperature) {
  if (auto ok = check_state(volume, temperature); !ok) return std::unexpected(ok.error());
  const EosResult<double> energy = einstein_thermal_energy(r.theta, r.n, temperature);
  if (!energy) return energy;
  const EosResult<double> reference_energy = einstein_thermal_energy(r.theta, r.n, r.Tr);
  if (!reference_energy) return reference_energy;
  return eos::finite_result(r.thermal_pressure_coefficient * (*energy - *reference_energy));
}

template <EinsteinRecord Record>
EosResult<double> einstein_heat_capacity_v(const Record& r, double volume, double temperature) {
  if (auto ok = check_state(volume, temperature); !ok) return std::unexpected(ok.error());
  return eos::finite_result(einstein_heat_capacity(r.theta, r.n, temperature));
}

template <EinsteinRecord Record>
EosResult<double> einstein_gruneisen_parameter(const Record& r, double volume) {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  return eos::finite_result(r.thermal_pressure_coefficient * volume * kEnergyPerPressureVolume);
}

}  // namespace

EosResult<HollandPowellThermalPressure> HollandPowellThermalPressure::create(
    const eos::RtEos& rt_eos, double Tr, double theta, double alpha0, double n) {
  return checked_record(rt_eos.slots[1], Tr, theta, alpha0, n,
                        [&](double heat_capacity, double coefficient) {
                          return EosResult<HollandPowellThermalPressure>(
                              HollandPowellThermalPressure{{rt_eos, Tr}, theta, alpha0, n,
                                                           heat_capacity, coefficient});
                        });
}

EosResult<double> HollandPowellThermalPressure::thermal_pressure(double volume,
                                                                 double temperature) const {
  return einstein_thermal_pressure(*this, volume, temperature);
}

EosResult<double> HollandPowellThermalPressure::heat_capacity_v(double volume,
                                                                double temperature) const {
  return einstein_heat_capacity_v(*this, volume, temperature);
}

EosResult<double> HollandPowellThermalPressure::gruneisen_parameter(double volume) const {
  return einstein_gruneisen_parameter(*this, volume);
}

EosResult<ThermalModifiedTait> ThermalModifiedTait::create(
    const std::array<double, 7>& modified_tait, double Tr, double theta, double alpha0,
    double n) {
  return checked_record(modified_tait[1], Tr, theta, alpha0, n,
                        [&](double heat_capacity, double coefficient) {
                          return EosResult<ThermalModifiedTait>(ThermalModifiedTait{
                              modified_tait, Tr, theta, alpha0, n, heat_capacity, coefficient});
                        });
}

EosResult<double> ThermalModifiedTait::thermal_pressure(double volume, double temperature) const {
  return einstein_thermal_pressure(*this, volume, temperature);
}

EosResult<double> ThermalModifiedTait::heat_capacity_v(double volume, double temperature) const {
  return einstein_heat_capacity_v(*this, volume, temperature);
}

EosResult<double> ThermalModifiedTait::gruneisen_parameter(double volume) const {
  return einstein_gruneisen_parameter(*this, volume);
}

}  // namespace quandorix::thermal
