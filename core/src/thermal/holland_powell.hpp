// The Holland-Powell thermal pressure over any isotherm, and the thermal
// modified Tait model, which holds the seven ModifiedTait parameters in place
// of an isotherm and takes its cold pressure from the modified Tait pressure.
// Placeholder records: the common shape and the primitives only, until the
// models are built; every thermal evaluation fails.
#pragma once

#include <array>
#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

struct HollandPowellThermalPressure {
  eos::RtEos rt_eos;
  double Tr;

  [[nodiscard]] EosResult<double> thermal_pressure(double, double) const {
    return std::unexpected(EosError::invalid_state("thermal model", "is not available yet"));
  }
  [[nodiscard]] EosResult<double> thermal_pressure_increment(double volume,
                                                             double temperature) const {
    return thermal_pressure(volume, temperature);
  }
  [[nodiscard]] bool increment_is_thermal_pressure() const { return true; }
  // Its own Cv: the Einstein heat capacity.
  [[nodiscard]] EosResult<double> heat_capacity_v(double volume, double temperature) const {
    return thermal_pressure(volume, temperature);
  }
  [[nodiscard]] EosResult<double> cold_pressure(double volume) const {
    return rt_eos.pressure(volume);
  }
  [[nodiscard]] double reference_volume() const { return rt_eos.reference_volume(); }
  [[nodiscard]] double reference_temperature() const { return Tr; }

  friend bool operator==(const HollandPowellThermalPressure&,
                         const HollandPowellThermalPressure&) = default;
};

struct ThermalModifiedTait {
  // V0, K0, K0_prime, K0_double_prime, a, b, c as a ModifiedTait RtEos holds them.
  std::array<double, 7> modified_tait;
  double Tr;

  [[nodiscard]] EosResult<double> thermal_pressure(double, double) const {
    return std::unexpected(EosError::invalid_state("thermal model", "is not available yet"));
  }
  [[nodiscard]] EosResult<double> thermal_pressure_increment(double volume,
                                                             double temperature) const {
    return thermal_pressure(volume, temperature);
  }
  [[nodiscard]] bool increment_is_thermal_pressure() const { return true; }
  [[nodiscard]] EosResult<double> heat_capacity_v(double volume, double temperature) const {
    return thermal_pressure(volume, temperature);
  }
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
