#include "thermal/oscillator_energies.hpp"

#include <cmath>

#include "thermal/thermal_constants.hpp"

namespace quandorix::thermal {

EosResult<double> einstein_thermal_energy(double theta, double n, double temperature) {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  const double u = theta / temperature;
  return eos::finite_result(-3.0 * n * kGasConstant * theta * std::exp(-u) / std::expm1(-u));
}

EosResult<double> einstein_oscillator_energy(double theta, double temperature) {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  const double u = theta / temperature;
  return eos::finite_result(0.5 * theta - theta * std::exp(-u) / std::expm1(-u));
}

EosResult<double> b_oscillator_energy(double theta, double temperature, double d) {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  const double l = std::log1p(theta / (temperature * d));
  const double u = std::exp(-d * l);
  // 1 - u without cancellation when u is close to 1 (theta small against d*T).
  const double one_minus_u = -std::expm1(-d * l);
  const double zero_point = theta * (d - 1.0) / (2.0 * d);
  return eos::finite_result(
      zero_point + temperature * theta * d / (d * temperature + theta) * u / one_minus_u);
}

}  // namespace quandorix::thermal
