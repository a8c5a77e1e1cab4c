// The getters of the result classes, written once over the record type and
// the field: every read copies the field into a new, writeable, C-ordered
// float64 array (or None for an absent optional matrix), so that writing
// into what a getter returned never changes the result object.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "array/float64_array.hpp"
#include "binding/heap_class.hpp"

namespace quandorix::py {

// A copy of `values` (a vector of doubles of any allocator) in a buffer that
// is not zeroed first and, when large, is made of huge pages; nullopt with
// MemoryError set when it cannot be had.
template <class Vector>
[[nodiscard]] std::optional<ResultVector> copy_for_array(const Vector& values) noexcept {
  try {
    return ResultVector(values.begin(), values.end());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return std::nullopt;
  }
}

// A vector field as a one-dimensional array.
template <class Record, auto Field>
PyObject* vector_field(PyObject* self, void* /*closure*/) {
  std::optional<ResultVector> copy = copy_for_array(HeapClass<Record>::value(self).*Field);
  if (!copy) return nullptr;
  return vector_to_array(std::move(*copy));
}

// An optional d x d matrix field (row-major, d read from the record) as an
// array of shape (d, d), or None when absent.
template <class Record, auto Field, std::uint64_t Record::*Order>
PyObject* square_matrix_field(PyObject* self, void* /*closure*/) {
  const Record& record = HeapClass<Record>::value(self);
  const auto& matrix = record.*Field;
  if (!matrix) Py_RETURN_NONE;
  std::optional<ResultVector> copy = copy_for_array(*matrix);
  if (!copy) return nullptr;
  const auto order = static_cast<std::ptrdiff_t>(record.*Order);
  const std::array<std::ptrdiff_t, 2> shape{order, order};
  return vector_to_array(std::move(*copy), shape);
}

}  // namespace quandorix::py
