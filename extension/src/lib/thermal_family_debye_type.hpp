// The asymptotic power-law Mie-Gruneisen-Debye, Debye-quadratic and Dewaele
// 2006 models in the Python class ThermalEos: their three static constructors
// and the quantity rows beyond the common eight. The asymptotic power law is
// a Mie-Gruneisen-type record and answers the same fourteen further names;
// the Debye-quadratic model answers only the common eight.
#pragma once

#include <array>

#include "lib/thermal_constructor_table.hpp"
#include "lib/thermal_family_mie_gruneisen.hpp"
#include "lib/thermal_quantity_dispatch.hpp"
#include "thermal/asymptotic_power_law_mie_gruneisen_debye.hpp"
#include "thermal/debye_quadratic_thermal_pressure.hpp"
#include "thermal/dewaele_2006.hpp"

namespace quandorix::py {

// ---- constructors ------------------------------------------------------------

template <>
struct ThermalConstructor<ThermalConstructorSlot::AsymptoticPowerLawMieGruneisenDebye> {
  static constexpr ConstructorSignature parameters = constructor_signature(
      "ThermalEos.asymptotic_power_law_mie_gruneisen_debye",
      {param::model("rt_eos"), param::number("tr"), param::number("theta0"),
       param::number("gamma0"), param::number("a"), param::number("b"), param::number("n")});
  static constexpr Signature signature = parameters.signature;

  static ThermalBuild build(const ConstructorArguments& a) {
    return thermal_value(thermal::AsymptoticPowerLawMieGruneisenDebye::create(
        a.rt_eos(0), a.number(1), a.number(2), a.number(3), a.number(4), a.number(5),
        a.number(6)));
  }
};

// The Python `a` is the model's A; `m` keeps its name.
template <>
struct ThermalConstructor<ThermalConstructorSlot::DebyeQuadraticThermalPressure> {
  static constexpr ConstructorSignature parameters = constructor_signature(
      "ThermalEos.debye_quadratic_thermal_pressure",
      {param::model("rt_eos"), param::number("tr"), param::number("theta0"),
       param::number("gamma0"), param::number("q"), param::number("n"), param::number("a"),
       param::number("m")});
  static constexpr Signature signature = parameters.signature;

  static ThermalBuild build(const ConstructorArguments& a) {
    return thermal_value(thermal::DebyeQuadraticThermalPressure::create(
        a.rt_eos(0), a.number(1), a.number(2), a.number(3), a.number(4), a.number(5),
        a.number(6), a.number(7)));
  }
};

template <>
struct ThermalConstructor<ThermalConstructorSlot::Dewaele2006> {
  static constexpr ConstructorSignature parameters = constructor_signature(
      "ThermalEos.dewaele_2006",
      {param::model("rt_eos"), param::number("tr"), param::number("theta0"),
       param::number("gamma0"), param::number("gamma_inf"), param::number("beta"),
       param::number("anharmonic_a"), param::number("anharmonic_m"),
       param::number("electronic_e"), param::number("electronic_g"), param::number("n")});
  static constexpr Signature signature = parameters.signature;

  static ThermalBuild build(const ConstructorArguments& a) {
    return thermal_value(thermal::Dewaele2006::create(
        a.rt_eos(0), a.number(1), a.number(2), a.number(3), a.number(4), a.number(5),
        a.number(6), a.number(7), a.number(8), a.number(9), a.number(10)));
  }
};

// ---- quantity rows -------------------------------------------------------------

template <>
struct QuantityTable<thermal::AsymptoticPowerLawMieGruneisenDebye> {
  using Record = thermal::AsymptoticPowerLawMieGruneisenDebye;
  static constexpr auto rows =
      join_rows(common_quantity_rows<Record>(), mie_gruneisen_type_rows<Record>());
};

// gamma(V) and theta(V), which ignore the temperature, and the three parts of
// the thermal pressure, each measured from Tr.
template <>
struct QuantityTable<thermal::Dewaele2006> {
  using Record = thermal::Dewaele2006;
  static constexpr std::array<QuantityRow<Record>, 5> own_rows = {{
      {"gruneisen_parameter",
       [](const Record& m, double v, double /*unused*/) { return m.gruneisen_parameter(v); }},
      {"characteristic_temperature",
       [](const Record& m, double v, double /*unused*/) { return m.characteristic_temperature(v); }},
      {"vibrational_pressure_increment",
       [](const Record& m, double v, double t) { return m.vibrational_pressure_increment(v, t); }},
      {"anharmonic_pressure_increment",
       [](const Record& m, double v, double t) { return m.anharmonic_pressure_increment(v, t); }},
      {"electronic_pressure_increment",
       [](const Record& m, double v, double t) { return m.electronic_pressure_increment(v, t); }},
  }};
  static constexpr auto rows = join_rows(common_quantity_rows<Record>(), own_rows);
};

}  // namespace quandorix::py
