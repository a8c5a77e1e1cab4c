#include "thermal/dorogokupets_oganov_2007.hpp"

#include <array>
#include <cmath>

#include "thermal/oscillator_energies.hpp"
#include "thermal/parameter_checks.hpp"
#include "thermal/thermal_constants.hpp"
#include "thermal/thermal_derived.hpp"
#include "thermal/weighted_term.hpp"

namespace quandorix::thermal {
namespace {

using Model = DorogokupetsOganov2007;

// What depends on the volume alone.
struct VolumeFunctions {
  double x;      // V/V0
  double gamma;  // gamma_inf + (gamma0 - gamma_inf)*x^beta
  double scale;  // th_i/theta_i = x^(-gamma_inf)*exp((gamma0 - gamma_inf)/beta*(1 - x^beta))
  double anharmonic;  // anharmonic_a*1e-6*x^anharmonic_m/6, times w_i gives k_i
};

VolumeFunctions volume_functions(const Model& m, double volume) {
  const double x = volume / m.rt_eos.reference_volume();
  const double x_beta = std::pow(x, m.beta);
  const double spread = m.gamma0 - m.gamma_inf;
  return {x, m.gamma_inf + spread * x_beta,
          std::pow(x, -m.gamma_inf) * std::exp(spread / m.beta * (1.0 - x_beta)),
          weighted_term(m.anharmonic_a, m.anharmonic_a * 1e-6 * std::pow(x, m.anharmonic_m) / 6.0)};
}

enum class Kind : bool { B, Einstein };

struct Oscillator {
  Kind kind;
  double theta;         // at V0
  double d;             // shape (B oscillators only)
  double multiplicity;  // m_i
};

std::array<Oscillator, 4> oscillators(const Model& m) {
  return {{{Kind::B, m.theta_B1, m.d_B1, m.m_B1},
           {Kind::B, m.theta_B2, m.d_B2, m.m_B2},
           {Kind::Einstein, m.theta_E1, 0.0, m.m_E1},
           {Kind::Einstein, m.theta_E2, 0.0, m.m_E2}}};
}

// The Einstein occupation n = 1/(e^(th/T) - 1), as e^-u/(-expm1(-u)), with
// A = n + 1/2 and N = n(n + 1) = -dn/du; and the anharmonic
// G = (3A^2 - 1/2)*th^2 with 6*th^3*A*N/T, the part of its th-derivative
// (times th) that comes through A.
struct Occupation {
  double a;
  double nn;
  double g;
  double g_through_a;
};

Occupation occupation(double theta, double temperature) {
  const double u = theta / temperature;
  const double occupied = std::exp(-u) / -std::expm1(-u);
  const double a = occupied + 0.5;
  const double nn = occupied * (occupied + 1.0);
  const double theta2 = theta * theta;
  return {a, nn, (3.0 * (a * a) - 0.5) * theta2, 6.0 * (theta2 * theta) * a * nn / temperature};
}

struct Terms {
  double f;
  double e;
  double cv;
};

// The quasi-harmonic F, E and Cv of one oscillator of weight w = R*m_i.
Terms quasi_harmonic(const Oscillator& o, double theta, double temperature, double w,
                     const Occupation& occ) {
  if (o.kind == Kind::Einstein) {
    const double u = theta / temperature;
    return {w * (theta / 2.0 + temperature * std::log(-std::expm1(-u))), w * theta * occ.a,
            weighted_term(occ.nn, w * (u * u) * occ.nn)};
  }
  const double d = o.d;
  const double q = theta / (d * temperature);
  const double exponent = -d * std::log1p(q);
  const double u = std::exp(exponent);
  const double one_minus_u = -std::expm1(exponent);
  const double c = u / one_minus_u;
  const double p = theta / (temperature * (1.0 + q));
  const double zero_point = (d - 1.0) * theta / (2.0 * d);
  return {w * (zero_point + temperature * std::log(one_minus_u)),
          w * (zero_point + p * temperature * c),
          weighted_term(c, w * p * (q * c / (1.0 + q) + (c + 1.0) * p * c))};
}

// The anharmonic F, E and Cv of one oscillator with k = k_i; Cv is -T times
// the second temperature derivative of F = k*G. Nothing when k is 0; far
// below theta, N underflows to 0 while 1/T^3 overflows.
Terms anharmonic(double k, double theta, double temperature, const Occupation& occ) {
  if (k == 0.0) return {0.0, 0.0, 0.0};
  const double theta3 = theta * theta * theta;
  const double t3 = temperature * temperature * temperature;
  return {k * occ.g, k * (occ.g - occ.g_through_a),
          weighted_term(occ.nn, 6.0 * k * theta3 * occ.nn *
                                    (2.0 * occ.a * temperature -
                                     (2.0 * (occ.a * occ.a) + occ.nn) * theta) /
                                    t3)};
}

// The zero-point-inclusive energy of one oscillator per unit weight.
EosResult<double> oscillator_energy(const Oscillator& o, double theta, double temperature) {
  if (o.kind == Kind::B) return b_oscillator_energy(theta, temperature, o.d);
  return einstein_oscillator_energy(theta, temperature);
}

// One of the four thermal functions, from a full pass.
EosResult<double> one_of(const Model& m, double volume, double temperature,
                         double DorogokupetsOganovThermalFunctions::*member) {
  const auto functions = m.thermal_functions(volume, temperature);
  if (!functions) return std::unexpected(functions.error());
  return (*functions).*member;
}

Check check_state(double volume, double temperature) {
  if (auto ok = check_volume(volume); !ok) return ok;
  return check_temperature(temperature);
}

}  // namespace

EosResult<Model> Model::create(const eos::RtEos& rt_eos, double Tr, double theta_B1, double d_B1,
                               double m_B1, double theta_B2, double d_B2, double m_B2,
                               double theta_E1, double m_E1, double theta_E2, double m_E2,
                               double gamma0, double gamma_inf, double beta, double anharmonic_a,
                               double anharmonic_m, double electronic_e, double electronic_g,
                               double defect_H, double defect_S, double n) {
  using enum ParameterRule;
  const Check tests = run_parameter_tests({
      {"Tr", Tr, PositiveFinite},
      {"theta_B1", theta_B1, PositiveFinite},
      {"d_B1", d_B1, PositiveFinite},
      {"m_B1", m_B1, PositiveFinite},
      {"theta_B2", theta_B2, PositiveFinite},
      {"d_B2", d_B2, PositiveFinite},
      {"m_B2", m_B2, PositiveFinite},
      {"theta_E1", theta_E1, PositiveFinite},
      {"m_E1", m_E1, PositiveFinite},
      {"theta_E2", theta_E2, PositiveFinite},
      {"m_E2", m_E2, PositiveFinite},
      {"gamma0", gamma0, PositiveFinite},
      {"gamma_inf", gamma_inf, PositiveFinite},
      {"beta", beta, PositiveFinite},
      {"anharmonic_a", anharmonic_a, Finite},
      {"anharmonic_m", anharmonic_m, Finite},
      {"electronic_e", electronic_e, Finite},
      {"electronic_g", electronic_g, Finite},
      {"defect_H", defect_H, PositiveFinite},
      {"defect_S", defect_S, Finite},
      {"n", n, PositiveFinite},
  });
  if (!tests) return std::unexpected(tests.error());
  // The multiplicities summed in the order B1, B2, E1, E2, then -3n added.
  const double excess = m_B1 + m_B2 + m_E1 + m_E2 + -3.0 * n;
  if (!(std::fabs(excess) <= 0.005)) {
    return std::unexpected(EosError::invalid_parameter("oscillator multiplicities",
                                                       "must sum to three times the atom count"));
  }
  return Model{{rt_eos, Tr},    theta_B1,     d_B1,         m_B1,         theta_B2,
               d_B2,            m_B2,         theta_E1,     m_E1,         theta_E2,
               m_E2,            gamma0,       gamma_inf,    beta,         anharmonic_a,
               anharmonic_m,    electronic_e, electronic_g, defect_H,     defect_S,
               n};
}

EosResult<DorogokupetsOganovThermalFunctions> Model::thermal_functions(double volume,
                                                                      double temperature) const {
  if (auto ok = check_state(volume, temperature); !ok) return std::unexpected(ok.error());
  const VolumeFunctions vf = volume_functions(*this, volume);

  double f = 0.0;
  double e = 0.0;
  double cv = 0.0;
  for (const Oscillator& o : oscillators(*this)) {
    const double theta = o.theta * vf.scale;
    const double w = kGasConstant * o.multiplicity;
    const Occupation occ = occupation(theta, temperature);
    const Terms harmonic = quasi_harmonic(o, theta, temperature, w, occ);
    const Terms anharmonic_terms = anharmonic(vf.anharmonic * w, theta, temperature, occ);
    f = f + harmonic.f + anharmonic_terms.f;
    e = e + harmonic.e + anharmonic_terms.e;
    cv = cv + harmonic.cv + anharmonic_terms.cv;
  }

  const double t2 = temperature * temperature;
  const double c_n = 1.5 * n * kGasConstant;
  const double c_e =
      weighted_term(electronic_e, c_n * electronic_e * 1e-6 * std::pow(vf.x, electronic_g));
  const double x2 = vf.x * vf.x;
  const double activation = defect_H / (temperature * x2);
  const double v = std::exp(defect_S / vf.x - activation);

  // Far below H the defects' Boltzmann factor v underflows to 0 while
  // (H/T)^2 overflows; a zero electronic coefficient meets an overflowing T^2.
  const double helmholtz = f + weighted_term(c_e, -c_e * t2) + -c_n * temperature * v;
  if (auto ok = require_finite_value(helmholtz); !ok) return std::unexpected(ok.error());
  const double energy = e + weighted_term(c_e, c_e * t2) + c_n * v * defect_H / x2;
  const double entropy = (energy - helmholtz) / temperature;
  const double heat_capacity =
      cv + 2.0 * c_e * temperature + weighted_term(v, c_n * v * (activation * activation));
  for (double value : {energy, entropy, heat_capacity}) {
    if (auto ok = require_finite_value(value); !ok) return std::unexpected(ok.error());
  }
  return DorogokupetsOganovThermalFunctions{helmholtz, energy, entropy, heat_capacity};
}

EosResult<double> Model::thermal_energy(double volume, double temperature) const {
  return one_of(*this, volume, temperature, &DorogokupetsOganovThermalFunctions::internal_energy);
}

EosResult<double> Model::thermal_entropy(double volume, double temperature) const {
  return one_of(*this, volume, temperature, &DorogokupetsOganovThermalFunctions::entropy);
}

EosResult<double> Model::thermal_helmholtz_free_energy(double volume, double temperature) const {
  return one_of(*this, volume, temperature,
                &DorogokupetsOganovThermalFunctions::helmholtz_free_energy);
}

EosResult<double> Model::heat_capacity_v(double volume, double temperature) const {
  return one_of(*this, volume, temperature, &DorogokupetsOganovThermalFunctions::heat_capacity_v);
}

EosResult<double> Model::absolute_thermal_pressure(double volume, double temperature) const {
  if (auto ok = check_state(volume, temperature); !ok) return std::unexpected(ok.error());
  const VolumeFunctions vf = volume_functions(*this, volume);
  const std::array<Oscillator, 4> all = oscillators(*this);

  // The quasi-harmonic part: -dF_i/dV = gamma/V * w_i * e_i, e_i the
  // oscillator's energy with zero point.
  double harmonic = 0.0;
  for (const Oscillator& o : all) {
    const EosResult<double> energy = oscillator_energy(o, o.theta * vf.scale, temperature);
    if (!energy) return energy;
    harmonic = harmonic + kGasConstant * o.multiplicity * *energy;
  }
  double sum = vf.gamma / volume * harmonic;
  // The anharmonic part: k_i varies as x^m, G_i through th_i and A_i.
  for (const Oscillator& o : all) {
    const double theta = o.theta * vf.scale;
    const double k = vf.anharmonic * (kGasConstant * o.multiplicity);
    if (k == 0.0) continue;
    const Occupation occ = occupation(theta, temperature);
    sum = sum + k / volume * (vf.gamma * (2.0 * occ.g - occ.g_through_a) - anharmonic_m * occ.g);
  }
  const double c_n = 1.5 * n * kGasConstant;
  const double x2 = vf.x * vf.x;
  const double v = std::exp(defect_S / vf.x - defect_H / (temperature * x2));
  const double electronic = weighted_term(
      electronic_e, c_n * electronic_e * 1e-6 * electronic_g * std::pow(vf.x, electronic_g));
  sum = sum + weighted_term(electronic, electronic * (temperature * temperature) / volume) +
        weighted_term(v, c_n * temperature * v *
                             (2.0 * defect_H / (temperature * x2) - defect_S / vf.x) / volume);
  return eos::finite_result(sum / kEnergyPerPressureVolume);
}

EosResult<double> Model::thermal_pressure(double volume, double temperature) const {
  const EosResult<double> at_temperature = absolute_thermal_pressure(volume, temperature);
  if (!at_temperature) return at_temperature;
  const EosResult<double> at_reference = absolute_thermal_pressure(volume, Tr);
  if (!at_reference) return at_reference;
  return eos::finite_result(*at_temperature - *at_reference);
}

namespace {

// X + V*P_abs as an energy, X = E or F of the pass made first.
template <class Select>
EosResult<double> plus_pressure_volume(const Model& m, double volume, double temperature,
                                       Select select) {
  const auto functions = m.thermal_functions(volume, temperature);
  if (!functions) return std::unexpected(functions.error());
  const EosResult<double> pressure = m.absolute_thermal_pressure(volume, temperature);
  if (!pressure) return pressure;
  return eos::finite_result(select(*functions) + volume * *pressure * kEnergyPerPressureVolume);
}

}  // namespace

EosResult<double> Model::thermal_enthalpy(double volume, double temperature) const {
  return plus_pressure_volume(*this, volume, temperature,
                              [](const auto& functions) { return functions.internal_energy; });
}

EosResult<double> Model::thermal_gibbs_free_energy(double volume, double temperature) const {
  return plus_pressure_volume(*this, volume, temperature, [](const auto& functions) {
    return functions.helmholtz_free_energy;
  });
}

EosResult<double> Model::gruneisen_parameter(double volume, double temperature) const {
  const EosResult<double> alpha =
      finite_difference_thermal_expansivity(*this, volume, temperature, kExpansivityRelativeStep);
  if (!alpha) return alpha;
  const EosResult<double> k =
      finite_difference_bulk_modulus(*this, volume, temperature, kBulkModulusRelativeStep);
  if (!k) return k;
  const EosResult<double> cv = heat_capacity_v(volume, temperature);
  if (!cv) return cv;
  return eos::finite_result(volume * (*alpha * *k) * kEnergyPerPressureVolume / *cv);
}

}  // namespace quandorix::thermal
