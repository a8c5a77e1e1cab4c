// What a thermal model record provides so that the derived quantities, the
// state solvers and ThermalEos::pressure work on it (thermal_derived.hpp).
//
// A model author gives the record these const member functions; every one
// returns EosResult<double> unless noted, takes volume before temperature,
// makes the model's own state tests in the model's own order, and reports a
// non-finite value as NonFiniteResult (never returns one). Deriving the
// record from ReferenceIsotherm (reference_isotherm.hpp) supplies the last
// three from its rt_eos and Tr.
//
// Required (concept ThermalModel):
//   thermal_pressure(V, T)            P_th: the part added to the cold pressure.
//   cold_pressure(V)                  usually rt_eos.pressure(V).
//   reference_volume() -> double      V0: start of the volume inversion.
//   reference_temperature() -> double Tr: start of the temperature inversion.
//
// Optional, each detected by its own concept below:
//   thermal_pressure_increment(V, T)
//       P_th(V, T) - P_th(V, Tr), for a model whose thermal pressure is not
//       measured from Tr. Without it the increment is the thermal pressure
//       itself (the generic thermal_pressure_increment below).
//   increment_is_thermal_pressure() -> bool
//       for a model with its own increment that is, for some records, the
//       very same function as the thermal pressure (it may depend on the
//       record's options). The confined volume then uses P_th again as the
//       increment instead of evaluating it twice. A model without its own
//       increment needs no such declaration.
//   thermal_energy(V, T)
//       E(V, T); gives Cv by the central difference
//       finite_difference_heat_capacity_v, and so Cp and K_S.
//   heat_capacity_v(V, T)
//       the model's own Cv; takes precedence over the thermal energy for Cv,
//       Cp and K_S.
//   bulk_modulus(V, T)
//       the model's own K_T; replaces the central difference wherever a
//       derived quantity needs K_T (expansivity, compressibility, Cp, K_S).
//   isochore(V) -> EosResult<C>, C a closure T -> EosResult<double>
//       the thermal pressure along the isochore V, with whatever depends on V
//       alone computed once; the temperature inversion evaluates this closure
//       instead of thermal_pressure(V, T) at every trial temperature. Its
//       failure (for example of the volume work) ends the inversion unchanged.
#pragma once

#include <concepts>

#include "eos/root_bracket.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

template <class M>
concept ThermalModel = requires(const M& model, double v, double t) {
  { model.thermal_pressure(v, t) } -> std::same_as<EosResult<double>>;
  { model.cold_pressure(v) } -> std::same_as<EosResult<double>>;
  { model.reference_volume() } -> std::same_as<double>;
  { model.reference_temperature() } -> std::same_as<double>;
};

template <class M>
concept HasOwnIncrement = ThermalModel<M> && requires(const M& model, double v, double t) {
  { model.thermal_pressure_increment(v, t) } -> std::same_as<EosResult<double>>;
};

template <class M>
concept DeclaresIncrementIsThermalPressure = ThermalModel<M> && requires(const M& model) {
  { model.increment_is_thermal_pressure() } -> std::same_as<bool>;
};

template <class M>
concept HasThermalEnergy = ThermalModel<M> && requires(const M& model, double v, double t) {
  { model.thermal_energy(v, t) } -> std::same_as<EosResult<double>>;
};

template <class M>
concept HasOwnHeatCapacity = ThermalModel<M> && requires(const M& model, double v, double t) {
  { model.heat_capacity_v(v, t) } -> std::same_as<EosResult<double>>;
};

// A model with some Cv: Cp and K_S exist for it.
template <class M>
concept HasHeatCapacity = HasOwnHeatCapacity<M> || HasThermalEnergy<M>;

template <class M>
concept HasOwnBulkModulus = ThermalModel<M> && requires(const M& model, double v, double t) {
  { model.bulk_modulus(v, t) } -> std::same_as<EosResult<double>>;
};

template <class M>
concept HasOwnIsochore = ThermalModel<M> && requires(const M& model, double v) {
  { *model.isochore(v) } -> eos::ScalarClosure;
  { model.isochore(v).error() } -> std::convertible_to<EosError>;
};

}  // namespace quandorix::thermal
