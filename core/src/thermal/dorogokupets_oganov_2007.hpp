// The Dorogokupets-Oganov 2007 model: one Helmholtz free energy F(V, T) of two
// B oscillators and two Einstein oscillators (each with a multiplicity and an
// intrinsic-anharmonic term), an electronic term and a thermal-defect term.
// E, S and Cv are its closed-form temperature derivatives; the absolute
// thermal pressure is -dF/dV in closed form, and the thermal pressure its
// difference between T and Tr.
//
// Volume functions, x = V/V0: gamma(V) = gamma_inf + (gamma0 - gamma_inf)*x^beta
// and th_i = theta_i*x^(-gamma_inf)*exp((gamma0 - gamma_inf)/beta*(1 - x^beta)),
// whose volume derivative is -gamma*th_i/V. The oscillators are always taken
// in the order B1, B2, E1, E2.
#pragma once

#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/reference_isotherm.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

// The four thermal functions of one (V, T), from one pass over the terms.
struct DorogokupetsOganovThermalFunctions {
  double helmholtz_free_energy;  // F
  double internal_energy;        // E
  double entropy;                // S = (E - F)/T
  double heat_capacity_v;        // Cv = dE/dT
};

struct DorogokupetsOganov2007 : ReferenceIsotherm {
  double theta_B1;
  double d_B1;
  double m_B1;
  double theta_B2;
  double d_B2;
  double m_B2;
  double theta_E1;
  double m_E1;
  double theta_E2;
  double m_E2;
  double gamma0;
  double gamma_inf;
  double beta;
  double anharmonic_a;
  double anharmonic_m;
  double electronic_e;
  double electronic_g;
  double defect_H;
  double defect_S;
  double n;

  // Tr, the oscillator parameters, gamma0, gamma_inf and beta positive and
  // finite; the anharmonic and electronic coefficients and exponents finite;
  // defect_H positive and finite, defect_S finite, n positive and finite; then
  // |(m_B1 + m_B2 + m_E1 + m_E2) - 3n| <= 0.005 ("oscillator multiplicities").
  [[nodiscard]] static EosResult<DorogokupetsOganov2007> create(
      const eos::RtEos& rt_eos, double Tr, double theta_B1, double d_B1, double m_B1,
      double theta_B2, double d_B2, double m_B2, double theta_E1, double m_E1, double theta_E2,
      double m_E2, double gamma0, double gamma_inf, double beta, double anharmonic_a,
      double anharmonic_m, double electronic_e, double electronic_g, double defect_H,
      double defect_S, double n);

  // F, E, S and Cv together; V, then T, tested; any of the four not finite
  // fails the whole call.
  [[nodiscard]] EosResult<DorogokupetsOganovThermalFunctions> thermal_functions(
      double volume, double temperature) const;

  // One of the four, each from a full pass.
  [[nodiscard]] EosResult<double> thermal_energy(double volume, double temperature) const;
  [[nodiscard]] EosResult<double> thermal_entropy(double volume, double temperature) const;
  [[nodiscard]] EosResult<double> thermal_helmholtz_free_energy(double volume,
                                                                double temperature) const;
  [[nodiscard]] EosResult<double> heat_capacity_v(double volume, double temperature) const;

  // -(dF/dV)_T as a pressure (not measured from Tr).
  [[nodiscard]] EosResult<double> absolute_thermal_pressure(double volume,
                                                            double temperature) const;
  // P_abs(V, T) - P_abs(V, Tr): exactly 0 at Tr, so it is its own increment.
  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;

  // E + V*P_abs and F + V*P_abs (as energies): the pass first, then P_abs.
  [[nodiscard]] EosResult<double> thermal_enthalpy(double volume, double temperature) const;
  [[nodiscard]] EosResult<double> thermal_gibbs_free_energy(double volume,
                                                            double temperature) const;

  // The thermodynamic parameter V*alpha*K_T/Cv (alpha, then K_T, then Cv),
  // which depends on T; not gamma(V).
  [[nodiscard]] EosResult<double> gruneisen_parameter(double volume, double temperature) const;

  friend bool operator==(const DorogokupetsOganov2007&, const DorogokupetsOganov2007&) = default;
};

static_assert(std::is_trivially_copyable_v<DorogokupetsOganov2007>);

}  // namespace quandorix::thermal
