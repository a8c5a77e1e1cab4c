// The one road from a failure of the system's own checks and computations to
// a Python exception: an instance of a class of the Python module
// quandorix.errors, looked up anew at every call, made as
// Class(message, code=..., operation=..., field=...).
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "binding/py_ref.hpp"
#include "eos/eos_error.hpp"
#include "fit/mod/fit_failure.hpp"

namespace quandorix::py {

// The exception for the request. Any thread may call it: it attaches to the
// interpreter for its own duration. The result is a Python object, so a
// thread that is not attached must attach again before it drops it. Should
// the module be missing, lack the class or the call fail, the result is a
// RuntimeError "{message} (could not construct quandorix.errors.{Class}:
// {error})". The call's result is returned as it is, even if it is not an
// exception (raise_exception deals with that).
//
// While the interpreter is finalising, the result is the internal fault
// (binding/internal_fault.hpp) "{message} (could not construct
// quandorix.errors.{Class}: the interpreter is finalizing)". A thread that is
// not attached may not attach then; for it the result is empty, which
// raise_exception raises as an internal fault on the calling thread.
[[nodiscard]] PyRef build_python_error(std::string_view class_name, std::string message,
                                       std::string_view code,
                                       std::optional<std::string_view> operation,
                                       std::optional<std::string_view> field);

// An EosError outside a fit: EosValidationError or EosNumericalError,
// operation "eos".
[[nodiscard]] PyRef eos_error_to_python(const eos::EosError& error);

// A FitFailure: one of the fit classes, operation "fit".
[[nodiscard]] PyRef fit_failure_to_python(const fit::FitFailure& failure);

// ValidationError "validation.invalid_input", without operation or field.
[[nodiscard]] PyRef validation_error(std::string message);

// UnsupportedOperationError "operation.unsupported", without operation or field.
[[nodiscard]] PyRef unsupported_operation_error(std::string message);

// Raises `exception` as the raise statement would (the exception being
// handled becomes its context); an object that is not an exception instance
// raises the statement's TypeError instead, and an empty one (built on a
// worker during finalisation) the internal fault. Returns nullptr.
PyObject* raise_exception(PyRef exception);

inline PyObject* raise_eos_error(const eos::EosError& error) {
  return raise_exception(eos_error_to_python(error));
}

inline PyObject* raise_fit_failure(const fit::FitFailure& failure) {
  return raise_exception(fit_failure_to_python(failure));
}

}  // namespace quandorix::py
