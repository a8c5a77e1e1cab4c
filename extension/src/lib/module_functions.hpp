// The module functions: each file defining one exposes its method-table row,
// which the module body turns into a function bound to the module.
#pragma once

#include <Python.h>

namespace quandorix::py {

PyMethodDef* fit_least_squares_method();
PyMethodDef* fit_rt_eos_native_method();
PyMethodDef* fit_thermal_eos_native_method();
PyMethodDef* linear_uncertainty_method();
PyMethodDef* monte_carlo_summary_method();
PyMethodDef* holzapfel_derivative_analytical_method();

}  // namespace quandorix::py
