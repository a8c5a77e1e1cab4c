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

namespace {

// x^m*A with the outer isotherm's V0.
double quadratic_factor(const DebyeQuadraticThermalPressure& model, double volume) {
  return std::pow(volume / model.rt_eos.reference_volume(), model.m) * model.A;
}

// P_D + (T*T - Tr*Tr)*factor, the Debye part's failure passed on.
EosResult<double> with_quadratic_term(const EosResult<double>& debye, double temperature,
                                      double tr, double factor) {
  if (!debye) return debye;
  return eos::finite_result(*debye + (temperature * temperature - tr * tr) * factor);
}

}  // namespace

EosResult<double> DebyeQuadraticThermalPressure::thermal_pressure(double volume,
                                                                  double temperature) const {
  return with_quadratic_term(mie_gruneisen_debye.thermal_pressure(volume, temperature),
                             temperature, mie_gruneisen_debye.Tr,
                             quadratic_factor(*this, volume));
}

EosResult<DebyeQuadraticIsochore> DebyeQuadraticThermalPressure::isochore(double volume) const {
  const auto debye = mie_gruneisen_debye.isochore(volume);
  if (!debye) return std::unexpected(debye.error());
  return DebyeQuadraticIsochore{*debye, mie_gruneisen_debye.Tr, quadratic_factor(*this, volume)};
}

EosResult<double> DebyeQuadraticIsochore::operator()(double temperature) const {
  return with_quadratic_term(debye(temperature), temperature, tr, factor);
}

}  // namespace quandorix::thermal
