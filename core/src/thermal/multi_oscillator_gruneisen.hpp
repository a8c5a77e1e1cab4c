// The multi-oscillator Gruneisen model: gamma from the isotherm's P, K and K',
// characteristic temperatures by integrating gamma/x, two B and two Einstein
// oscillators plus a term quadratic in T.
// Placeholder record: the common shape and the primitives only, until the
// model is built; every evaluation fails.
#pragma once

#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

struct MultiOscillatorGruneisenThermalEOS;

// The thermal pressure along one isochore, the volume work done once.
struct MultiOscillatorIsochore {
  const MultiOscillatorGruneisenThermalEOS* model;
  double volume;
  EosResult<double> operator()(double temperature) const;
};

struct MultiOscillatorGruneisenThermalEOS {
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
  // The temperature inversion evaluates this closure at a fixed volume.
  [[nodiscard]] EosResult<MultiOscillatorIsochore> isochore(double volume) const {
    return MultiOscillatorIsochore{this, volume};
  }
  [[nodiscard]] EosResult<double> cold_pressure(double volume) const {
    return rt_eos.pressure(volume);
  }
  [[nodiscard]] double reference_volume() const { return rt_eos.reference_volume(); }
  [[nodiscard]] double reference_temperature() const { return Tr; }

  friend bool operator==(const MultiOscillatorGruneisenThermalEOS&,
                         const MultiOscillatorGruneisenThermalEOS&) = default;
};

inline EosResult<double> MultiOscillatorIsochore::operator()(double temperature) const {
  return model->thermal_pressure(volume, temperature);
}

static_assert(std::is_trivially_copyable_v<MultiOscillatorGruneisenThermalEOS>);

}  // namespace quandorix::thermal
