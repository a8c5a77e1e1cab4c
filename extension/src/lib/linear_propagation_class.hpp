// The Python class LinearPropagation: the outputs' variances (and, on
// request, their covariance) from a delta-method propagation.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "binding/heap_class.hpp"

namespace quandorix::py {

struct LinearPropagationRecord {
  std::vector<double> variance;                   // r values
  std::optional<std::vector<double>> covariance;  // r x r, row-major, when requested
  std::uint64_t output_count = 0;                 // r, the rows of the Jacobian
};

extern HeapClass<LinearPropagationRecord> linear_propagation_class;

// The type object, made on first need (the module body registers it).
PyTypeObject* linear_propagation_type();

}  // namespace quandorix::py
