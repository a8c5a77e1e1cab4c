// The Mie-Gruneisen-Debye and Mie-Gruneisen-Einstein models in the Python
// class ThermalEos: their two static constructors and their quantity rows.
#pragma once

#include <array>

#include "lib/thermal_constructor_table.hpp"
#include "lib/thermal_option_strings.hpp"
#include "lib/thermal_quantity_dispatch.hpp"
#include "thermal/mie_gruneisen.hpp"

namespace quandorix::py {

// ---- constructors ------------------------------------------------------------

template <>
struct ThermalConstructor<ThermalConstructorSlot::MieGruneisenDebye> {
  static constexpr ConstructorSignature parameters = constructor_signature(
      "ThermalEos.mie_gruneisen_debye",
      {param::model("rt_eos"), param::number("tr"), param::number("theta0"),
       param::number("gamma0"), param::number("q"), param::number("n"),
       param::option("debye_temperature_law", "\"integrated_gruneisen\""),
       param::option("thermal_pressure_reference", "\"reference_temperature\""),
       param::optional_number("cvmax")});
  static constexpr Signature signature = parameters.signature;

  // The options first, in that order, then the model's checks; without
  // cvmax, Cvmax = (3n)R.
  static ThermalBuild build(const ConstructorArguments& a) {
    auto law = parse_option(kDebyeTemperatureLaw, a.option(6));
    if (!law) return std::unexpected(std::move(law.error()));
    auto reference = parse_option(kThermalPressureReference, a.option(7));
    if (!reference) return std::unexpected(std::move(reference.error()));
    return thermal_value(thermal::MieGruneisenDebye::create(a.rt_eos(0), a.number(1), a.number(2),
                                                            a.number(3), a.number(4), a.number(5),
                                                            *law, *reference, a.optional_number(8)));
  }
};

template <>
struct ThermalConstructor<ThermalConstructorSlot::MieGruneisenEinstein> {
  static constexpr ConstructorSignature parameters = constructor_signature(
      "ThermalEos.mie_gruneisen_einstein",
      {param::model("rt_eos"), param::number("tr"), param::number("theta0"),
       param::number("gamma0"), param::number("q"), param::number("n")});
  static constexpr Signature signature = parameters.signature;

  static ThermalBuild build(const ConstructorArguments& a) {
    return thermal_value(thermal::MieGruneisenEinstein::create(
        a.rt_eos(0), a.number(1), a.number(2), a.number(3), a.number(4), a.number(5)));
  }
};

// ---- quantity rows -------------------------------------------------------------

// The fourteen further names of a Mie-Gruneisen-type record: its energies,
// entropy and free energies, Cv by the central difference of its energy (and
// so Cp and K_S), gamma(V) and theta(V), which ignore the temperature, and
// the vibrational pressure from absolute zero. Any record with these members
// can use the rows.
template <class Record>
consteval std::array<QuantityRow<Record>, 14> mie_gruneisen_type_rows() {
  return {{
      {"thermal_energy",
       [](const Record& m, double v, double t) { return m.thermal_energy(v, t); }},
      {"thermal_internal_energy",
       [](const Record& m, double v, double t) { return m.thermal_energy(v, t); }},
      {"thermal_entropy",
       [](const Record& m, double v, double t) { return m.thermal_entropy(v, t); }},
      {"thermal_helmholtz_free_energy",
       [](const Record& m, double v, double t) { return m.thermal_helmholtz_free_energy(v, t); }},
      {"thermal_enthalpy",
       [](const Record& m, double v, double t) { return m.thermal_enthalpy(v, t); }},
      {"thermal_gibbs_free_energy",
       [](const Record& m, double v, double t) { return m.thermal_gibbs_free_energy(v, t); }},
      {"heat_capacity_v",
       [](const Record& m, double v, double t) {
         return thermal::finite_difference_heat_capacity_v(m, v, t);
       }},
      {"molar_heat_capacity_v",
       [](const Record& m, double v, double t) {
         return thermal::finite_difference_heat_capacity_v(m, v, t);
       }},
      {"heat_capacity_p",
       [](const Record& m, double v, double t) { return thermal::heat_capacity_p_from_cv(m, v, t); }},
      {"molar_heat_capacity_p",
       [](const Record& m, double v, double t) { return thermal::heat_capacity_p_from_cv(m, v, t); }},
      {"adiabatic_bulk_modulus",
       [](const Record& m, double v, double t) {
         return thermal::adiabatic_bulk_modulus_from_cv(m, v, t);
       }},
      {"gruneisen_parameter",
       [](const Record& m, double v, double /*unused*/) { return m.gruneisen_parameter(v); }},
      {"characteristic_temperature",
       [](const Record& m, double v, double /*unused*/) { return m.characteristic_temperature(v); }},
      {"vibrational_pressure",
       [](const Record& m, double v, double t) { return m.vibrational_pressure(v, t); }},
  }};
}

template <>
struct QuantityTable<thermal::MieGruneisenDebye> {
  static constexpr auto rows = join_rows(common_quantity_rows<thermal::MieGruneisenDebye>(),
                                         mie_gruneisen_type_rows<thermal::MieGruneisenDebye>());
};

template <>
struct QuantityTable<thermal::MieGruneisenEinstein> {
  static constexpr auto rows = join_rows(common_quantity_rows<thermal::MieGruneisenEinstein>(),
                                         mie_gruneisen_type_rows<thermal::MieGruneisenEinstein>());
};

}  // namespace quandorix::py
