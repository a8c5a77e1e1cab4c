// The multi-oscillator Gruneisen model: the Gruneisen parameter follows from
// the reference isotherm's P, K and K' through a free-volume expression with
// the exponent t_x = t - beta*x^(1/3),
//   gamma = (9KK' + (2P t_x - 3K) - 6 t_x K) / (6(3K - 2P t_x)) + delta,
// the characteristic temperatures scale by r(V) = exp(integral from x to 1 of
// gamma(x')/x' dx'), and the thermal pressure sums two B and two Einstein
// oscillators (each with its multiplicity) plus a term quadratic in T.
//
// Everything that depends on V alone (the isotherm at V, the 32-panel
// integral with the isotherm at every integrand point, the four oscillator
// energies at Tr) is gathered once per volume in a MultiOscillatorState, which
// is then evaluated at any temperature for four oscillator energies.
#pragma once

#include <cmath>
#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/reference_isotherm.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

// The volume-dependent part of the model at one volume.
struct MultiOscillatorState {
  double volume;
  double gamma;
  double theta_B;
  double theta_B1;
  double theta_E1;
  double theta_E2;
  // R*gamma/V times the weighted sum of the oscillator energies at Tr.
  double reference_sum;
  // The coefficient of (T^2 - Tr^2): anharmonic and electronic terms.
  double C2;
};

struct MultiOscillatorGruneisenThermalEOS;

// The thermal pressure along one isochore, from the state computed once.
struct MultiOscillatorIsochore {
  const MultiOscillatorGruneisenThermalEOS* model;
  MultiOscillatorState state;
  [[nodiscard]] EosResult<double> operator()(double temperature) const;
};

struct MultiOscillatorGruneisenThermalEOS : ReferenceIsotherm {
  double QE1o;
  double mE1;
  double QE2o;
  double mE2;
  double delta;
  double t;
  double a_0;
  double m;
  double g;
  double e_0;
  double beta;
  double QBo;
  double d;
  double mb;
  double QB1o;
  double d1;
  double mb1;
  double n;

  // Tr, QE1o positive; mE1 finite, not negative; QE2o positive; mE2 finite,
  // not negative; delta, t, a_0, m, g, e_0, beta finite; QBo, d positive; mb
  // finite, not negative; QB1o, d1 positive; mb1 finite, not negative; n
  // positive (positive meaning positive and finite). No relation between the
  // multiplicities and n.
  [[nodiscard]] static EosResult<MultiOscillatorGruneisenThermalEOS> create(
      const eos::RtEos& rt_eos, double Tr, double QE1o, double mE1, double QE2o, double mE2,
      double delta, double t, double a_0, double m, double g, double e_0, double beta,
      double QBo, double d, double mb, double QB1o, double d1, double mb1, double n);

  // The state at V: V tested, the isotherm's P, K and K' at V, the volume
  // ratio tested, gamma, r(V) by the integral, the energies at Tr, then gamma
  // and r tested finite, the reference sum and C2.
  [[nodiscard]] EosResult<MultiOscillatorState> state_at(double volume) const;

  // The thermal pressure relative to Tr at the state's volume; T tested.
  [[nodiscard]] EosResult<double> thermal_pressure_from_state(const MultiOscillatorState& state,
                                                              double temperature) const;

  // state_at(V), then thermal_pressure_from_state(T): measured from Tr and so
  // its own increment.
  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;

  // The temperature inversion evaluates this closure at a fixed volume.
  [[nodiscard]] EosResult<MultiOscillatorIsochore> isochore(double volume) const;

  friend bool operator==(const MultiOscillatorGruneisenThermalEOS&,
                         const MultiOscillatorGruneisenThermalEOS&) = default;
};

static_assert(std::is_trivially_copyable_v<MultiOscillatorGruneisenThermalEOS>);

// The free-volume Gruneisen expression without delta, from the isotherm's P,
// K, K' and the exponent t_x: numerator ((2P t_x - 3K) + 9KK') - 6 t_x K over
// (3K - 2P t_x)*6.
[[nodiscard]] inline double free_volume_gruneisen(double p, double k, double k_prime,
                                                  double t_x) {
  const double two_p_t = 2.0 * p * t_x;
  return ((two_p_t - 3.0 * k) + 9.0 * k * k_prime - 6.0 * t_x * k) / ((3.0 * k - two_p_t) * 6.0);
}

// The relative step of K' inside the model.
inline constexpr double kMultiOscillatorBulkModulusDerivativeStep = 1e-6;

// (gamma(x) + delta)/x with P, K and K' of the isotherm at V0*x, the first
// failure of the isotherm returned unchanged. Defined here so that the panel
// quadrature inlines it.
[[nodiscard]] inline EosResult<double> gruneisen_integrand(
    const MultiOscillatorGruneisenThermalEOS& model, double x) {
  const eos::RtEos& isotherm = model.rt_eos;
  const double volume = isotherm.reference_volume() * x;
  const EosResult<double> p = isotherm.pressure(volume);
  if (!p) return p;
  const EosResult<double> k = isotherm.bulk_modulus(volume);
  if (!k) return k;
  const EosResult<double> k_prime =
      isotherm.bulk_modulus_derivative(volume, kMultiOscillatorBulkModulusDerivativeStep);
  if (!k_prime) return k_prime;
  const double t_x = model.t - model.beta * std::cbrt(x);
  return eos::finite_result((free_volume_gruneisen(*p, *k, *k_prime, t_x) + model.delta) / x);
}

}  // namespace quandorix::thermal
