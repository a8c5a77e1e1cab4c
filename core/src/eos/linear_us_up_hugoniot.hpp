// The shock Hugoniot of a material whose shock velocity grows linearly with
// the particle velocity, Us = c0 + s*up, from a reference state (v0, rho0,
// p0). Volumes lie on the compression branch V <= v0; eta = 1 - V/v0.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "eos/eos_error.hpp"

namespace quandorix::eos {

struct LinearUsUpHugoniot {
  double v0;    // reference specific volume
  double rho0;  // reference density, stored as given (not forced to 1/v0)
  double c0;    // shock velocity at zero particle velocity
  double s;     // dUs/dup
  double p0;    // reference pressure

  // Checks v0, rho0, c0, s (positive and finite), then p0 (finite).
  [[nodiscard]] static EosResult<LinearUsUpHugoniot> create(double v0, double rho0, double c0,
                                                            double s, double p0);

  // Quantities of a volume V in (0, v0].
  // P_H = eta*rho0*c0^2/(1 - s*eta)^2 + p0
  [[nodiscard]] EosResult<double> pressure(double volume) const;
  // rho = v0*rho0/V
  [[nodiscard]] EosResult<double> density(double volume) const;
  // Us = c0/(1 - s*eta)
  [[nodiscard]] EosResult<double> shock_velocity(double volume) const;
  // up = eta*c0/(1 - s*eta)
  [[nodiscard]] EosResult<double> particle_velocity(double volume) const;
  // -V dP_H/dV = (1 - eta)*rho0*c0^2*(1 + s*eta)/(1 - s*eta)^3
  [[nodiscard]] EosResult<double> tangent_modulus(double volume) const;
  // (1/rho0 - 1/rho)*(p0 + P_H)/2, the Rankine-Hugoniot energy jump
  [[nodiscard]] EosResult<double> specific_internal_energy_change(double volume) const;

  // Quantities of a particle velocity up >= 0.
  // V = (1 - up/Us)*v0
  [[nodiscard]] EosResult<double> volume_from_particle_velocity(double particle_velocity) const;
  // P = up*Us*rho0 + p0
  [[nodiscard]] EosResult<double> pressure_from_particle_velocity(double particle_velocity) const;

  // One of the ten named quantities at value: "volume" (of a pressure),
  // "density", "pressure", "shock_velocity", "tangent_modulus",
  // "particle_velocity", "specific_internal_energy_change" (of a volume),
  // "volume_from_particle_velocity", "pressure_from_particle_velocity",
  // "shock_velocity_from_particle_velocity" (of a particle velocity). The
  // name is matched exactly, before the value is looked at.
  [[nodiscard]] EosResult<double> evaluate(std::string_view quantity, double value) const;

  // "LinearUsUpHugoniot { v0: 10.0, rho0: 2.7, c0: 5.35, s: 1.34, p0: 0.0 }"
  std::string structure_text() const;
};

static_assert(std::is_trivially_copyable_v<LinearUsUpHugoniot>);
static_assert(std::is_aggregate_v<LinearUsUpHugoniot>);
static_assert(sizeof(LinearUsUpHugoniot) == 5 * sizeof(double));

}  // namespace quandorix::eos
