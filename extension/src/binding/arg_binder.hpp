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
//
// A kind may add a second step, `int finish(void* out)`, run for every given
// argument of that kind once the last argument is converted, again in
// signature order. It is for what a conversion may only look at, not keep:
// a later conversion can run Python code (__float__, __index__, a sequence's
// __getitem__) that changes an earlier argument, as __setstate__ replaces an
// array's buffer, dtype and shape, so an array's data pointer, shape and
// strides are taken in the finishing step, where no Python code follows
// before the call reads them.
#pragma once

#include <Python.h>

#include <array>
#include <span>

#include "binding/py_once.hpp"
#include "binding/signature.hpp"

namespace quandorix::py {

using Converter = int (*)(PyObject* object, void* out);
using Finisher = int (*)(void* out);

// A conversion kind with a finishing step.
struct ConversionKind {
  Converter convert;
  Finisher finish;
};

struct Conversion {
  Converter convert = nullptr;
  void* out = nullptr;
  Finisher finish = nullptr;

  constexpr Conversion() = default;
  constexpr Conversion(Converter kind, void* target) : convert(kind), out(target) {}
  constexpr Conversion(const ConversionKind& kind, void* target)
      : convert(kind.convert), out(target), finish(kind.finish) {}
};

class ArgBinder {
 public:
  constexpr explicit ArgBinder(const Signature& signature) : signature_(signature) {}
  ArgBinder(const ArgBinder&) = delete;
  ArgBinder& operator=(const ArgBinder&) = delete;

  const Signature& signature() const { return signature_; }

  // Binds the call's arguments and runs one conversion per parameter (in
  // signature order), then the finishing steps of the given ones (in
  // signature order). On failure returns false with the exception set; the
  // exception of a failed conversion or finishing step gets the note "while
  // processing '{name}'".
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
