// The Python-visible signature of one module function, static method or
// method: the one description from which both its argument binding
// (binding/arg_binder.hpp) and its docstring are made, so the two cannot
// disagree. Docstrings are text signatures ("bm2(v0, k0)\n--\n\n"), built at
// compile time into static storage.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

namespace quandorix::py {

// The longest signature is that of ThermalEos.dorogokupets_oganov_2007 (22).
inline constexpr std::size_t kMaxParameters = 24;

struct Parameter {
  std::string_view name;
  // The default as a Python literal ("1.0", "None", "\"linear\""); empty
  // for a required parameter.
  std::string_view default_literal = {};

  constexpr bool required() const { return default_literal.empty(); }
};

enum class CallKind : unsigned char {
  Function,  // module function: no self
  Static,    // static method of a class: no self
  Method,    // instance method: self is the first positional argument
};

struct Signature {
  // The qualified display name of error messages: "RtEos.bm2", "fit_least_squares".
  std::string_view function;
  CallKind kind = CallKind::Function;
  std::array<Parameter, kMaxParameters> parameters{};
  std::size_t count = 0;
  // The leading parameters without a default.
  std::size_t required = 0;

  // The name of the text signature: the part after the last '.'.
  constexpr std::string_view name() const {
    const std::size_t dot = function.rfind('.');
    return dot == std::string_view::npos ? function : function.substr(dot + 1);
  }
  constexpr bool has_self() const { return kind == CallKind::Method; }
};

// Every parameter can be passed by position or keyword, so a parameter with a
// default may not precede one without (a Python def would refuse it too).
consteval Signature signature(std::string_view function, CallKind kind,
                              std::span<const Parameter> parameters) {
  Signature result{function, kind};
  if (parameters.size() > kMaxParameters) throw "too many parameters";
  bool seen_default = false;
  for (const Parameter& parameter : parameters) {
    if (parameter.name.empty()) throw "unnamed parameter";
    if (parameter.required()) {
      if (seen_default) throw "a required parameter follows one with a default";
      ++result.required;
    } else {
      seen_default = true;
    }
    result.parameters[result.count++] = parameter;
  }
  return result;
}

consteval Signature signature(std::string_view function, CallKind kind,
                              std::initializer_list<Parameter> parameters) {
  return signature(function, kind, std::span<const Parameter>(parameters.begin(), parameters.size()));
}

namespace detail {

// Appends the docstring of `sig` to `out` (when non-null) and returns its
// length without the terminating NUL.
constexpr std::size_t write_docstring(const Signature& sig, char* out) {
  std::size_t length = 0;
  auto put = [&](std::string_view text) {
    for (char c : text) {
      if (out != nullptr) out[length] = c;
      ++length;
    }
  };
  put(sig.name());
  put("(");
  if (sig.has_self()) put(sig.count == 0 ? "$self" : "$self, ");
  for (std::size_t i = 0; i < sig.count; ++i) {
    if (i > 0) put(", ");
    put(sig.parameters[i].name);
    if (!sig.parameters[i].required()) {
      put("=");
      put(sig.parameters[i].default_literal);
    }
  }
  put(")\n--\n\n");
  return length;
}

template <std::size_t N>
struct DocText {
  std::array<char, N + 1> text{};
  constexpr const char* c_str() const { return text.data(); }
};

template <std::size_t N>
constexpr DocText<N> make_docstring(const Signature& sig) {
  DocText<N> doc;
  write_docstring(sig, doc.text.data());
  doc.text[N] = '\0';
  return doc;
}

}  // namespace detail

// The docstring of an entry point, in static storage. `Entry` is a type with
// a `static constexpr Signature signature` member.
template <class Entry>
inline constexpr auto docstring_storage =
    detail::make_docstring<detail::write_docstring(Entry::signature, nullptr)>(Entry::signature);

template <class Entry>
constexpr const char* docstring() {
  return docstring_storage<Entry>.c_str();
}

}  // namespace quandorix::py
