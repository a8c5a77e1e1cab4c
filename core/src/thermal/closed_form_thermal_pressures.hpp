// Three models whose thermal pressure is a short closed formula in V and T,
// with no energies: a constant alpha*K_T, an alpha*K_T linear in ln V, and a
// second-order Taylor expansion in the strain eta = 1 - V/V0 and in T about
// (eta0, Tr). Each thermal pressure tests V, then T, then its result.
#pragma once

#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/reference_isotherm.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

// P_th = alpha_KT*(T - Tr), measured from Tr and so its own increment; the
// volume is tested although it is not used.
struct LinearThermalPressure : ReferenceIsotherm {
  double alpha_KT;

  // Tr positive and finite, then alpha_KT finite.
  [[nodiscard]] static EosResult<LinearThermalPressure> create(const eos::RtEos& rt_eos, double Tr,
                                                               double alpha_KT);

  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;

  friend bool operator==(const LinearThermalPressure&, const LinearThermalPressure&) = default;
};

// P_th = (alpha_KT_ref + dK_dT_V*ln(V0/V))*(T - Tr), its own increment.
struct LogVolumeThermalPressure : ReferenceIsotherm {
  double alpha_KT_ref;
  double dK_dT_V;

  // Tr positive and finite, then alpha_KT_ref and dK_dT_V finite.
  [[nodiscard]] static EosResult<LogVolumeThermalPressure> create(const eos::RtEos& rt_eos,
                                                                  double Tr, double alpha_KT_ref,
                                                                  double dK_dT_V);

  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;

  friend bool operator==(const LogVolumeThermalPressure&,
                         const LogVolumeThermalPressure&) = default;
};

// P_th = c0 + c1*deta + c2*dT + c3/2*deta^2 + c4/2*dT^2 + c5/2*dT*deta with
// deta = eta - eta0 and dT = T - Tr. It is not measured from Tr (at T = Tr it
// is c0 + c1*deta + c3/2*deta^2), so its increment is a separate difference.
struct SecondOrderTaylorThermalPressure : ReferenceIsotherm {
  double eta0;
  double c0;
  double c1;
  double c2;
  double c3;
  double c4;
  double c5;

  // Tr positive and finite, then eta0, c0 ... c5 finite in that order.
  [[nodiscard]] static EosResult<SecondOrderTaylorThermalPressure> create(
      const eos::RtEos& rt_eos, double Tr, double eta0, double c0, double c1, double c2,
      double c3, double c4, double c5);

  [[nodiscard]] EosResult<double> thermal_pressure(double volume, double temperature) const;
  // P_th(V, T) - P_th(V, Tr), Tr tested as a temperature between the two.
  [[nodiscard]] EosResult<double> thermal_pressure_increment(double volume,
                                                             double temperature) const;

  friend bool operator==(const SecondOrderTaylorThermalPressure&,
                         const SecondOrderTaylorThermalPressure&) = default;
};

static_assert(std::is_trivially_copyable_v<LinearThermalPressure>);
static_assert(std::is_trivially_copyable_v<LogVolumeThermalPressure>);
static_assert(std::is_trivially_copyable_v<SecondOrderTaylorThermalPressure>);

}  // namespace quandorix::thermal
