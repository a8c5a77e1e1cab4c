// The Python class LinearPropagation: the outputs' variances (and, on
// request, their covariance) from a delta-method propagation.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "array/float64_array.hpp"
#include "binding/heap_class.hpp"

namespace quandorix::py {

// The vectors are written once by the propagation, never zeroed before.
struct LinearPropagationRecord {
  ResultVector variance;                   // r values
  std::optional<ResultVector> covariance;  // r x r, row-major, when requested
  std::uint64_t output_count = 0;                 // r, the rows of the Jacobian
};

extern HeapClass<LinearPropagationRecord> linear_propagation_class;

// The type object, made on first need (the module body registers it).
PyTypeObject* linear_propagation_type();

}  // namespace quandorix::py
