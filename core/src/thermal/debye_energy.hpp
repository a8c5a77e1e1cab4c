// The thermal energy of a Debye solid, T*scale*D3(theta/T), shared by the
// Debye-type models whose scale is a fixed heat capacity (3n)R.
#pragma once

#include "thermal/debye_function.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

// (T*scale)*D3(theta/T) at a temperature the caller has tested; the Debye
// function's argument failure (theta underflowed to 0, theta/T overflowed)
// passes unchanged, and a non-finite energy is NonFiniteResult.
[[nodiscard]] inline EosResult<double> debye_thermal_energy(double theta, double scale,
                                                           double temperature) {
  const EosResult<double> d3 = debye_function_d3(theta / temperature);
  if (!d3) return d3;
  return eos::finite_result(temperature * scale * *d3);
}

}  // namespace quandorix::thermal
