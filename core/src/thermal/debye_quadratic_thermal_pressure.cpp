#include "thermal/debye_quadratic_thermal_pressure.hpp"

#include <cmath>
#include <optional>

namespace quandorix::thermal {

EosResult<DebyeQuadraticThermalPressure> DebyeQuadraticThermalPressure::create(
    const eos::RtEos& rt_eos, double Tr, double theta0, double gamma0, double q, double n,
    double A, double m) {
  const EosResult<MieGruneisenDebye> debye = MieGruneisenDebye::create(
      rt_eos, Tr, theta0, gamma0, q, n, DebyeTemperatureLaw::IntegratedGruneisen,
      ThermalPressureReference::ReferenceTemperature, std::nullopt);
  if (!debye) return std::unexpected(debye.error());
  if (auto ok = require_finite_parameter("A", A); !ok) return std::unexpected(ok.error());
  if (auto ok = require_finite_parameter("m", m); !ok) return std::unexpected(ok.error());
  return DebyeQuadraticThermalPressure{rt_eos, *debye, A, m};
}

EosResult<double> DebyeQuadraticThermalPressure::thermal_pressure(double volume,
                                                                  double temperature) const {
  const EosResult<double> debye = mie_gruneisen_debye.thermal_pressure(volume, temperature);
  if (!debye) return debye;
  const double tr = mie_gruneisen_debye.Tr;
  const double x = volume / rt_eos.reference_volume();
  return eos::finite_result(*debye +
                            (temperature * temperature - tr * tr) * (std::pow(x, m) * A));
}

}  // namespace quandorix::thermal
