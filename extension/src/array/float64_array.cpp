#include "array/float64_array.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace quandorix::py {
namespace {

// The name under which a result array's base capsule carries its vector.
constexpr const char* kResultVectorCapsule = "quandorix._vantor.result_vector";

// float64 as this machine stores it: a byte-swapped float64 array has the
// right type number but would be read as garbage, so byte order counts.
// Anything else is asked of NumPy's own equivalence (no cast, no byte swap).
bool is_native_float64(PyArray_Descr* descr) {
  if (descr->type_num == NPY_DOUBLE) return PyArray_ISNBO(descr->byteorder);
  PyArray_Descr* float64 = PyArray_DescrFromType(NPY_DOUBLE);
  if (float64 == nullptr) {
    PyErr_Clear();
    return false;
  }
  const bool equivalent = PyArray_EquivTypes(descr, float64) != 0;
  Py_DECREF(float64);
  return equivalent;
}

// Empties `out` and makes room for n elements, so that filling it cannot
// fail; false with MemoryError set when the room cannot be had.
template <class T>
bool reserve_empty(std::vector<T>& out, std::size_t n) noexcept {
  out.clear();
  try {
    out.reserve(n);
  } catch (...) {
    PyErr_NoMemory();
    return false;
  }
  return true;
}

template <class Vector>
void free_result_vector(PyObject* capsule) {
  delete static_cast<Vector*>(PyCapsule_GetPointer(capsule, kResultVectorCapsule));
}

template <class Vector>
PyObject* make_array_over(Vector&& values, std::span<const std::ptrdiff_t> shape) noexcept {
  if (!ensure_numpy_api()) return nullptr;
  if (shape.size() > NPY_MAXDIMS || element_count(shape) != values.size()) {
    PyErr_Format(PyExc_SystemError, "a result of %zu elements does not fit its %zu-dimensional shape",
                 values.size(), shape.size());
    return nullptr;
  }
  const int ndim = static_cast<int>(shape.size());
  if (values.empty()) {
    // No memory to take over: NumPy gives an empty array its own buffer.
    return PyArray_SimpleNew(ndim, shape.data(), NPY_DOUBLE);
  }

  // The vector object moves to the heap (its elements stay where they are)
  // and goes into a capsule, which becomes the array's base: the capsule, and
  // with it the elements, is freed when the last view of the array is.
  std::unique_ptr<Vector> owner;
  try {
    owner = std::make_unique<Vector>(std::move(values));
  } catch (...) {
    PyErr_NoMemory();
    return nullptr;
  }
  void* data = owner->data();
  PyObject* capsule = PyCapsule_New(owner.get(), kResultVectorCapsule, free_result_vector<Vector>);
  if (capsule == nullptr) return nullptr;
  owner.release();

  PyArray_Descr* float64 = PyArray_DescrFromType(NPY_DOUBLE);
  if (float64 == nullptr) {
    Py_DECREF(capsule);
    return nullptr;
  }
  // Steals float64. Null strides: C order, computed by NumPy.
  PyObject* array = PyArray_NewFromDescr(&PyArray_Type, float64, ndim, shape.data(), nullptr, data,
                                         NPY_ARRAY_CARRAY, nullptr);
  if (array == nullptr) {
    Py_DECREF(capsule);
    return nullptr;
  }
  // Steals the capsule, also when it fails.
  if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array), capsule) < 0) {
    Py_DECREF(array);
    return nullptr;
  }
  return array;
}

// Whether the array's dtype is float64 now; TypeError if not.
bool has_float64_dtype(PyObject* object) {
  auto* array = reinterpret_cast<PyArrayObject*>(object);
  // Held, not borrowed: formatting the message runs Python code, during which
  // another thread could assign a new dtype to the array and drop this one.
  const PyRef descr = PyRef::borrow(reinterpret_cast<PyObject*>(PyArray_DESCR(array)));
  if (is_native_float64(reinterpret_cast<PyArray_Descr*>(descr.get()))) return true;
  PyErr_Format(PyExc_TypeError, "argument of type '%T' with dtype %S is not a numpy.ndarray of float64",
               object, descr.get());
  return false;
}

}  // namespace

int accept_float64_array(PyObject* object, void* out) {
  if (!ensure_numpy_api()) return 0;
  if (!PyArray_Check(object)) {
    PyErr_Format(PyExc_TypeError, "argument of type '%T' is not a numpy.ndarray of float64", object);
    return 0;
  }
  if (!has_float64_dtype(object)) return 0;
  static_cast<Float64Array*>(out)->array = PyRef::borrow(object);
  return 1;
}

int view_float64_array(void* out) {
  auto& view = *static_cast<Float64Array*>(out);
  // Still an ndarray (__class__ can only be given another subclass of it),
  // but its dtype, shape and buffer may all be new since the conversion.
  if (!has_float64_dtype(view.array.get())) return 0;
  auto* array = reinterpret_cast<PyArrayObject*>(view.array.get());
  view.ndim = PyArray_NDIM(array);
  std::copy_n(PyArray_DIMS(array), view.ndim, view.shape_buffer.begin());
  std::copy_n(PyArray_STRIDES(array), view.ndim, view.strides_buffer.begin());
  view.data = static_cast<const std::byte*>(PyArray_DATA(array));
  view.size = element_count(view.shape());
  return 1;
}

int take_float64_array(PyObject* object, Float64Array& out) {
  return accept_float64_array(object, &out) == 1 ? view_float64_array(&out) : 0;
}

void copy_range(const Float64Array& array, std::size_t begin, std::size_t end, double* out) noexcept {
  copy_elements(array.view(), begin, end, out);
}

void copy_pair_range(const Float64Array& first, const Float64Array& second, std::size_t begin,
                     std::size_t end, Float64Pair* out) noexcept {
  for_each_pair_in(first.view(), second.view(), begin, end,
                   [&out](double a, double b) { *out++ = Float64Pair{a, b}; });
}

bool copy_to_vector(const Float64Array& array, std::vector<double>& out) noexcept {
  if (!reserve_empty(out, array.size)) return false;
  for_each_element(array, [&out](double x) { out.push_back(x); });
  return true;
}

PyObject* vector_to_array(std::vector<double>&& values) noexcept {
  const auto length = static_cast<std::ptrdiff_t>(values.size());
  return make_array_over(std::move(values), std::span<const std::ptrdiff_t>(&length, 1));
}

PyObject* vector_to_array(std::vector<double>&& values, std::span<const std::ptrdiff_t> shape) noexcept {
  return make_array_over(std::move(values), shape);
}

PyObject* vector_to_array(ResultVector&& values) noexcept {
  const auto length = static_cast<std::ptrdiff_t>(values.size());
  return make_array_over(std::move(values), std::span<const std::ptrdiff_t>(&length, 1));
}

PyObject* vector_to_array(ResultVector&& values, std::span<const std::ptrdiff_t> shape) noexcept {
  return make_array_over(std::move(values), shape);
}

}  // namespace quandorix::py
