// The Python class LeastSquaresResult: a read-only, SciPy-like view of one
// least-squares solution, returned by fit_least_squares and the native fits.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "binding/heap_class.hpp"
#include "fit/mod/least_squares_solver.hpp"
#include "fit/mod/structured_layout.hpp"

namespace quandorix::py {

// Filled once when the object is made, never changed.
struct LeastSquaresRecord {
  bool structured = false;
  fit::StructuredLayout layout{};  // meaningful only when structured
  fit::LeastSquaresSolution solution;
  // The model's pressures at the observations: native fits only.
  std::optional<std::vector<double>> predicted_pressure;
  // k x k, row-major, stored by native fits; computed from the Jacobian at
  // every read when absent.
  std::optional<std::vector<double>> parameter_covariance;
  // k: the leading parameter count that shapes parameter_covariance.
  std::uint64_t model_parameter_count = 0;
};

extern HeapClass<LeastSquaresRecord> least_squares_result_class;

// The type object, made on first need (the module body registers it).
PyTypeObject* least_squares_result_type();

}  // namespace quandorix::py
