// The Dewaele 2006 model: a thermal pressure of three parts, each measured
// from Tr. A quasi-harmonic Debye part, whose Gruneisen parameter falls from
// gamma0 at V0 towards gamma_inf under compression,
//   gamma(V) = gamma_inf + (gamma0 - gamma_inf)*x^beta,
//   theta(V) = theta0*x^(-gamma_inf)*exp((gamma0 - gamma_inf)/beta*(1 - x^beta)),
// and an intrinsic-anharmonic and an electronic part of the same form,
//   P_k = a*k*(1.5nR)*x^k*(T^2 - Tr^2)/V,
// with (k, a) = (anharmonic_m, anharmonic_a) or (electronic_g, electronic_e),
// the coefficients taken unscaled. x = V/V0. Every function of (V, T) tests V,
// then T.
#pragma once

#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/reference_isotherm.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

struct Dewaele2006;

// The thermal pressure along one isochore: theta, E_D(V, Tr), gamma and the
// volume factors a*k*(1.5nR)*x^k of the two quadratic parts are computed
// once, and a failure among them is kept and reported where the thermal
// pressure at (V, T) reports it: every temperature gives the double or failure
// of thermal_pressure(V, T) at half its Debye-function cost.
struct Dewaele2006Isochore {
  const Dewaele2006* model;
  double volume;
  EosResult<double> theta;
  EosResult<double> reference_energy;
  double gamma;
  double anharmonic_factor;
  double electronic_factor;

  // The Debye part at a temperature already tested.
  [[nodiscard]] EosResult<double> vibrational_pressure(double temperature) const;
  [[nodiscard]] EosResult<double> operator()(double temperature) const;
};

struct Dewaele2006 : ReferenceIsotherm {
  double theta0;
  double gamma0;
  double gamma_inf;
  double beta;
  double anharmonic_a;
  double anharmonic_m;
  double electronic_e;
  double electronic_g;
  double n;

  // gamma0 positive and finite; gamma_inf finite, not negative and not above
  // gamma0; Tr, theta0, beta positive and finite; anharmonic_a finite and not
  // negative; anharmonic_m positive and finite; electronic_e finite and not
  // negative; electronic_g and n positive and finite, in that order.
  [[nodiscard]] static EosResult<Dewaele2006> create(const eos::RtEos& rt_eos, double Tr,
                                                     double theta0, double gamma0,
                                                     double gamma_inf, double beta,
                                                     double anharmonic_a, double anharmonic_m,
                                                     double electronic_e, double electronic_g,
                                                     double n);

  // Both test V only.
  [[nodiscard]] EosResult<double> gruneisen_parameter(double volume) const;
  [[nodiscard]] EosResult<double> characteristic_temperature(double volume) const;

  // gamma*(E_D(V, T) - E_D(V, Tr))/V, E_D = (3n)R*T*D3(theta/T).
  [[nodiscard]] EosResult<double> vibrational_pressure_increment(double volume,
                                                                 double temperature) const;
  [[nodiscard]] EosResult<double> anharmonic_pressure_increment(double volume,
                                                                double temperature) const;
  [[nodiscard]] EosResult<double> electronic_pressure_increment(double volume,
                                                                double temperature) const;
  // The three parts summed in that order; zero at Tr, so also the increment.
  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;
  // Tests V.
  [[nodiscard]] EosResult<Dewaele2006Isochore> isochore(double volume) const;

  friend bool operator==(const Dewaele2006&, const Dewaele2006&) = default;
};

static_assert(std::is_trivially_copyable_v<Dewaele2006>);

}  // namespace quandorix::thermal
