#include "lib/least_squares_result_class.hpp"

#include <array>
#include <cstddef>
#include <new>
#include <span>

#include "array/float64_array.hpp"
#include "binding/entry_point.hpp"
#include "fit/mod/jacobian_covariance.hpp"
#include "lib/error_mapping.hpp"

namespace quandorix::py {

namespace {

const LeastSquaresRecord& record_of(PyObject* self) {
  return least_squares_result_class.value(self);
}

// A new array holding a copy of `values`, of the given shape (one-dimensional
// when empty). MemoryError when the copy cannot be had.
PyObject* copy_to_array(std::span<const double> values,
                        std::span<const std::ptrdiff_t> shape = {}) {
  std::vector<double> copy;
  try {
    copy.assign(values.begin(), values.end());
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
  if (shape.empty()) return vector_to_array(std::move(copy));
  return vector_to_array(std::move(copy), shape);
}

PyObject* square_array(std::span<const double> values, std::uint64_t k) {
  const std::array<std::ptrdiff_t, 2> shape{static_cast<std::ptrdiff_t>(k),
                                            static_cast<std::ptrdiff_t>(k)};
  return copy_to_array(values, shape);
}

PyObject* x(PyObject* self, void*) { return copy_to_array(record_of(self).solution.x); }

PyObject* fun(PyObject* self, void*) { return copy_to_array(record_of(self).solution.fun); }

PyObject* predicted_pressure(PyObject* self, void*) {
  const auto& predicted = record_of(self).predicted_pressure;
  if (!predicted) Py_RETURN_NONE;
  return copy_to_array(*predicted);
}

// The dense m x n form of the compressed Jacobian, made at this read. Its
// size is checked first: for a large structured fit m*n*8 bytes can exceed
// the address space, and the request is refused with MemoryError.
PyObject* jac(PyObject* self, void*) {
  const fit::BlockArrowJacobian& jacobian = record_of(self).solution.jac;
  const std::optional<std::size_t> count = jacobian.dense_element_count();
  if (!count) return PyErr_NoMemory();
  std::vector<double> dense;
  try {
    dense.resize(*count);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
  jacobian.write_dense(dense);
  const std::array<std::ptrdiff_t, 2> shape{static_cast<std::ptrdiff_t>(jacobian.rows),
                                            static_cast<std::ptrdiff_t>(jacobian.columns())};
  return vector_to_array(std::move(dense), shape);
}

PyObject* parameter_covariance(PyObject* self, void*) {
  const LeastSquaresRecord& record = record_of(self);
  const std::uint64_t k = record.model_parameter_count;
  if (record.parameter_covariance) return square_array(*record.parameter_covariance, k);
  const fit::FitResult<std::vector<double>> covariance =
      fit::parameter_covariance_from_jacobian(record.solution.jac);
  if (!covariance) return raise_fit_failure(covariance.error());
  return square_array(*covariance, k);
}

PyObject* cost(PyObject* self, void*) { return PyFloat_FromDouble(record_of(self).solution.cost); }

PyObject* optimality(PyObject* self, void*) {
  return PyFloat_FromDouble(record_of(self).solution.optimality);
}

PyObject* success(PyObject* self, void*) { return PyBool_FromLong(record_of(self).solution.success); }

PyObject* message(PyObject* self, void*) {
  const std::string& text = record_of(self).solution.message;
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* status(PyObject* self, void*) { return PyLong_FromLong(record_of(self).solution.status); }

PyObject* nfev(PyObject* self, void*) {
  return PyLong_FromUnsignedLongLong(record_of(self).solution.nfev);
}

PyObject* njev(PyObject* self, void*) {
  return PyLong_FromUnsignedLongLong(record_of(self).solution.njev);
}

PyGetSetDef* getters() {
  static std::array table{
      read_only_property<&x>("x"),
      read_only_property<&fun>("fun"),
      read_only_property<&predicted_pressure>(
          "predicted_pressure", "Pressure predictions are present for end-to-end native EOS fits."),
      read_only_property<&jac>("jac"),
      read_only_property<&parameter_covariance>(
          "parameter_covariance", "Leading model-parameter covariance after profiling latent coordinates."),
      read_only_property<&cost>("cost"),
      read_only_property<&optimality>("optimality"),
      read_only_property<&success>("success"),
      read_only_property<&message>("message"),
      read_only_property<&status>("status"),
      read_only_property<&nfev>("nfev"),
      read_only_property<&njev>("njev"),
      PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return table.data();
}

}  // namespace

constinit HeapClass<LeastSquaresRecord> least_squares_result_class{ClassSpec{
    "quandorix._vantor.LeastSquaresResult",
    "Private SciPy-compatible view of a native least-squares result.",
    nullptr,
    &getters,
    nullptr,
}};

PyTypeObject* least_squares_result_type() { return least_squares_result_class.type(); }

}  // namespace quandorix::py
