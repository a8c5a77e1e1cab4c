#include "thermal/asymptotic_power_law_mie_gruneisen_debye.hpp"

#include <cmath>

#include "thermal/debye_energy.hpp"
#include "thermal/debye_function.hpp"
#include "thermal/thermal_constants.hpp"

namespace quandorix::thermal {
namespace {

using Model = AsymptoticPowerLawMieGruneisenDebye;

double volume_ratio(const Model& m, double volume) {
  return volume / m.rt_eos.reference_volume();
}

// The caller tests the result where it is used. With a or gamma0 exactly 0
// it is gamma0 at every volume, also where x^b overflows (b = -400 at
// x = 0.1), which would make the weighted power-law part 0*inf.
double gamma_at(const Model& m, double volume) {
  if (m.a == 0.0 || m.gamma0 == 0.0) return m.gamma0;
  return ((std::pow(volume_ratio(m, volume), m.b) - 1.0) * m.a + 1.0) * m.gamma0;
}

// expm1 keeps a*(x^b - 1)/b accurate for small b*ln x; b = 0 is its limit ln x.
// A part whose weight is exactly 0 is left out rather than multiplied by 0:
// a = 0 leaves ln x, as b = 0 does, and a = 1 leaves the power-law part alone,
// where x^b or ln x is infinite. With gamma0 exactly 0, theta is theta0.
EosResult<double> theta_at(const Model& m, double volume) {
  if (m.gamma0 == 0.0) return m.theta0;
  const double ln_x = std::log(volume_ratio(m, volume));
  double integral;
  if (m.b == 0.0 || m.a == 0.0) {
    integral = ln_x;
  } else {
    const double power_law = std::expm1(m.b * ln_x) * m.a / m.b;
    integral = m.a == 1.0 ? power_law : power_law + (1.0 - m.a) * ln_x;
  }
  return eos::finite_result(m.theta0 * std::exp(-m.gamma0 * integral));
}

double heat_capacity_scale(const Model& m) { return 3.0 * m.n * kGasConstant; }

// T, then V, then theta(V).
EosResult<double> checked_theta(const Model& m, double volume, double temperature) {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  return theta_at(m, volume);
}

EosResult<double> energy_at(const Model& m, double theta, double temperature) {
  return debye_thermal_energy(theta, heat_capacity_scale(m), temperature);
}

// ln(1 - e^-u) as log(-expm1(-u)).
EosResult<double> entropy_at(const Model& m, double theta, double temperature) {
  const double u = theta / temperature;
  const double log_one_minus = std::log(-std::expm1(-u));
  const EosResult<double> d3 = debye_function_d3(u);
  if (!d3) return d3;
  return eos::finite_result(m.n * kGasConstant * (4.0 * *d3 - 3.0 * log_one_minus));
}

EosResult<double> helmholtz_at(const Model& m, double theta, double temperature) {
  const EosResult<double> energy = energy_at(m, theta, temperature);
  if (!energy) return energy;
  const EosResult<double> entropy = entropy_at(m, theta, temperature);
  if (!entropy) return entropy;
  return eos::finite_result(*energy - temperature * *entropy);
}

// gamma*E/V as a pressure, gamma tested first.
EosResult<double> vibrational_pressure_of(const Model& m, double volume, double energy) {
  const double gamma = gamma_at(m, volume);
  if (auto ok = require_finite_value(gamma); !ok) return std::unexpected(ok.error());
  return eos::finite_result(gamma * energy / volume / kEnergyPerPressureVolume);
}

// base + V*P_vib as an energy: the enthalpy from E, the Gibbs energy from F.
EosResult<double> plus_pressure_volume(const Model& m, double volume, double energy,
                                       double base) {
  const EosResult<double> p_vib = vibrational_pressure_of(m, volume, energy);
  if (!p_vib) return p_vib;
  return eos::finite_result(base + volume * *p_vib * kEnergyPerPressureVolume);
}

}  // namespace

EosResult<Model> Model::create(const eos::RtEos& rt_eos, double Tr, double theta0, double gamma0,
                               double a, double b, double n) {
  if (auto ok = require_finite_parameter("a", a); !ok) return std::unexpected(ok.error());
  if (!(a >= 0.0 && a <= 1.0)) {
    return std::unexpected(EosError::invalid_parameter("a", "must lie between zero and one"));
  }
  if (auto ok = require_positive_parameter("Tr", Tr); !ok) return std::unexpected(ok.error());
  if (auto ok = require_positive_parameter("theta0", theta0); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = require_finite_parameter("gamma0", gamma0); !ok) return std::unexpected(ok.error());
  if (auto ok = require_finite_parameter("b", b); !ok) return std::unexpected(ok.error());
  if (auto ok = require_positive_parameter("n", n); !ok) return std::unexpected(ok.error());
  return Model{{rt_eos, Tr}, theta0, gamma0, a, b, n};
}

EosResult<double> Model::gruneisen_parameter(double volume) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  return eos::finite_result(gamma_at(*this, volume));
}

