// The static constructors of the Python class ThermalEos, as a table: one
// slot per constructor in the order of the class's method table, each filled
// by a family header (gathered by thermal_families.hpp) with a specialisation
// of ThermalConstructor that gives
//   static constexpr ConstructorSignature parameters   (names, kinds, defaults)
//   static constexpr Signature signature = parameters.signature;
//   static ThermalBuild build(const ConstructorArguments& arguments);
// build reads the converted arguments by parameter index, parses the option
// strings first, then runs the model's checks, and returns the value or the
// exception built where the failure is found. Slots left unspecialised are not
// in the method table.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "binding/arg_binder.hpp"
#include "binding/py_ref.hpp"
#include "binding/signature.hpp"
#include "eos/rt_eos.hpp"
#include "lib/error_mapping.hpp"
#include "thermal/thermal_eos.hpp"

namespace quandorix::py {

// The constructors in the order of the method table.
enum class ThermalConstructorSlot : std::size_t {
  DebyeQuadraticThermalPressure,
  MieGruneisenDebye,
  MieGruneisenEinstein,
  AsymptoticPowerLawMieGruneisenDebye,
  Dewaele2006,
  LinearThermalPressure,
  LogVolumeThermalPressure,
  SecondOrderTaylorThermalPressure,
  ThermalReferenceState,
  ThermalModifiedTait,
  HollandPowellThermalPressure,
  DorogokupetsOganov2007,
  MultiOscillatorGruneisen,
  Sokolova2016,
  Count,
};

inline constexpr std::size_t kThermalConstructorSlots =
    static_cast<std::size_t>(ThermalConstructorSlot::Count);

// The primary template is an empty slot.
template <ThermalConstructorSlot Slot>
struct ThermalConstructor {};

template <ThermalConstructorSlot Slot>
concept FilledConstructorSlot = requires { ThermalConstructor<Slot>::signature; };

// ---- parameters --------------------------------------------------------------

enum class ArgumentKind : unsigned char {
  Model,           // an RtEos object, read in place for the call
  Number,          // a float
  OptionalNumber,  // None (not given), or a float
  Option,          // a str, one of the parameter's accepted strings
};

struct ConstructorParameter {
  std::string_view name;
  ArgumentKind kind;
  // The Python literal of the default ("0.0", "None", "\"constant\""); empty
  // for a required parameter.
  std::string_view default_literal = {};
};

// The parameter kinds as the rows write them: param::number("tr"),
// param::number("beta", "0.0"), param::option("law", "\"constant\"").
namespace param {
consteval ConstructorParameter model(std::string_view name) {
  return {name, ArgumentKind::Model};
}
consteval ConstructorParameter number(std::string_view name,
                                      std::string_view default_literal = {}) {
  return {name, ArgumentKind::Number, default_literal};
}
consteval ConstructorParameter optional_number(std::string_view name) {
  return {name, ArgumentKind::OptionalNumber, "None"};
}
// `default_literal` in double quotes, as the text signature shows it.
consteval ConstructorParameter option(std::string_view name, std::string_view default_literal) {
  return {name, ArgumentKind::Option, default_literal};
}
}  // namespace param

namespace detail {

// A default such as 0.0, 1.0 or -2.5: digits, one point, digits. The value
// is the digits as an integer over a power of ten, one correctly rounded
// division while both are exact.
consteval double parse_number_literal(std::string_view literal) {
  bool negative = false;
  if (!literal.empty() && literal.front() == '-') {
    negative = true;
    literal.remove_prefix(1);
  }
  double digits = 0.0;
  double scale = 1.0;
  bool point = false;
  for (char c : literal) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = digits * 10.0 + (c - '0');
      if (point) scale *= 10.0;
    } else {
      throw "a numeric default must be written as digits with one point";
    }
  }
  if (digits >= 9007199254740992.0 || scale > 1e22) throw "numeric default not exact";
  const double value = digits / scale;
  return negative ? -value : value;
}

}  // namespace detail

// The signature of a constructor with what each parameter converts to and
// the value it takes when omitted.
struct ConstructorSignature {
  Signature signature;
  std::array<ArgumentKind, kMaxParameters> kinds{};
  std::array<double, kMaxParameters> number_defaults{};
  std::array<std::string_view, kMaxParameters> option_defaults{};
};

consteval ConstructorSignature constructor_signature(
    std::string_view function, std::initializer_list<ConstructorParameter> parameters) {
  if (parameters.size() > kMaxParameters) throw "too many parameters";
  std::array<Parameter, kMaxParameters> plain{};
  ConstructorSignature result{};
  std::size_t i = 0;
  for (const ConstructorParameter& parameter : parameters) {
    plain[i] = Parameter{parameter.name, parameter.default_literal};
    result.kinds[i] = parameter.kind;
    if (!parameter.default_literal.empty()) {
      switch (parameter.kind) {
        case ArgumentKind::Model:
          throw "a model parameter has no default";
        case ArgumentKind::Number:
          result.number_defaults[i] = detail::parse_number_literal(parameter.default_literal);
          break;
        case ArgumentKind::OptionalNumber:
          if (parameter.default_literal != "None") throw "an optional number defaults to None";
          break;
        case ArgumentKind::Option: {
          const std::string_view literal = parameter.default_literal;
          if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') {
            throw "an option default is a string literal in double quotes";
          }
          result.option_defaults[i] = literal.substr(1, literal.size() - 2);
          break;
        }
      }
    }
    ++i;
  }
  result.signature =
      signature(function, CallKind::Static, std::span<const Parameter>(plain.data(), i));
  return result;
}

// ---- converted arguments -------------------------------------------------------

// One converted argument per parameter, read by the builder by index.
class ConstructorArguments {
 public:
  // The isotherm of a Model parameter, read in place.
  const eos::RtEos& rt_eos(std::size_t i) const;
  double number(std::size_t i) const { return slots_[i].number; }
  std::optional<double> optional_number(std::size_t i) const { return slots_[i].optional; }
  // The UTF-8 text of an Option parameter; it lives as long as the call.
  std::string_view option(std::size_t i) const { return slots_[i].text; }

  // Binds and converts the call's arguments in signature order, the
  // omitted ones taking their defaults; false with the exception set.
  [[nodiscard]] bool bind(ArgBinder& binder, const ConstructorSignature& signature,
                          PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

 private:
  struct Slot {
    PyObject* object = nullptr;
    double number = 0.0;
    std::optional<double> optional;
    std::string_view text;
  };
  std::array<Slot, kMaxParameters> slots_{};
};

// ---- building --------------------------------------------------------------------

// A new value, or the exception of the first failing check.
using ThermalBuild = std::expected<thermal::ThermalEos, PyRef>;

// The record of a model constructor as a value, or its EosError as the
// exception eos_error_to_python makes of it.
template <class Record>
[[nodiscard]] ThermalBuild thermal_value(const eos::EosResult<Record>& record) {
  if (!record) return std::unexpected(eos_error_to_python(record.error()));
  return thermal::ThermalEos(*record);
}

}  // namespace quandorix::py
