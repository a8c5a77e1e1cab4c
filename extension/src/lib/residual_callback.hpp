// The residual source of fit_least_squares: a Python function called with a
// fresh float64 array of the parameters, returning a float64 array of the
// residuals. Runs attached to the interpreter, on the thread of the fit.
#pragma once

#include <Python.h>

#include <span>
#include <vector>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::py {

// Calls `function` with a new one-dimensional array holding a copy of x and
// copies the returned array, flattened in logical order, into `out`. A
// raised exception is taken from the interpreter and becomes
// EvaluationFailed "{type}: {text}"; a result that is not a float64 array
// becomes EvaluationFailed "'{type}' object is not an instance of
// 'numpy.ndarray'" ("'None' is not ..." for None).
[[nodiscard]] fit::FitResult<void> call_residual_function(PyObject* function,
                                                          std::span<const double> x,
                                                          std::vector<double>& out);

// The ResidualSource over one Python function, borrowed for the fit.
struct PythonResidualFunction {
  PyObject* function;
  fit::FitResult<void> operator()(std::span<const double> x, std::vector<double>& out) const {
    return call_residual_function(function, x, out);
  }
};

}  // namespace quandorix::py
