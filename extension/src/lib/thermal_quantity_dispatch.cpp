#include "lib/thermal_quantity_dispatch.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "lib/error_mapping.hpp"
#include "lib/thermal_families.hpp"

namespace quandorix::py {

namespace {

// The message is made only here, on failure.
[[gnu::cold]] [[gnu::noinline]] ThermalOutcome unavailable_quantity(std::string_view quantity) {
  std::string message("quantity '");
  message.append(quantity).append("' is unavailable for this thermal model");
  return std::unexpected(unsupported_operation_error(std::move(message)));
}

[[gnu::cold]] [[gnu::noinline]] ThermalOutcome raised(const eos::EosError& error) {
  return std::unexpected(eos_error_to_python(error));
}

ThermalOutcome outcome_of(const eos::EosResult<double>& result) {
  if (!result) return raised(result.error());
  return *result;
}

}  // namespace

ThermalOutcome evaluate_quantity(const ThermalEos& value, std::string_view quantity,
                                 double first, double second) {
  return std::visit(
      [quantity, first, second](const auto& model) -> ThermalOutcome {
        using Record = std::remove_cvref_t<decltype(model)>;
        // string_view equality: the lengths first, then the bytes.
        for (const QuantityRow<Record>& row : QuantityTable<Record>::rows) {
          if (row.name == quantity) return outcome_of(row.compute(model, first, second));
        }
        return unavailable_quantity(quantity);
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
