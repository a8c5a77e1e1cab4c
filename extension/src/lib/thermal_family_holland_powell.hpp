// The Holland-Powell thermal pressure and the thermal modified Tait model in
// the Python class ThermalEos: their two static constructors and the six
// further names both answer, the Einstein Cv (and so Cp and K_S) and the
// Gruneisen parameter, which ignores the temperature.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "eos/rt_eos.hpp"
#include "lib/error_mapping.hpp"
#include "lib/thermal_constructor_table.hpp"
#include "lib/thermal_quantity_dispatch.hpp"
#include "thermal/holland_powell.hpp"

namespace quandorix::py {

// ---- constructors ------------------------------------------------------------

// Both constructors take the same five parameters.
consteval ConstructorSignature einstein_model_signature(std::string_view function) {
  return constructor_signature(function, {param::model("rt_eos"), param::number("tr"),
                                          param::number("theta"), param::number("alpha0"),
                                          param::number("n")});
}

template <>
struct ThermalConstructor<ThermalConstructorSlot::HollandPowellThermalPressure> {
  static constexpr ConstructorSignature parameters =
      einstein_model_signature("ThermalEos.holland_powell_thermal_pressure");
  static constexpr Signature signature = parameters.signature;

  static ThermalBuild build(const ConstructorArguments& a) {
    return thermal_value(thermal::HollandPowellThermalPressure::create(
        a.rt_eos(0), a.number(1), a.number(2), a.number(3), a.number(4)));
  }
};

// The isotherm must be a modified Tait one, whatever the numbers are; the
// record keeps its seven parameters in place of the isotherm.
template <>
struct ThermalConstructor<ThermalConstructorSlot::ThermalModifiedTait> {
  static constexpr ConstructorSignature parameters =
      einstein_model_signature("ThermalEos.thermal_modified_tait");
  static constexpr Signature signature = parameters.signature;

  static ThermalBuild build(const ConstructorArguments& a) {
    const eos::RtEos& isotherm = a.rt_eos(0);
    if (isotherm.variant != eos::RtEosVariant::ModifiedTait) {
      return std::unexpected(build_python_error("ConfigurationError",
                                                "ThermalModifiedTait requires a ModifiedTait EOS",
                                                "configuration.invalid", std::nullopt,
                                                std::nullopt));
    }
    return thermal_value(thermal::ThermalModifiedTait::create(isotherm.slots, a.number(1),
                                                              a.number(2), a.number(3),
                                                              a.number(4)));
  }
};

// ---- quantity rows -------------------------------------------------------------

template <class Record>
consteval std::array<QuantityRow<Record>, 6> einstein_thermal_rows() {
  return {{
      {"heat_capacity_v", [](const Record& m, double v, double t) { return m.heat_capacity_v(v, t); }},
      {"molar_heat_capacity_v",
       [](const Record& m, double v, double t) { return m.heat_capacity_v(v, t); }},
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
  }};
}

template <>
struct QuantityTable<thermal::HollandPowellThermalPressure> {
  using Record = thermal::HollandPowellThermalPressure;
  static constexpr auto rows =
      join_rows(common_quantity_rows<Record>(), einstein_thermal_rows<Record>());
};

template <>
struct QuantityTable<thermal::ThermalModifiedTait> {
  using Record = thermal::ThermalModifiedTait;
  static constexpr auto rows =
      join_rows(common_quantity_rows<Record>(), einstein_thermal_rows<Record>());
};

}  // namespace quandorix::py
