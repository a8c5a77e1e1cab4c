#include "thermal/multi_oscillator_gruneisen.hpp"

#include <array>
#include <cmath>

#include "thermal/oscillator_energies.hpp"
#include "thermal/panel_quadrature.hpp"
#include "thermal/parameter_checks.hpp"
#include "thermal/thermal_constants.hpp"

namespace quandorix::thermal {
namespace {

using Model = MultiOscillatorGruneisenThermalEOS;

// The oscillator energies with zero point at T, in the order B, B1, E1, E2.
using Energies = std::array<double, 4>;

EosResult<Energies> oscillator_energies(const Model& model, const MultiOscillatorState& state,
                                        double temperature) {
  const EosResult<double> b = b_oscillator_energy(state.theta_B, temperature, model.d);
  if (!b) return std::unexpected(b.error());
  const EosResult<double> b1 = b_oscillator_energy(state.theta_B1, temperature, model.d1);
  if (!b1) return std::unexpected(b1.error());
  const EosResult<double> e1 = einstein_oscillator_energy(state.theta_E1, temperature);
  if (!e1) return std::unexpected(e1.error());
  const EosResult<double> e2 = einstein_oscillator_energy(state.theta_E2, temperature);
  if (!e2) return std::unexpected(e2.error());
  return Energies{*b, *b1, *e1, *e2};
}

// R*gamma/V times the weighted energies, each term ((m_i*R)*E_i)*gamma/V and
// the terms added in the order B, B1, E1, E2. The sum at T and the one at Tr
// are formed by these same operations, so their difference vanishes exactly
// at Tr, zero-point energies included.
double weighted_sum(const Model& model, double gamma, double volume, const Energies& e) {
  const double weights[] = {model.mb, model.mb1, model.mE1, model.mE2};
  double sum = weights[0] * kGasConstant * e[0] * gamma / volume;
  for (int i = 1; i < 4; ++i) sum = sum + weights[i] * kGasConstant * e[i] * gamma / volume;
  return sum;
}

}  // namespace

EosResult<Model> Model::create(const eos::RtEos& rt_eos, double Tr, double QE1o, double mE1,
                               double QE2o, double mE2, double delta, double t, double a_0,
                               double m, double g, double e_0, double beta, double QBo, double d,
                               double mb, double QB1o, double d1, double mb1, double n) {
  using enum ParameterRule;
  const Check tests = run_parameter_tests({
      {"Tr", Tr, PositiveFinite},
      {"QE1o", QE1o, PositiveFinite},
      {"mE1", mE1, FiniteNotNegative},
      {"QE2o", QE2o, PositiveFinite},
      {"mE2", mE2, FiniteNotNegative},
      {"delta", delta, Finite},
      {"t", t, Finite},
      {"a_0", a_0, Finite},
      {"m", m, Finite},
      {"g", g, Finite},
      {"e_0", e_0, Finite},
      {"beta", beta, Finite},
      {"QBo", QBo, PositiveFinite},
      {"d", d, PositiveFinite},
      {"mb", mb, FiniteNotNegative},
      {"QB1o", QB1o, PositiveFinite},
      {"d1", d1, PositiveFinite},
      {"mb1", mb1, FiniteNotNegative},
      {"n", n, PositiveFinite},
  });
  if (!tests) return std::unexpected(tests.error());
  return Model{{rt_eos, Tr}, QE1o, mE1, QE2o, mE2, delta, t,   a_0, m,   g,
               e_0,          beta, QBo, d,    mb,  QB1o,  d1,  mb1, n};
}

EosResult<MultiOscillatorState> Model::state_at(double volume) const {
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  const EosResult<double> p = rt_eos.pressure(volume);
  if (!p) return std::unexpected(p.error());
  const EosResult<double> k = rt_eos.bulk_modulus(volume);
  if (!k) return std::unexpected(k.error());
  const EosResult<double> k_prime =
      rt_eos.bulk_modulus_derivative(volume, kMultiOscillatorBulkModulusDerivativeStep);
  if (!k_prime) return std::unexpected(k_prime.error());
  const double x = volume / rt_eos.reference_volume();
  if (auto ok = require_positive_state("volume ratio", x); !ok) return std::unexpected(ok.error());
  const double gamma = free_volume_gruneisen(*p, *k, *k_prime, t - beta * std::cbrt(x)) + delta;

  // ln r = integral from x to 1 of gamma/x' (negative for x > 1).
  const EosResult<double> log_ratio = integrate_32_panels(
      [this](double x_prime) { return gruneisen_integrand(*this, x_prime); }, x, 1.0);
  if (!log_ratio) return std::unexpected(log_ratio.error());
  const double r = std::exp(*log_ratio);

  MultiOscillatorState state{volume, gamma, QBo * r, QB1o * r, QE1o * r, QE2o * r, 0.0, 0.0};
  const EosResult<Energies> at_reference = oscillator_energies(*this, state, Tr);
  if (!at_reference) return std::unexpected(at_reference.error());
  if (!eos::is_finite(gamma) || !eos::is_finite(r)) {
    return std::unexpected(EosError::non_finite_result());
  }
  state.reference_sum = weighted_sum(*this, gamma, volume, *at_reference);
  if (auto ok = require_finite_value(state.reference_sum); !ok) {
    return std::unexpected(ok.error());
  }
  state.C2 = (g * (std::pow(x, g) * e_0) + m * (std::pow(x, m) * a_0)) *
             (n * 1.5 * kGasConstant / 1000000.0 / volume);
  if (auto ok = require_finite_value(state.C2); !ok) return std::unexpected(ok.error());
  return state;
}

EosResult<double> Model::thermal_pressure_from_state(const MultiOscillatorState& state,
                                                     double temperature) const {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  const EosResult<Energies> energies = oscillator_energies(*this, state, temperature);
  if (!energies) return std::unexpected(energies.error());
  const double sum = weighted_sum(*this, state.gamma, state.volume, *energies);
  return eos::finite_result(
      ((temperature * temperature - Tr * Tr) * state.C2 + (sum - state.reference_sum)) /
      kEnergyPerPressureVolume);
}

EosResult<double> Model::thermal_pressure(double volume, double temperature) const {
  const EosResult<MultiOscillatorState> state = state_at(volume);
  if (!state) return std::unexpected(state.error());
  return thermal_pressure_from_state(*state, temperature);
}

EosResult<MultiOscillatorIsochore> Model::isochore(double volume) const {
  const EosResult<MultiOscillatorState> state = state_at(volume);
  if (!state) return std::unexpected(state.error());
  return MultiOscillatorIsochore{this, *state};
}

EosResult<double> MultiOscillatorIsochore::operator()(double temperature) const {
  return model->thermal_pressure_from_state(state, temperature);
}

}  // namespace quandorix::thermal
