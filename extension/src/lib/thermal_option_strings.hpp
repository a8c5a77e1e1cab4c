// The option strings of the thermal constructors: each option parameter is a
// table of its accepted strings, in the order of its enumeration's values,
// and the ValidationError text for any other string. A string selects a value
// only if it has the same length and the same bytes as an accepted one: no
// case folding, trimming or prefix matching.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "binding/py_ref.hpp"
#include "lib/error_mapping.hpp"
#include "thermal/mie_gruneisen.hpp"

namespace quandorix::py {

template <class Enum>
struct OptionChoice {
  std::string_view text;
  Enum value;
};

template <class Enum, std::size_t N>
struct OptionParameter {
  std::array<OptionChoice<Enum>, N> choices;
  std::string_view message;  // raised for a string that is not accepted
};

template <class Enum, std::size_t N>
[[nodiscard]] std::expected<Enum, PyRef> parse_option(const OptionParameter<Enum, N>& parameter,
                                                      std::string_view text) {
  for (const OptionChoice<Enum>& choice : parameter.choices) {
    if (choice.text == text) return choice.value;
  }
  return std::unexpected(validation_error(std::string(parameter.message)));
}

inline constexpr OptionParameter<thermal::DebyeTemperatureLaw, 2> kDebyeTemperatureLaw{
    {{
        {"integrated_gruneisen", thermal::DebyeTemperatureLaw::IntegratedGruneisen},
        {"variable_exponent", thermal::DebyeTemperatureLaw::VariableExponent},
    }},
    "debye_temperature_law must be 'integrated_gruneisen' or 'variable_exponent'",
};

inline constexpr OptionParameter<thermal::ThermalPressureReference, 3> kThermalPressureReference{
    {{
        {"reference_temperature", thermal::ThermalPressureReference::ReferenceTemperature},
        {"reference_isentrope", thermal::ThermalPressureReference::ReferenceIsentrope},
        {"absolute_zero", thermal::ThermalPressureReference::AbsoluteZero},
    }},
    "thermal_pressure_reference must be 'reference_temperature', 'reference_isentrope', or "
    "'absolute_zero'",
};

// The options of the thermal reference-state model (thermal_expansion_law,
// reference_volume_law, bulk_modulus_law) are added here with that model.

}  // namespace quandorix::py
