#include "thermal/dewaele_2006.hpp"

#include <cmath>
#include <string_view>

#include "thermal/debye_energy.hpp"
#include "thermal/thermal_constants.hpp"

namespace quandorix::thermal {
namespace {

constexpr std::string_view kMustNotBeNegative = "must not be negative";

double volume_ratio(const Dewaele2006& m, double volume) {
  return volume / m.rt_eos.reference_volume();
}

// At V0 the powers are exactly 1, so theta is theta0 exactly; gamma is
// gamma_inf + (gamma0 - gamma_inf), which rounds when the difference does.
double gamma_at(const Dewaele2006& m, double x) {
  return m.gamma_inf + (m.gamma0 - m.gamma_inf) * std::pow(x, m.beta);
}

double theta_at(const Dewaele2006& m, double x) {
  return m.theta0 * std::pow(x, -m.gamma_inf) *
         std::exp((m.gamma0 - m.gamma_inf) / m.beta * (1.0 - std::pow(x, m.beta)));
}

// a*k*(1.5nR)*x^k, the part of a quadratic term that depends on V alone.
double quadratic_factor(const Dewaele2006& m, double coefficient, double exponent,
                        double volume) {
  const double c = 1.5 * m.n * kGasConstant;
  return coefficient * exponent * c * std::pow(volume_ratio(m, volume), exponent);
}

// factor*(T^2 - Tr^2)/V as a pressure, at a state already tested.
EosResult<double> quadratic_term(const Dewaele2006& m, double factor, double volume,
                                 double temperature) {
  return eos::finite_result(factor * (temperature * temperature - m.Tr * m.Tr) / volume /
                            kEnergyPerPressureVolume);
}

double debye_scale(const Dewaele2006& m) { return 3.0 * m.n * kGasConstant; }

Check check_state(double volume, double temperature) {
  if (auto ok = check_volume(volume); !ok) return ok;
  return check_temperature(temperature);
}

EosResult<double> checked_quadratic_term(const Dewaele2006& m, double coefficient,
                                         double exponent, double volume, double temperature) {
  if (auto ok = check_state(volume, temperature); !ok) return std::unexpected(ok.error());
  return quadratic_term(m, quadratic_factor(m, coefficient, exponent, volume), volume,
                        temperature);
}

// InvalidParameter "<field>" "must not be negative" for x < 0 (after a finite test).
Check require_not_negative(std::string_view field, double x) {
  if (eos::is_non_negative(x)) return {};
  return std::unexpected(EosError::invalid_parameter(field, kMustNotBeNegative));
}

}  // namespace

EosResult<Dewaele2006> Dewaele2006::create(const eos::RtEos& rt_eos, double Tr, double theta0,
                                           double gamma0, double gamma_inf, double beta,
                                           double anharmonic_a, double anharmonic_m,
                                           double electronic_e, double electronic_g, double n) {
  if (auto ok = require_positive_parameter("gamma0", gamma0); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = require_finite_parameter("gamma_inf", gamma_inf); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = require_not_negative("gamma_inf", gamma_inf); !ok) {
    return std::unexpected(ok.error());
  }
  if (!(gamma_inf <= gamma0)) {
    return std::unexpected(EosError::invalid_parameter("gamma_inf", "must not exceed gamma0"));
  }
  const struct {
    const char* field;
    double value;
  } positive[] = {{"Tr", Tr}, {"theta0", theta0}, {"beta", beta}};
  for (const auto& [field, value] : positive) {
    if (auto ok = require_positive_parameter(field, value); !ok) {
      return std::unexpected(ok.error());
    }
  }
  // Each quadratic part: its coefficient finite and not negative, then its
  // volume exponent positive and finite.
  const struct {
    const char* coefficient_field;
    double coefficient;
    const char* exponent_field;
    double exponent;
  } quadratic[] = {{"anharmonic_a", anharmonic_a, "anharmonic_m", anharmonic_m},
                   {"electronic_e", electronic_e, "electronic_g", electronic_g}};
  for (const auto& term : quadratic) {
    if (auto ok = require_finite_parameter(term.coefficient_field, term.coefficient); !ok) {
      return std::unexpected(ok.error());
    }
    if (auto ok = require_not_negative(term.coefficient_field, term.coefficient); !ok) {
      return std::unexpected(ok.error());
    }
    if (auto ok = require_positive_parameter(term.exponent_field, term.exponent); !ok) {
      return std::unexpected(ok.error());
    }
  }
  if (auto ok = require_positive_parameter("n", n); !ok) return std::unexpected(ok.error());
  return Dewaele2006{{rt_eos, Tr},  theta0,       gamma0,       gamma_inf,    beta,
                     anharmonic_a, anharmonic_m, electronic_e, electronic_g, n};
}

EosResult<double> Dewaele2006::gruneisen_parameter(double volume) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  return eos::finite_result(gamma_at(*this, volume_ratio(*this, volume)));
}

