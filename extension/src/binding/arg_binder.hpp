// Table-driven argument binding for vectorcall entry points
// (METH_FASTCALL | METH_KEYWORDS). One ArgBinder per entry point, made from
// its Signature, matches positional and keyword arguments to parameters with
// the TypeError texts the interpreter gives for a Python function of the same
// signature, then converts them in signature order.
//
// Conversions have the shape of the interpreter's own "O&" converters, so
// kinds defined anywhere plug in: `int convert(PyObject* object, void* out)`
// returns 1 on success and 0 with an exception set. A parameter that is not
// given is not converted: its output keeps what the caller put there (the
// default).
#pragma once

#include <Python.h>

#include <array>
#include <span>

#include "binding/py_once.hpp"
#include "binding/signature.hpp"

namespace quandorix::py {

using Converter = int (*)(PyObject* object, void* out);

struct Conversion {
  Converter convert;
  void* out;
};

class ArgBinder {
 public:
  constexpr explicit ArgBinder(const Signature& signature) : signature_(signature) {}
  ArgBinder(const ArgBinder&) = delete;
  ArgBinder& operator=(const ArgBinder&) = delete;

  const Signature& signature() const { return signature_; }

  // Binds the call's arguments and runs one conversion per parameter (in
  // signature order). On failure returns false with the exception set; a
  // failed conversion's exception gets the note "while processing '{name}'".
  [[nodiscard]] bool bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          std::span<const Conversion> conversions);

 private:
  bool intern_names();
  // The parameter index of keyword `key`, or count for no match; -1 if key
  // is not a str.
  Py_ssize_t find_keyword(PyObject* key) const;

  Signature signature_;
  // The parameter names as interned str objects, made on the first call.
  // Keywords written in Python source are interned too, so the identity test
  // of find_keyword almost always hits.
  PyOnce names_once_;
  std::array<PyObject*, kMaxParameters> names_{};
};

}  // namespace quandorix::py
