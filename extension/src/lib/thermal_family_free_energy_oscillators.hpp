// The Dorogokupets-Oganov 2007 and multi-oscillator Gruneisen models in the
// Python class ThermalEos: their three static constructors (two of them build
// the same multi-oscillator model under different names) and the further
// quantity rows of the Dorogokupets-Oganov record. The multi-oscillator record
// answers only the eight common names.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "lib/error_mapping.hpp"
#include "lib/thermal_constructor_table.hpp"
#include "lib/thermal_quantity_dispatch.hpp"
#include "thermal/dorogokupets_oganov_2007.hpp"
#include "thermal/multi_oscillator_gruneisen.hpp"

namespace quandorix::py {

// ---- constructors ------------------------------------------------------------

template <>
struct ThermalConstructor<ThermalConstructorSlot::DorogokupetsOganov2007> {
  static constexpr ConstructorSignature parameters = constructor_signature(
      "ThermalEos.dorogokupets_oganov_2007",
      {param::model("rt_eos"),       param::number("tr"),           param::number("theta_b1"),
       param::number("d_b1"),        param::number("m_b1"),         param::number("theta_b2"),
       param::number("d_b2"),        param::number("m_b2"),         param::number("theta_e1"),
       param::number("m_e1"),        param::number("theta_e2"),     param::number("m_e2"),
       param::number("gamma0"),      param::number("gamma_inf"),    param::number("beta"),
       param::number("anharmonic_a"), param::number("anharmonic_m"), param::number("electronic_e"),
       param::number("electronic_g"), param::number("defect_h"),    param::number("defect_s"),
       param::number("n")});
  static constexpr Signature signature = parameters.signature;

  static ThermalBuild build(const ConstructorArguments& a) {
    return thermal_value(thermal::DorogokupetsOganov2007::create(
        a.rt_eos(0), a.number(1), a.number(2), a.number(3), a.number(4), a.number(5),
        a.number(6), a.number(7), a.number(8), a.number(9), a.number(10), a.number(11),
        a.number(12), a.number(13), a.number(14), a.number(15), a.number(16), a.number(17),
        a.number(18), a.number(19), a.number(20), a.number(21)));
  }
};

// The shared multi-oscillator builder behind two names, which differ only in
// the function name of their binding errors.
consteval ConstructorSignature multi_oscillator_parameters(std::string_view function) {
  return constructor_signature(
      function, {param::model("rt_eos"),         param::number("tr"),
                 param::number("qe1o"),          param::number("me1"),
                 param::number("qe2o"),          param::number("me2"),
                 param::number("delta"),         param::number("t"),
                 param::number("a_0"),           param::number("m"),
                 param::number("g"),             param::number("e_0"),
                 param::number("beta", "0.0"),   param::number("qbo", "1.0"),
                 param::number("d", "1.0"),      param::number("mb", "0.0"),
                 param::number("qb1o", "1.0"),   param::number("d1", "1.0"),
                 param::number("mb1", "0.0"),    param::optional_number("n")});
}

// The atom count is the given n, else the n of a Holzapfel isotherm (its
// fourth slot); then the model's checks. Both constructor slots build with it.
struct MultiOscillatorBuilder {
  static ThermalBuild build(const ConstructorArguments& a) {
    const eos::RtEos& rt_eos = a.rt_eos(0);
    std::optional<double> n = a.optional_number(19);
    if (!n) {
      if (rt_eos.variant != eos::RtEosVariant::Holzapfel) {
        return std::unexpected(
            validation_error("n is required for the generic multi-oscillator model"));
      }
      n = rt_eos.slots[3];
    }
    return thermal_value(thermal::MultiOscillatorGruneisenThermalEOS::create(
        rt_eos, a.number(1), a.number(2), a.number(3), a.number(4), a.number(5), a.number(6),
        a.number(7), a.number(8), a.number(9), a.number(10), a.number(11), a.number(12),
        a.number(13), a.number(14), a.number(15), a.number(16), a.number(17), a.number(18), *n));
  }
};

template <>
struct ThermalConstructor<ThermalConstructorSlot::MultiOscillatorGruneisen>
    : MultiOscillatorBuilder {
  static constexpr ConstructorSignature parameters =
      multi_oscillator_parameters("ThermalEos.multi_oscillator_gruneisen");
  static constexpr Signature signature = parameters.signature;
};

template <>
struct ThermalConstructor<ThermalConstructorSlot::Sokolova2016> : MultiOscillatorBuilder {
  static constexpr ConstructorSignature parameters =
      multi_oscillator_parameters("ThermalEos.sokolova2016");
  static constexpr Signature signature = parameters.signature;
};

// ---- quantity rows -------------------------------------------------------------

// The thirteen further names of the Dorogokupets-Oganov record: the four
// thermal functions (each from a full pass), enthalpy and Gibbs energy, Cp
// and K_S over its own Cv, the thermodynamic Gruneisen parameter (which uses
// the temperature) and the absolute thermal pressure.
template <>
struct QuantityTable<thermal::DorogokupetsOganov2007> {
  using Record = thermal::DorogokupetsOganov2007;
  static constexpr std::array<QuantityRow<Record>, 13> own_rows = {{
      {"thermal_energy",
       [](const Record& m, double v, double t) { return m.thermal_energy(v, t); }},
      {"thermal_internal_energy",
       [](const Record& m, double v, double t) { return m.thermal_energy(v, t); }},
      {"thermal_entropy",
       [](const Record& m, double v, double t) { return m.thermal_entropy(v, t); }},
      {"thermal_helmholtz_free_energy",
       [](const Record& m, double v, double t) { return m.thermal_helmholtz_free_energy(v, t); }},
      {"heat_capacity_v",
       [](const Record& m, double v, double t) { return m.heat_capacity_v(v, t); }},
      {"molar_heat_capacity_v",
       [](const Record& m, double v, double t) { return m.heat_capacity_v(v, t); }},
      {"thermal_enthalpy",
       [](const Record& m, double v, double t) { return m.thermal_enthalpy(v, t); }},
      {"thermal_gibbs_free_energy",
       [](const Record& m, double v, double t) { return m.thermal_gibbs_free_energy(v, t); }},
      {"heat_capacity_p",
       [](const Record& m, double v, double t) {
         return thermal::heat_capacity_p_from_cv(m, v, t);
       }},
      {"molar_heat_capacity_p",
       [](const Record& m, double v, double t) {
         return thermal::heat_capacity_p_from_cv(m, v, t);
       }},
      {"adiabatic_bulk_modulus",
       [](const Record& m, double v, double t) {
         return thermal::adiabatic_bulk_modulus_from_cv(m, v, t);
       }},
      {"gruneisen_parameter",
       [](const Record& m, double v, double t) { return m.gruneisen_parameter(v, t); }},
      {"absolute_thermal_pressure",
       [](const Record& m, double v, double t) { return m.absolute_thermal_pressure(v, t); }},
  }};
  static constexpr auto rows = join_rows(common_quantity_rows<Record>(), own_rows);
};

}  // namespace quandorix::py
