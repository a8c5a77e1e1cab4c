// The name lookups shared by the isothermal and the thermal rebuild.
#include <algorithm>
#include <cstdio>

#include "native_fit/native_parameter_mapping.hpp"

namespace quandorix::native_fit {
namespace {

constexpr std::string_view kIsothermPrefix = "rt_eos.";

// First index of `name`, or names.size(). std::string_view's == compares the
// lengths before the bytes.
std::size_t first_index(std::span<const std::string_view> names, std::string_view name) {
  return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

}  // namespace

double value_for_parameter(std::span<const std::string_view> names,
                           std::span<const double> values, std::string_view name,
                           double current) {
  const std::size_t i = first_index(names, name);
  return i < names.size() ? values[i] : current;
}

bool is_rt_eos_parameter(std::string_view name) { return name.starts_with(kIsothermPrefix); }

IsothermParameters rt_eos_parameter_values(std::span<const std::string_view> names,
                                           std::span<const double> values) {
  IsothermParameters isotherm;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!is_rt_eos_parameter(names[i])) continue;
    isotherm.names.push_back(names[i].substr(kIsothermPrefix.size()));
    isotherm.values.push_back(values[i]);
  }
  return isotherm;
}

bool any_nonzero_parameter(std::span<const std::string_view> listed,
                           std::span<const std::string_view> names,
                           std::span<const double> values) {
  return std::any_of(listed.begin(), listed.end(), [&](std::string_view name) {
    return !(value_for_parameter(names, values, name, 0.0) == 0.0);
  });
}

fit::FitFailure different_lengths() {
  return fit::FitFailure::invalid_input(
      "native EOS parameter names and values have different lengths");
}

std::string debug_quoted(std::string_view text) {
  std::string quoted = "\"";
  auto escape_code_point = [&quoted](unsigned code_point) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u{%x}", code_point);
    quoted += escape;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\0': quoted += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          escape_code_point(byte);
        } else if (byte == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
          // The C1 controls U+0080..U+009F, whose UTF-8 form is C2 80..C2 9F:
          // the escape is of the code point, the second byte's value.
          escape_code_point(static_cast<unsigned char>(text[++i]));
        } else {
          // Every other byte, of multi-byte UTF-8 text or not, as it is.
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

fit::FitFailure unavailable_parameter(std::string_view name) {
  return fit::FitFailure::invalid_input("parameter " + debug_quoted(name) +
                                        " is unavailable for the native EOS");
}

}  // namespace quandorix::native_fit