EosResult<double> Model::characteristic_temperature(double volume) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  return theta_at(*this, volume);
}

EosResult<double> Model::thermal_energy(double volume, double temperature) const {
  const EosResult<double> theta = checked_theta(*this, volume, temperature);
  if (!theta) return theta;
  return energy_at(*this, *theta, temperature);
}

EosResult<double> Model::thermal_entropy(double volume, double temperature) const {
  const EosResult<double> theta = checked_theta(*this, volume, temperature);
  if (!theta) return theta;
  return entropy_at(*this, *theta, temperature);
}

EosResult<double> Model::thermal_helmholtz_free_energy(double volume, double temperature) const {
  const EosResult<double> theta = checked_theta(*this, volume, temperature);
  if (!theta) return theta;
  return helmholtz_at(*this, *theta, temperature);
}

EosResult<double> Model::thermal_enthalpy(double volume, double temperature) const {
  const EosResult<double> theta = checked_theta(*this, volume, temperature);
  if (!theta) return theta;
  const EosResult<double> energy = energy_at(*this, *theta, temperature);
  if (!energy) return energy;
  return plus_pressure_volume(*this, volume, *energy, *energy);
}

EosResult<double> Model::thermal_gibbs_free_energy(double volume, double temperature) const {
  const EosResult<double> theta = checked_theta(*this, volume, temperature);
  if (!theta) return theta;
  const EosResult<double> energy = energy_at(*this, *theta, temperature);
  if (!energy) return energy;
  const EosResult<double> helmholtz = helmholtz_at(*this, *theta, temperature);
  if (!helmholtz) return helmholtz;
  return plus_pressure_volume(*this, volume, *energy, *helmholtz);
}

EosResult<double> Model::vibrational_pressure(double volume, double temperature) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  if (auto ok = require_finite_value(gamma_at(*this, volume)); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  const EosResult<double> theta = theta_at(*this, volume);
  if (!theta) return theta;
  const EosResult<double> energy = energy_at(*this, *theta, temperature);
  if (!energy) return energy;
  return vibrational_pressure_of(*this, volume, *energy);
}

EosResult<AsymptoticPowerLawIsochore> Model::isochore(double volume) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  AsymptoticPowerLawIsochore isochore{this, volume, theta_at(*this, volume), 0.0,
                                      gamma_at(*this, volume)};
  if (isochore.theta) {
    if (auto ok = check_temperature(Tr); !ok) {
      isochore.reference_energy = std::unexpected(ok.error());
    } else {
      isochore.reference_energy = energy_at(*this, *isochore.theta, Tr);
    }
  }
  return isochore;
}

EosResult<double> AsymptoticPowerLawIsochore::operator()(double temperature) const {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  if (!theta) return theta;
  const EosResult<double> energy = energy_at(*model, *theta, temperature);
  if (!energy) return energy;
  if (!reference_energy) return reference_energy;
  if (auto ok = require_finite_value(gamma); !ok) return std::unexpected(ok.error());
  return eos::finite_result((*energy - *reference_energy) * gamma / volume /
                            kEnergyPerPressureVolume);
}

EosResult<double> Model::thermal_pressure(double volume, double temperature) const {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  const EosResult<AsymptoticPowerLawIsochore> along = isochore(volume);
  if (!along) return std::unexpected(along.error());
  return (*along)(temperature);
}

}  // namespace quandorix::thermal
