// The isothermal rebuild: the variant's names and checks are the rows of the
// isothermal construction rules, and the rebuild is RtEos::build itself.
#include <algorithm>
#include <array>

#include "eos/rt_eos_rules.hpp"
#include "native_fit/native_parameter_mapping.hpp"

namespace quandorix::native_fit {

fit::FitResult<eos::RtEos> with_parameter_values(const eos::RtEos& model_template,
                                                 std::span<const std::string_view> names,
                                                 std::span<const double> values) {
  if (names.size() != values.size()) return std::unexpected(different_lengths());
  const std::span<const std::string_view> parameters =
      eos::variant_info(model_template.variant).parameters;
  for (const std::string_view name : names) {
    if (std::find(parameters.begin(), parameters.end(), name) == parameters.end()) {
      return std::unexpected(unavailable_parameter(name));
    }
  }
  const std::span<const double> current = model_template.supplied_parameters();
  std::array<double, eos::kMaxSuppliedParameters> supplied{};
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    supplied[i] = value_for_parameter(names, values, parameters[i], current[i]);
  }
  eos::EosResult<eos::RtEos> rebuilt = eos::RtEos::build(
      model_template.variant, std::span<const double>(supplied).first(parameters.size()));
  if (!rebuilt) return std::unexpected(fit::FitFailure::from_eos(rebuilt.error()));
  return *rebuilt;
}

}  // namespace quandorix::native_fit
