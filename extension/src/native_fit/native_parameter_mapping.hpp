// The parameter-name mapping of the native EOS fits: the rebuild that turns a
// template model, the names of the varied parameters and their current
// values into a new model of the template's own variant. Names are the
// models' own mixed-case parameter names, matched byte for byte; a thermal
// model reaches the parameters of its embedded isotherm by the prefix
// "rt_eos.". Parameters that are not named keep the template's values; a
// name given twice takes its first value. The result passes the same checks
// as the model's constructor, so a fit never evaluates a model that could
// not have been constructed. Runs without the interpreter, once per
// residual evaluation of a fit.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "eos/rt_eos.hpp"
#include "fit/mod/fit_failure.hpp"
#include "thermal/thermal_eos.hpp"

namespace quandorix::native_fit {

// RtEos::with_parameter_values: "V0", "K0", then the variant's own names, as
// the isothermal construction rules list them; rebuilt by RtEos::build.
[[nodiscard]] fit::FitResult<eos::RtEos> with_parameter_values(
    const eos::RtEos& model_template, std::span<const std::string_view> names,
    std::span<const double> values);

// ThermalEos::with_parameter_values: the thermal names of the template's
// variant and any "rt_eos." name; the isotherm is rebuilt first, then the
// record through its model's create.
[[nodiscard]] fit::FitResult<thermal::ThermalEos> with_parameter_values(
    const thermal::ThermalEos& model_template, std::span<const std::string_view> names,
    std::span<const double> values);

// The rebuilds as the fit drivers take them.
struct RtEosRebuild {
  fit::FitResult<eos::RtEos> operator()(const eos::RtEos& model_template,
                                        std::span<const std::string_view> names,
                                        std::span<const double> values) const {
    return with_parameter_values(model_template, names, values);
  }
};
struct ThermalEosRebuild {
  fit::FitResult<thermal::ThermalEos> operator()(const thermal::ThermalEos& model_template,
                                                 std::span<const std::string_view> names,
                                                 std::span<const double> values) const {
    return with_parameter_values(model_template, names, values);
  }
};

// ---- the lookups both rebuilds share --------------------------------------

// The value at the first index whose name equals `name`, else `current`.
[[nodiscard]] double value_for_parameter(std::span<const std::string_view> names,
                                         std::span<const double> values, std::string_view name,
                                         double current);

// The pairs whose name has at least 7 bytes and begins with "rt_eos.", in list
// order, each name without those 7 bytes (possibly empty).
struct IsothermParameters {
  std::vector<std::string_view> names;
  std::vector<double> values;
};
[[nodiscard]] IsothermParameters rt_eos_parameter_values(std::span<const std::string_view> names,
                                                         std::span<const double> values);
[[nodiscard]] bool is_rt_eos_parameter(std::string_view name);

// True when the first occurrence of some listed name has a value that is not
// exactly 0 (NaN counts as not 0); absent names count as 0.
[[nodiscard]] bool any_nonzero_parameter(std::span<const std::string_view> listed,
                                         std::span<const std::string_view> names,
                                         std::span<const double> values);

// InvalidInput "native EOS parameter names and values have different lengths".
[[nodiscard]] fit::FitFailure different_lengths();

// InvalidInput "parameter {name} is unavailable for the native EOS", the name
// in debug form: double quotes, a backslash before '"' and '\', and
// backslash escapes for control characters: \n, \r, \t, \0, and \u{..} of
// the code point for the other C0 controls, DEL and the C1 controls
// U+0080..U+009F (read from their UTF-8 form C2 80..C2 9F). Every other
// byte is kept as it is.
[[nodiscard]] fit::FitFailure unavailable_parameter(std::string_view name);
[[nodiscard]] std::string debug_quoted(std::string_view text);

}  // namespace quandorix::native_fit
