// Float64 NumPy arrays at the boundary: taking them as arguments, reading
// them in logical order, and returning result vectors as new arrays.
//
// An argument is accepted only as a NumPy array (or subclass instance) whose
// dtype is float64 in native byte order, with any number of dimensions (0
// included) and any strides; it is neither copied nor converted. Lists,
// Python floats, NumPy scalars and other dtypes are refused with TypeError:
// converting them silently would hide a caller's wrong dtype and cost a copy.
#pragma once

#include "array/numpy_api.hpp"
#include "array/strided_view.hpp"
#include "array/uninitialised_allocator.hpp"
#include "binding/converters.hpp"
#include "binding/py_ref.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace quandorix::py {

static_assert(std::is_same_v<npy_intp, std::ptrdiff_t>,
              "shapes and strides are handed between NumPy and the strided view unconverted");

// A float64 array argument, read-only, for the duration of one call.
//
// The reference held in `array` is the call's shared read-only borrow: it keeps
// the array object alive until the record is destroyed, and any number of
// such records may view one array at once. The view (data, shape, strides) is
// taken apart from the conversion, after every argument of the call is
// converted (binding/arg_binder.hpp): the array object outlives a later
// argument's __float__ or __index__, but its buffer need not, since
// __setstate__ replaces the buffer, the dtype and the shape in place. Shape
// and strides are copied out of the array object, because another thread
// may assign to the array's `shape` attribute, which replaces NumPy's own
// shape buffers.
struct Float64Array {
  PyRef array;                                              // the borrowed ndarray
  const std::byte* data = nullptr;                          // element (0, ..., 0)
  int ndim = 0;                                             // 0 for a 0-d array
  std::size_t size = 0;                                     // product of the shape; 1 for 0-d
  std::array<std::ptrdiff_t, NPY_MAXDIMS> shape_buffer{};   // first ndim used
  std::array<std::ptrdiff_t, NPY_MAXDIMS> strides_buffer{}; // bytes; first ndim used

  std::span<const std::ptrdiff_t> shape() const noexcept {
    return {shape_buffer.data(), static_cast<std::size_t>(ndim)};
  }
  std::span<const std::ptrdiff_t> strides() const noexcept {
    return {strides_buffer.data(), static_cast<std::size_t>(ndim)};
  }
  StridedView view() const noexcept { return {data, shape(), strides()}; }
};

// The two steps of the float64 array argument, in the binding layer's
// converter form: 1 on success, 0 with TypeError set. `out` points to a
// Float64Array. The conversion tests the object (an ndarray of float64) and
// keeps the reference; the finishing step tests the dtype again, since the
// array may have been given another one meanwhile, and takes the view of the
// array as it is then.
[[nodiscard]] int accept_float64_array(PyObject* object, void* out);
[[nodiscard]] int view_float64_array(void* out);

// The argument kinds: a float64 array, and None or one (a
// std::optional<Float64Array>, which None leaves empty).
inline constexpr ConversionKind convert_float64_array{accept_float64_array, view_float64_array};
inline constexpr ConversionKind convert_optional_float64_array =
    optional_kind<Float64Array, accept_float64_array, view_float64_array>;

// Both steps at once, for an object that is not an argument (a residual
// function's result), read before any Python code runs again.
[[nodiscard]] int take_float64_array(PyObject* object, Float64Array& out);

[[nodiscard]] inline bool same_shape(const Float64Array& a, const Float64Array& b) noexcept {
  return same_shape(a.shape(), b.shape());
}

// In-place walks for the serial paths, attached to the interpreter. visit
// returns void, or false to stop; the result is false if stopped.
template <class Visit>
bool for_each_element(const Float64Array& array, Visit&& visit) {
  return for_each_element(array.view(), visit);
}

// The arrays must have the same shape (check with same_shape first).
template <class Visit>
bool for_each_pair(const Float64Array& first, const Float64Array& second, Visit&& visit) {
  return for_each_pair(first.view(), second.view(), visit);
}

// One element of each of two arrays, at one index.
struct Float64Pair {
  double first;
  double second;
};
static_assert(std::is_trivially_copyable_v<Float64Pair> && sizeof(Float64Pair) == 16);

// The vector of an array result: uninitialised on resize, huge pages when
// large.
using ResultVector = std::vector<double, UninitialisedAllocator<double>>;

// An owned copy in logical order, for work that must not read NumPy memory
// later. On failure it returns false with MemoryError set.
[[nodiscard]] bool copy_to_vector(const Float64Array& array, std::vector<double>& out) noexcept;

// Copies of the elements [begin, end) in logical order (flat indices), for
// work that runs detached from the interpreter and so must not read NumPy
// memory. Disjoint ranges may be copied from several threads at once, while
// the thread that took the arguments stays attached. The pair form needs
// arrays of the same shape.
void copy_range(const Float64Array& array, std::size_t begin, std::size_t end, double* out) noexcept;
void copy_pair_range(const Float64Array& first, const Float64Array& second, std::size_t begin,
                     std::size_t end, Float64Pair* out) noexcept;

// A new C-ordered, writeable float64 array over the vector's memory, taken
// over without copying: the array's base object owns the vector and frees it
// with the array. The first form is one-dimensional, of shape (size,); the
// second has the given shape (empty for 0-d), whose element count must equal
// the vector's size. Returns a new reference, or nullptr with an exception
// set, after which the vector's contents may already have been released.
// Either vector type may be handed over.
[[nodiscard]] PyObject* vector_to_array(std::vector<double>&& values) noexcept;
[[nodiscard]] PyObject* vector_to_array(std::vector<double>&& values,
                                        std::span<const std::ptrdiff_t> shape) noexcept;
[[nodiscard]] PyObject* vector_to_array(ResultVector&& values) noexcept;
[[nodiscard]] PyObject* vector_to_array(ResultVector&& values,
                                        std::span<const std::ptrdiff_t> shape) noexcept;

}  // namespace quandorix::py
