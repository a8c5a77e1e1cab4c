// The thermal reference-state model: the isotherm rebuilt at every temperature with V0(T), K0(T) and a shifted K0_prime.
// Placeholder record: the common shape and the primitives only, until the
// model is built; every evaluation fails.
#pragma once

#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

struct ThermalReferenceStateEOS {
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
  // Its own K_T: the analytic bulk modulus of the isotherm rebuilt at T.
  [[nodiscard]] EosResult<double> bulk_modulus(double volume, double temperature) const {
    return thermal_pressure(volume, temperature);
  }
  [[nodiscard]] EosResult<double> cold_pressure(double volume) const {
    return rt_eos.pressure(volume);
  }
  [[nodiscard]] double reference_volume() const { return rt_eos.reference_volume(); }
  [[nodiscard]] double reference_temperature() const { return Tr; }

  friend bool operator==(const ThermalReferenceStateEOS&, const ThermalReferenceStateEOS&) = default;
};

static_assert(std::is_trivially_copyable_v<ThermalReferenceStateEOS>);

}  // namespace quandorix::thermal
