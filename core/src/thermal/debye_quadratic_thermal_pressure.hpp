// The Debye-quadratic thermal pressure: the thermal pressure of a complete
// Mie-Gruneisen-Debye record (default options, Cvmax = (3n)R) plus a term
// quadratic in temperature, A*(V/V0)^m*(T^2 - Tr^2). It has no energy, so no
// heat capacity; both parts vanish at Tr, so the thermal pressure is its own
// increment.
#pragma once

#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/mie_gruneisen.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

// The thermal pressure along one isochore: the Mie-Gruneisen-Debye record's
// own isochore and the factor x^m*A of the quadratic term, gathered once.
struct DebyeQuadraticIsochore {
  MieGruneisenIsochore<MieGruneisenOscillator::Debye> debye;
  double tr;
  double factor;

  [[nodiscard]] EosResult<double> operator()(double temperature) const;
};

struct DebyeQuadraticThermalPressure {
  // Cold pressure, and the V0 of the quadratic term and of the volume search.
  eos::RtEos rt_eos;
  // Built from a second copy of the same isotherm; its Tr is the model's.
  MieGruneisenDebye mie_gruneisen_debye;
  double A;
  double m;

  // The Mie-Gruneisen-Debye checks (Tr, theta0, gamma0, q, n), then A and m
  // finite.
  [[nodiscard]] static EosResult<DebyeQuadraticThermalPressure> create(
      const eos::RtEos& rt_eos, double Tr, double theta0, double gamma0, double q, double n,
      double A, double m);

  // P_D + (T*T - Tr*Tr)*(x^m*A); the Debye part's failures pass unchanged.
  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;
  // Tests V.
  [[nodiscard]] EosResult<DebyeQuadraticIsochore> isochore(double volume) const;

  [[nodiscard]] EosResult<double> cold_pressure(double volume) const {
    return rt_eos.pressure(volume);
  }
  [[nodiscard]] double reference_volume() const { return rt_eos.reference_volume(); }
  [[nodiscard]] double reference_temperature() const { return mie_gruneisen_debye.Tr; }

  friend bool operator==(const DebyeQuadraticThermalPressure&,
                         const DebyeQuadraticThermalPressure&) = default;
};

static_assert(std::is_trivially_copyable_v<DebyeQuadraticThermalPressure>);

}  // namespace quandorix::thermal
