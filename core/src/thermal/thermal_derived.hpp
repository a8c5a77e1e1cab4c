// The quantities every thermal model derives the same way from its primitives
// (thermal_model.hpp): total pressure, the volume and temperature inversions,
// K_T, alpha, beta_T, Cv by central difference, Cp, K_S, the part of the
// thermal pressure a DAC confinement removes, and the confined volume. Each is
// written once here; a model's departures are its optional primitives.
//
// The finite differences make a fixed number of model evaluations (K_T four,
// alpha eight, Cv two energies, Cp fourteen, K_S twenty with a
// finite-difference Cv) and keep nothing between them.
#pragma once

#include <cmath>
#include <utility>

#include "eos/temperature_solver.hpp"
#include "eos/volume_solver.hpp"
#include "thermal/state_checks.hpp"
#include "thermal/thermal_constants.hpp"
#include "thermal/thermal_model.hpp"

namespace quandorix::thermal {

// The steps the quantity dispatch passes and the compound quantities use.
inline constexpr double kBulkModulusRelativeStep = 1e-6;
inline constexpr double kExpansivityRelativeStep = 1e-5;
// The expansivity's temperature step never exceeds 0.49*T, so T - dT > 0.5*T.
inline constexpr double kExpansivityStepCap = 0.49;
inline constexpr double kHeatCapacityRelativeStep = 1e-5;

namespace detail {

template <ThermalModel M>
[[nodiscard]] EosResult<double> add_cold_pressure(const M& model, double volume, double thermal) {
  const EosResult<double> cold = model.cold_pressure(volume);
  if (!cold) return cold;
  return eos::finite_result(thermal + *cold);
}

template <ThermalModel M>
[[nodiscard]] constexpr bool increment_is_thermal_pressure(const M& model) {
  if constexpr (DeclaresIncrementIsThermalPressure<M>) {
    return model.increment_is_thermal_pressure();
  } else {
    return !HasOwnIncrement<M>;
  }
}

// V, T and the relative step of a central difference, in that order.
[[nodiscard]] inline Check check_difference_state(double volume, double temperature,
                                                  double relative_step) {
  if (auto ok = check_volume(volume); !ok) return ok;
  if (auto ok = check_temperature(temperature); !ok) return ok;
  return require_positive_state("relative_step", relative_step);
}

// f_dac is finite and in [0, 1), tested in that order.
[[nodiscard]] inline Check check_dac_fraction(double f_dac) {
  if (!eos::is_finite(f_dac)) {
    return std::unexpected(EosError::invalid_state("f_dac", eos::kMustBeFinite));
  }
  if (!(f_dac >= 0.0 && f_dac < 1.0)) {
    return std::unexpected(EosError::invalid_state("f_dac", kMustLieInUnitInterval));
  }
  return {};
}

// f_dac times an increment already evaluated, f_dac tested again as every
// caller of the confinement does.
[[nodiscard]] inline EosResult<double> confined_part(double f_dac, double increment) {
  if (auto ok = check_dac_fraction(f_dac); !ok) return std::unexpected(ok.error());
  return eos::finite_result(f_dac * increment);
}

// The thermal pressure at a fixed volume as a closure of temperature, for
// models that gather no per-volume work.
template <ThermalModel M>
struct DirectIsochore {
  const M* model;
  double volume;
  EosResult<double> operator()(double temperature) const {
    return model->thermal_pressure(volume, temperature);
  }
};

}  // namespace detail

// P_th(V, T) - P_th(V, Tr): the model's own increment, else its thermal
// pressure, which is then measured from Tr.
template <ThermalModel M>
[[nodiscard]] EosResult<double> thermal_pressure_increment(const M& model, double volume,
                                                           double temperature) {
  if constexpr (HasOwnIncrement<M>) {
    return model.thermal_pressure_increment(volume, temperature);
  } else {
    return model.thermal_pressure(volume, temperature);
  }
}

// P_c(V) + P_th(V, T). The thermal part is evaluated first, so its tests
// decide which failure a state with several bad arguments reports.
template <ThermalModel M>
[[nodiscard]] EosResult<double> total_pressure(const M& model, double volume, double temperature) {
  const EosResult<double> thermal = model.thermal_pressure(volume, temperature);
  if (!thermal) return thermal;
  return detail::add_cold_pressure(model, volume, *thermal);
}

// V with total_pressure(V, T) = P, searched from V0.
template <ThermalModel M>
[[nodiscard]] EosResult<double> invert_volume(const M& model, double pressure, double temperature) {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  return eos::solve_volume(
      [&model, temperature](double v) { return total_pressure(model, v, temperature); }, pressure,
      model.reference_volume());
}

// The closure the temperature inversion evaluates at a fixed volume: the
// model's own isochore where it has one.
template <ThermalModel M>
[[nodiscard]] auto thermal_isochore(const M& model, double volume) {
  if constexpr (HasOwnIsochore<M>) {
    return model.isochore(volume);
  } else {
    return EosResult<detail::DirectIsochore<M>>(detail::DirectIsochore<M>{&model, volume});
  }
}

// T with total_pressure(V, T) = P: the thermal pressure is inverted for the
// target P - P_c(V), starting at Tr.
template <ThermalModel M>
[[nodiscard]] EosResult<double> invert_temperature(const M& model, double pressure, double volume) {
  if (!eos::is_finite(pressure)) {
    return std::unexpected(EosError::invalid_state("pressure", eos::kMustBeFinite));
  }
  if (auto ok = check_volume(volume); !ok) return std::unexpected(ok.error());
  const EosResult<double> cold = model.cold_pressure(volume);
  if (!cold) return cold;
  auto isochore = thermal_isochore(model, volume);
  if (!isochore) return std::unexpected(isochore.error());
  return eos::solve_temperature(*isochore, pressure - *cold, model.reference_temperature());
}

// K_T = -V dP/dV by a central difference with dV = relative_step*V.
template <ThermalModel M>
[[nodiscard]] EosResult<double> finite_difference_bulk_modulus(const M& model, double volume,
                                                               double temperature,
                                                               double relative_step) {
  if (auto ok = detail::check_difference_state(volume, temperature, relative_step); !ok) {
    return std::unexpected(ok.error());
  }
  const double dv = relative_step * volume;
  const EosResult<double> above = total_pressure(model, volume + dv, temperature);
  if (!above) return above;
  const EosResult<double> below = total_pressure(model, volume - dv, temperature);
  if (!below) return below;
  return eos::finite_result(-volume * ((*above - *below) / (2.0 * dv)));
}

// K_T as the derived quantities use it: the model's own where it has one,
// else the central difference with the relative step 1e-6.
template <ThermalModel M>
[[nodiscard]] EosResult<double> isothermal_bulk_modulus(const M& model, double volume,
                                                        double temperature) {
  if constexpr (HasOwnBulkModulus<M>) {
    return model.bulk_modulus(volume, temperature);
  } else {
    return finite_difference_bulk_modulus(model, volume, temperature, kBulkModulusRelativeStep);
  }
}

// alpha = (dP/dT)_V / K_T, dP/dT by a central difference with
// dT = min(relative_step*T, 0.49*T).
template <ThermalModel M>
[[nodiscard]] EosResult<double> finite_difference_thermal_expansivity(const M& model,
                                                                      double volume,
                                                                      double temperature,
                                                                      double relative_step) {
  if (auto ok = detail::check_difference_state(volume, temperature, relative_step); !ok) {
    return std::unexpected(ok.error());
  }
  const double step = relative_step * temperature;
  const double cap = kExpansivityStepCap * temperature;
  const double dt = step < cap ? step : cap;
  const EosResult<double> above = total_pressure(model, volume, temperature + dt);
  if (!above) return above;
  const EosResult<double> below = total_pressure(model, volume, temperature - dt);
  if (!below) return below;
  const EosResult<double> k = isothermal_bulk_modulus(model, volume, temperature);
  if (!k) return k;
  return eos::finite_result(((*above - *below) / (2.0 * dt)) / *k);
}

// beta_T = 1/K_T.
template <ThermalModel M>
[[nodiscard]] EosResult<double> compressibility_from_bulk_modulus(const M& model, double volume,
                                                                  double temperature) {
  const EosResult<double> k = isothermal_bulk_modulus(model, volume, temperature);
  if (!k) return k;
  return eos::finite_result(1.0 / *k);
}

// Cv = dE/dT by a central difference with dT = 1e-5*T.
template <HasThermalEnergy M>
[[nodiscard]] EosResult<double> finite_difference_heat_capacity_v(const M& model, double volume,
                                                                  double temperature) {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  const double dt = kHeatCapacityRelativeStep * temperature;
  const EosResult<double> above = model.thermal_energy(volume, temperature + dt);
  if (!above) return above;
  const EosResult<double> below = model.thermal_energy(volume, temperature - dt);
  if (!below) return below;
  return eos::finite_result((*above - *below) / (2.0 * dt));
}

// Cv as Cp and K_S use it: the model's own where it has one, else the
// central difference of its thermal energy.
template <HasHeatCapacity M>
[[nodiscard]] EosResult<double> isochoric_heat_capacity(const M& model, double volume,
                                                        double temperature) {
  if constexpr (HasOwnHeatCapacity<M>) {
    return model.heat_capacity_v(volume, temperature);
  } else {
    return finite_difference_heat_capacity_v(model, volume, temperature);
  }
}

// Cp = Cv + T*V*alpha^2*K_T (times the energy factor).
template <HasHeatCapacity M>
[[nodiscard]] EosResult<double> heat_capacity_p_from_cv(const M& model, double volume,
                                                        double temperature) {
  const EosResult<double> cv = isochoric_heat_capacity(model, volume, temperature);
  if (!cv) return cv;
  const EosResult<double> alpha =
      finite_difference_thermal_expansivity(model, volume, temperature, kExpansivityRelativeStep);
  if (!alpha) return alpha;
  const EosResult<double> k = isothermal_bulk_modulus(model, volume, temperature);
  if (!k) return k;
  return eos::finite_result(
      *cv + temperature * (volume * (*alpha * *alpha * *k)) * kEnergyPerPressureVolume);
}

// K_S = K_T*Cp/Cv, evaluating K_T, Cv and then Cp (which evaluates Cv and K_T
// again). The ratio is formed first: where alpha is exactly 0, Cp equals Cv
// and K_T*(Cp/Cv) is K_T exactly, whereas (K_T*Cp)/Cv rounds twice and may
// miss K_T by an ulp.
template <HasHeatCapacity M>
[[nodiscard]] EosResult<double> adiabatic_bulk_modulus_from_cv(const M& model, double volume,
                                                               double temperature) {
  const EosResult<double> k = isothermal_bulk_modulus(model, volume, temperature);
  if (!k) return k;
  const EosResult<double> cv = isochoric_heat_capacity(model, volume, temperature);
  if (!cv) return cv;
  const EosResult<double> cp = heat_capacity_p_from_cv(model, volume, temperature);
  if (!cp) return cp;
  return eos::finite_result(*k * (*cp / *cv));
}

// f_dac * (P_th(V, T) - P_th(V, Tr)): the part of the thermal pressure that
// the confinement removes, always measured from Tr.
template <ThermalModel M>
[[nodiscard]] EosResult<double> dac_confinement_pressure(const M& model, double volume,
                                                         double temperature, double f_dac) {
  if (auto ok = detail::check_dac_fraction(f_dac); !ok) return std::unexpected(ok.error());
  const EosResult<double> increment = thermal_pressure_increment(model, volume, temperature);
  if (!increment) return increment;
  return detail::confined_part(f_dac, *increment);
}

// The DAC effective pressure at one trial volume: total_pressure less
// dac_confinement_pressure, the first evaluated (and failing) first. Where the
// increment is the thermal pressure itself, the value already computed for
// the total is used again: the same function at the same state gives the same
// double, so only the second evaluation is saved.
template <ThermalModel M>
[[nodiscard]] EosResult<double> dac_effective_pressure(const M& model, double volume,
                                                       double temperature, double f_dac) {
  const EosResult<double> thermal = model.thermal_pressure(volume, temperature);
  if (!thermal) return thermal;
  const EosResult<double> total = detail::add_cold_pressure(model, volume, *thermal);
  if (!total) return total;
  const EosResult<double> confinement =
      detail::increment_is_thermal_pressure(model)
          ? detail::confined_part(f_dac, *thermal)
          : dac_confinement_pressure(model, volume, temperature, f_dac);
  if (!confinement) return confinement;
  return eos::finite_result(*total - *confinement);
}

// The volume at which the DAC effective pressure at (V, T) equals
// cold_pressure, searched from V0. The temperature and f_dac are tested first;
// the solver tests cold_pressure (field "pressure").
template <ThermalModel M>
[[nodiscard]] EosResult<double> volume_with_dac_confinement(const M& model, double cold_pressure,
                                                            double temperature, double f_dac) {
  if (auto ok = check_temperature(temperature); !ok) return std::unexpected(ok.error());
  if (auto ok = detail::check_dac_fraction(f_dac); !ok) return std::unexpected(ok.error());
  return eos::solve_volume(
      [&model, temperature, f_dac](double v) {
        return dac_effective_pressure(model, v, temperature, f_dac);
      },
      cold_pressure, model.reference_volume());
}

}  // namespace quandorix::thermal