EosResult<double> Dewaele2006::characteristic_temperature(double volume) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  return eos::finite_result(theta_at(*this, volume_ratio(*this, volume)));
}

EosResult<Dewaele2006Isochore> Dewaele2006::isochore(double volume) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  const double x = volume_ratio(*this, volume);
  Dewaele2006Isochore isochore{this,
                               volume,
                               eos::finite_result(theta_at(*this, x)),
                               0.0,
                               gamma_at(*this, x),
                               quadratic_factor(*this, anharmonic_a, anharmonic_m, volume),
                               quadratic_factor(*this, electronic_e, electronic_g, volume)};
  if (isochore.theta) {
    isochore.reference_energy = debye_thermal_energy(*isochore.theta, debye_scale(*this), Tr);
  }
  return isochore;
}

EosResult<double> Dewaele2006Isochore::vibrational_pressure(double temperature) const {
  if (!theta) return theta;
  const EosResult<double> energy =
      debye_thermal_energy(*theta, debye_scale(*model), temperature);
  if (!energy) return energy;
  if (!reference_energy) return reference_energy;
  if (auto ok = require_finite_value(gamma); !ok) return std::unexpected(ok.error());
  return eos::finite_result(gamma * (*energy - *reference_energy) / volume /
                            kEnergyPerPressureVolume);
}

EosResult<double> Dewaele2006Isochore::operator()(double temperature) const {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  const EosResult<double> vibrational = vibrational_pressure(temperature);
  if (!vibrational) return vibrational;
  const EosResult<double> anharmonic =
      quadratic_term(*model, anharmonic_factor, volume, temperature);
  if (!anharmonic) return anharmonic;
  const EosResult<double> electronic =
      quadratic_term(*model, electronic_factor, volume, temperature);
  if (!electronic) return electronic;
  return eos::finite_result(*vibrational + *anharmonic + *electronic);
}

EosResult<double> Dewaele2006::vibrational_pressure_increment(double volume,
                                                              double temperature) const {
  const EosResult<Dewaele2006Isochore> along = isochore(volume);
  if (!along) return std::unexpected(along.error());
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  return along->vibrational_pressure(temperature);
}

EosResult<double> Dewaele2006::anharmonic_pressure_increment(double volume,
                                                             double temperature) const {
  return checked_quadratic_term(*this, anharmonic_a, anharmonic_m, volume, temperature);
}

EosResult<double> Dewaele2006::electronic_pressure_increment(double volume,
                                                             double temperature) const {
  return checked_quadratic_term(*this, electronic_e, electronic_g, volume, temperature);
}

EosResult<double> Dewaele2006::thermal_pressure(double volume, double temperature) const {
  const EosResult<Dewaele2006Isochore> along = isochore(volume);
  if (!along) return std::unexpected(along.error());
  return (*along)(temperature);
}

}  // namespace quandorix::thermal
