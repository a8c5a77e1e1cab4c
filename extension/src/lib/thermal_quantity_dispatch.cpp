#include "lib/thermal_quantity_dispatch.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "lib/error_mapping.hpp"
#include "lib/thermal_families.hpp"

namespace quandorix::py {

namespace {

// The 26 names a thermal model may answer.
constexpr std::string_view kQuantityNames[] = {
    "volume", "pressure", "temperature", "bulk_modulus", "thermal_pressure",
    "thermal_pressure_increment", "thermal_expansivity", "isothermal_compressibility",
    "thermal_energy", "thermal_internal_energy", "thermal_entropy",
    "thermal_helmholtz_free_energy", "thermal_enthalpy", "thermal_gibbs_free_energy",
    "heat_capacity_v", "molar_heat_capacity_v", "heat_capacity_p", "molar_heat_capacity_p",
    "adiabatic_bulk_modulus", "gruneisen_parameter", "characteristic_temperature",
    "vibrational_pressure", "vibrational_pressure_increment", "anharmonic_pressure_increment",
    "electronic_pressure_increment", "absolute_thermal_pressure",
};

// Every row of a table names one of the 26, and no name has two rows (the
// first would hide the second).
template <class Record>
consteval bool rows_are_well_formed() {
  const auto& rows = QuantityTable<Record>::rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    bool known = false;
    for (std::string_view name : kQuantityNames) known = known || rows[i].name == name;
    if (!known) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (rows[j].name == rows[i].name) return false;
    }
  }
  return true;
}

static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
  return (rows_are_well_formed<std::variant_alternative_t<I, thermal::ThermalEosVariant>>() && ...);
}(std::make_index_sequence<thermal::kThermalModelCount>{}));

ThermalOutcome outcome_of(const eos::EosResult<double>& result) {
  if (!result) return std::unexpected(ThermalFailure{result.error()});
  return *result;
}

}  // namespace

// The message is made only here, on failure.
PyRef failure_to_python(const ThermalFailure& failure) {
  if (const auto* unavailable = std::get_if<UnavailableQuantity>(&failure.reason)) {
    std::string message("quantity '");
    message.append(unavailable->quantity).append("' is unavailable for this thermal model");
    return unsupported_operation_error(std::move(message));
  }
  return eos_error_to_python(std::get<eos::EosError>(failure.reason));
}

ThermalOutcome evaluate_quantity(const ThermalEos& value, std::string_view quantity,
                                 double first, double second) {
  return std::visit(
      [quantity, first, second](const auto& model) -> ThermalOutcome {
        using Record = std::remove_cvref_t<decltype(model)>;
        // string_view equality: the lengths first, then the bytes.
        for (const QuantityRow<Record>& row : QuantityTable<Record>::rows) {
          if (row.name == quantity) return outcome_of(row.compute(model, first, second));
        }
        return std::unexpected(ThermalFailure{UnavailableQuantity{quantity}});
      },
      value.model());
}

ThermalOutcome volume_with_dac_confinement(const ThermalEos& value, double cold_pressure,
                                           double temperature, double f_dac) {
  return std::visit(
      [cold_pressure, temperature, f_dac](const auto& model) {
        return outcome_of(
            thermal::volume_with_dac_confinement(model, cold_pressure, temperature, f_dac));
      },
      value.model());
}

}  // namespace quandorix::py
