// The argument conversions of the scalar kinds. Each has the converter shape
// of binding/arg_binder.hpp; the comment names what `out` points to. None
// stands for "not given" only in the optional kinds; everywhere else it is an
// ordinary value and fails the conversion.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/arg_binder.hpp"

namespace quandorix::py {

// double*: a float, or anything the interpreter converts to one (int,
// __float__, __index__); the interpreter's TypeError or OverflowError.
int convert_float(PyObject* object, void* out);


// std::string_view*: the UTF-8 text of a str (or str subclass); the view
// lives as long as the object, so as long as the call.
int convert_str(PyObject* object, void* out);

// std::uint64_t*: an int or an object with __index__ (OverflowError for a
// negative or too large one); TypeError for anything else, a float included.
int convert_count(PyObject* object, void* out);

// bool*: True, False or a NumPy boolean scalar; ints are refused.
int convert_bool(PyObject* object, void* out);

// std::vector<std::string>*: a sequence (list, tuple, ...) whose items are all
// str; a str itself is refused, though it is a sequence.
int convert_str_sequence(PyObject* object, void* out);

// The optional form of a kind: `out` points to a std::optional<T>, which None
// leaves empty; anything else goes through Convert into a T.
template <class T, Converter Convert>
int convert_optional(PyObject* object, void* out) {
  auto& slot = *static_cast<std::optional<T>*>(out);
  if (Py_IsNone(object)) {
    slot.reset();
    return 1;
  }
  T value{};
  if (Convert(object, &value) == 0) return 0;
  slot = std::move(value);
  return 1;
}

inline constexpr Converter convert_optional_float = &convert_optional<double, convert_float>;
inline constexpr Converter convert_optional_count = &convert_optional<std::uint64_t, convert_count>;

// The finishing step of the optional form: nothing for an absent value.
template <class T, Finisher Finish>
int finish_optional(void* out) {
  auto& slot = *static_cast<std::optional<T>*>(out);
  return slot ? Finish(&*slot) : 1;
}

// The optional form of the kind {Convert, Finish}.
template <class T, Converter Convert, Finisher Finish>
inline constexpr ConversionKind optional_kind{&convert_optional<T, Convert>,
                                              &finish_optional<T, Finish>};

// Binds a signature whose parameters are all floats into `values`, in
// signature order: the binding of every scalar model method.
template <std::size_t N>
[[nodiscard]] bool bind_floats(ArgBinder& binder, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames, std::array<double, N>& values) {
  std::array<Conversion, N> conversions;
  for (std::size_t i = 0; i < N; ++i) conversions[i] = Conversion{convert_float, &values[i]};
  return binder.bind(args, nargs, kwnames, conversions);
}

}  // namespace quandorix::py
