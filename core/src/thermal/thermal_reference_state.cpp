#include "thermal/thermal_reference_state.hpp"

#include <cmath>

#include "thermal/weighted_term.hpp"

namespace quandorix::thermal {
namespace {

using Model = ThermalReferenceStateEOS;

// phi = V0(T)/V0 at dT = T - Tr.
double volume_factor(const Model& m, double temperature, double dt) {
  switch (m.reference_volume_law) {
    case ReferenceVolumeLaw::LinearTemperature:
      return m.alpha0 * dt + 1.0;
    case ReferenceVolumeLaw::Berman:
      // Construction admits Berman only with linear-temperature expansion.
      return m.alpha1 * 0.5 * dt * dt + (m.alpha0 * dt + 1.0);
    case ReferenceVolumeLaw::IntegratedExpansivity:
      break;
  }
  double integral = m.alpha0 * dt;
  switch (m.thermal_expansion_law) {
    case ThermalExpansionLaw::LinearTemperature: {
      // T*T overflows above 1.3e154, where a zero alpha1 still adds nothing.
      const double squares = temperature * temperature - m.Tr * m.Tr;
      integral = integral + weighted_term(m.alpha1, m.alpha1 * 0.5 * squares);
      break;
    }
    case ThermalExpansionLaw::LinearReferenceTemperature:
      integral = integral + m.alpha1 * 0.5 * dt * dt;
      break;
    case ThermalExpansionLaw::Constant:
      break;
  }
  return std::exp(integral);
}

double bulk_modulus_at(const Model& m, double temperature, double dt) {
  const double k0 = m.rt_eos.slots[1];
  const BulkModulusLaw& law = m.bulk_modulus_law;
  if (law.kind == BulkModulusLaw::Kind::LinearTemperature) return m.dK_dT * dt + k0;
  const double tr = m.Tr;
  // T^2 and T^3 overflow at extreme temperatures, where a zero beta still
  // adds nothing.
  const double squares = temperature * temperature - tr * tr;
  const double cubes = temperature * (temperature * temperature) - tr * (tr * tr);
  const double square = weighted_term(law.beta2, law.beta2 * squares);
  const double cube = weighted_term(law.beta3, law.beta3 * cubes);
  return 1.0 / (((law.beta1 * dt + 1.0 / k0) + square) + cube);
}

}  // namespace

EosResult<Model> Model::create(const eos::RtEos& rt_eos, double Tr, double alpha0, double dK_dT,
                               double alpha1, ThermalExpansionLaw thermal_expansion_law,
                               ReferenceVolumeLaw reference_volume_law) {
  if (auto ok = require_positive_parameter("Tr", Tr); !ok) return std::unexpected(ok.error());
  if (auto ok = require_finite_parameter("alpha0", alpha0); !ok) return std::unexpected(ok.error());
  if (auto ok = require_finite_parameter("dK_dT", dK_dT); !ok) return std::unexpected(ok.error());
  if (auto ok = require_finite_parameter("alpha1", alpha1); !ok) return std::unexpected(ok.error());
  if (thermal_expansion_law == ThermalExpansionLaw::Constant && alpha1 != 0.0) {
    return std::unexpected(
        EosError::invalid_parameter("alpha1", "must be zero for constant thermal expansion"));
  }
  if (reference_volume_law == ReferenceVolumeLaw::LinearTemperature &&
      thermal_expansion_law != ThermalExpansionLaw::Constant) {
    return std::unexpected(EosError::invalid_parameter(
        "reference_volume_law",
        "linear temperature volume requires constant expansivity configuration"));
  }
  if (reference_volume_law == ReferenceVolumeLaw::Berman &&
      thermal_expansion_law != ThermalExpansionLaw::LinearTemperature) {
    return std::unexpected(EosError::invalid_parameter(
        "reference_volume_law",
        "Berman volume requires linear-temperature expansivity configuration"));
  }
  return Model{{rt_eos, Tr}, alpha0, dK_dT, alpha1, thermal_expansion_law, reference_volume_law,
               BulkModulusLaw{}, 0.0};
}

EosResult<Model> Model::with_bulk_modulus_law(BulkModulusLaw law, double coefficient) const {
  if (law.kind == BulkModulusLaw::Kind::ReciprocalCubic) {
    for (double beta : {law.beta1, law.beta2, law.beta3}) {
      if (auto ok = require_finite_parameter("compressibility coefficient", beta); !ok) {
        return std::unexpected(ok.error());
      }
    }
    if (dK_dT != 0.0) {
      return std::unexpected(
          EosError::invalid_parameter("dK_dT", "must be zero with cubic compressibility"));
    }
  } else {
    law = BulkModulusLaw{};
  }
  if (auto ok = require_finite_parameter("kprime_log_coefficient", coefficient); !ok) {
    return std::unexpected(ok.error());
  }
  if (const EosResult<eos::RtEos> probe = rt_eos.with_k0_prime_shift(coefficient); !probe) {
    return std::unexpected(probe.error());
  }
  Model completed = *this;
  completed.bulk_modulus_law = law;
  completed.kprime_log_coefficient = coefficient;
  return completed;
}

EosResult<eos::RtEos> Model::isotherm_at(double temperature) const {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  const double dt = temperature - Tr;
  const double v0 = volume_factor(*this, temperature, dt) * rt_eos.reference_volume();
  const double k0 = bulk_modulus_at(*this, temperature, dt);
  if (!eos::is_positive_finite(v0)) {
    return std::unexpected(
        EosError::invalid_state("temperature", "produces a non-positive reference volume"));
  }
  if (!eos::is_positive_finite(k0)) {
    return std::unexpected(
        EosError::invalid_state("temperature", "produces a non-positive bulk modulus"));
  }
  const EosResult<eos::RtEos> rebuilt = rt_eos.with_v0_k0(v0, k0);
  if (!rebuilt) return rebuilt;
  // (T - Tr)*ln(T/Tr) is never negative; at Tr the shift is 0 and the
  // rebuilt isotherm comes back unchanged. A coefficient of exactly 0 is no
  // shift at every temperature, also where T/Tr overflows or underflows and
  // the logarithm is infinite.
  if (kprime_log_coefficient == 0.0) return rebuilt;
  return rebuilt->with_k0_prime_shift(dt * kprime_log_coefficient * std::log(temperature / Tr));
}

EosResult<ThermalReferenceStateIsochore> Model::isochore(double volume) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  return ThermalReferenceStateIsochore{this, volume, rt_eos.pressure(volume)};
}

EosResult<double> ThermalReferenceStateIsochore::operator()(double temperature) const {
  const EosResult<eos::RtEos> isotherm = model->isotherm_at(temperature);
  if (!isotherm) return std::unexpected(isotherm.error());
  const EosResult<double> at_temperature = isotherm->pressure(volume);
  if (!at_temperature) return at_temperature;
  if (!reference_pressure) return reference_pressure;
  return eos::finite_result(*at_temperature - *reference_pressure);
}

EosResult<double> Model::thermal_pressure(double volume, double temperature) const {
  const EosResult<ThermalReferenceStateIsochore> along = isochore(volume);
  if (!along) return std::unexpected(along.error());
  return (*along)(temperature);
}

EosResult<double> Model::bulk_modulus(double volume, double temperature) const {
  const EosResult<eos::RtEos> isotherm = isotherm_at(temperature);
  if (!isotherm) return std::unexpected(isotherm.error());
  return isotherm->bulk_modulus(volume);
}

}  // namespace quandorix::thermal
