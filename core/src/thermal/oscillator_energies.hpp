// Energies of harmonic oscillators shared by the thermal models. Each tests
// its temperature (0 < T < +inf) and nothing else; a result that is not
// finite is NonFiniteResult.
#pragma once

#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

// 3nR*theta/(e^(theta/T) - 1): the thermal energy of 3n Einstein oscillators
// without zero point, written as (-3nR*theta)*e^(-u)/expm1(-u), u = theta/T,
// which stays accurate for small u and gives 0 once e^(-u) underflows.
// theta = 0 is 0/0 and so NonFiniteResult.
[[nodiscard]] EosResult<double> einstein_thermal_energy(double theta, double n, double temperature);

// theta/2 + theta/(e^(theta/T) - 1): one Einstein oscillator with its zero point.
[[nodiscard]] EosResult<double> einstein_oscillator_energy(double theta, double temperature);

// theta*(d - 1)/(2d) + (T*theta*d)/(d*T + theta) * u/(1 - u), with
// u = (1 + theta/(d*T))^(-d): one B oscillator of shape d with its zero
// point; d = 1 gives T^2/(T + theta), large d tends to the Einstein oscillator.
[[nodiscard]] EosResult<double> b_oscillator_energy(double theta, double temperature, double d);

}  // namespace quandorix::thermal
