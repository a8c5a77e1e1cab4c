#include "thermal/closed_form_thermal_pressures.hpp"

#include <cmath>

namespace quandorix::thermal {
namespace {

[[nodiscard]] Check check_state(double volume, double temperature) {
  if (auto ok = check_volume(volume); !ok) return ok;
  return check_temperature(temperature);
}

}  // namespace

EosResult<LinearThermalPressure> LinearThermalPressure::create(const eos::RtEos& rt_eos,
                                                               double Tr, double alpha_KT) {
  if (auto ok = require_positive_parameter("Tr", Tr); !ok) return std::unexpected(ok.error());
  if (auto ok = require_finite_parameter("alpha_KT", alpha_KT); !ok) {
    return std::unexpected(ok.error());
  }
  return LinearThermalPressure{{rt_eos, Tr}, alpha_KT};
}

EosResult<double> LinearThermalPressure::thermal_pressure(double volume,
                                                          double temperature) const {
  if (auto ok = check_state(volume, temperature); !ok) return std::unexpected(ok.error());
  return eos::finite_result((temperature - Tr) * alpha_KT);
}

EosResult<LogVolumeThermalPressure> LogVolumeThermalPressure::create(const eos::RtEos& rt_eos,
                                                                     double Tr,
                                                                     double alpha_KT_ref,
                                                                     double dK_dT_V) {
  if (auto ok = require_positive_parameter("Tr", Tr); !ok) return std::unexpected(ok.error());
  if (auto ok = require_finite_parameter("alpha_KT_ref", alpha_KT_ref); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = require_finite_parameter("dK_dT_V", dK_dT_V); !ok) {
    return std::unexpected(ok.error());
  }
  return LogVolumeThermalPressure{{rt_eos, Tr}, alpha_KT_ref, dK_dT_V};
}

EosResult<double> LogVolumeThermalPressure::thermal_pressure(double volume,
                                                             double temperature) const {
  if (auto ok = check_state(volume, temperature); !ok) return std::unexpected(ok.error());
  const double coefficient = std::log(rt_eos.reference_volume() / volume) * dK_dT_V + alpha_KT_ref;
  return eos::finite_result(coefficient * (temperature - Tr));
}

EosResult<SecondOrderTaylorThermalPressure> SecondOrderTaylorThermalPressure::create(
    const eos::RtEos& rt_eos, double Tr, double eta0, double c0, double c1, double c2, double c3,
    double c4, double c5) {
  if (auto ok = require_positive_parameter("Tr", Tr); !ok) return std::unexpected(ok.error());
  const struct {
    const char* field;
    double value;
  } coefficients[] = {{"eta0", eta0}, {"c0", c0}, {"c1", c1}, {"c2", c2},
                      {"c3", c3},     {"c4", c4}, {"c5", c5}};
  for (const auto& [field, value] : coefficients) {
    if (auto ok = require_finite_parameter(field, value); !ok) return std::unexpected(ok.error());
  }
  return SecondOrderTaylorThermalPressure{{rt_eos, Tr}, eta0, c0, c1, c2, c3, c4, c5};
}

namespace {

// The expansion at (V, T), summed left to right term by term; each half is
// 0.5 times its coefficient, the cross term included.
double taylor_expansion(const SecondOrderTaylorThermalPressure& m, double volume,
                        double temperature) {
  const double deta = (1.0 - volume / m.rt_eos.reference_volume()) - m.eta0;
  const double dt = temperature - m.Tr;
  return m.c0 + m.c1 * deta + m.c2 * dt + 0.5 * m.c3 * (deta * deta) + 0.5 * m.c4 * (dt * dt) +
         0.5 * m.c5 * dt * deta;
}

}  // namespace

EosResult<double> SecondOrderTaylorThermalPressure::thermal_pressure(double volume,
                                                                     double temperature) const {
  if (auto ok = check_state(volume, temperature); !ok) return std::unexpected(ok.error());
  return eos::finite_result(taylor_expansion(*this, volume, temperature));
}

EosResult<double> SecondOrderTaylorThermalPressure::thermal_pressure_increment(
    double volume, double temperature) const {
  const EosResult<double> at_temperature = thermal_pressure(volume, temperature);
  if (!at_temperature) return at_temperature;
  if (auto ok = check_temperature(Tr); !ok) return std::unexpected(ok.error());
  const EosResult<double> at_reference = eos::finite_result(taylor_expansion(*this, volume, Tr));
  if (!at_reference) return at_reference;
  return eos::finite_result(*at_temperature - *at_reference);
}

}  // namespace quandorix::thermal
