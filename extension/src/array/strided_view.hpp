// A strided n-dimensional view of float64 elements, walked in logical order.
//
// Logical order is row-major order of the indices (the last index varies
// fastest) whatever the strides: a transposed, sliced, reversed or broadcast
// (zero-stride) array is read as its indices say, not as its memory lies.
// Strides are in bytes and may be negative, zero, or not a multiple of 8;
// elements are read with memcpy, so they need not be aligned.
//
// Pure C++: the view borrows a data pointer and two spans, and whoever made
// it keeps them alive.
#pragma once

#include <array>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

namespace quandorix::py {

struct StridedView {
  const std::byte* data = nullptr;          // the element at index (0, ..., 0)
  std::span<const std::ptrdiff_t> shape;    // extents, each >= 0; empty for 0-d
  std::span<const std::ptrdiff_t> strides;  // bytes per index step, one per extent
};

// The number of elements: the product of the extents, 1 for a 0-d view (the
// empty product), 0 as soon as any extent is 0.
[[nodiscard]] constexpr std::size_t element_count(std::span<const std::ptrdiff_t> shape) noexcept {
  std::size_t count = 1;
  for (const std::ptrdiff_t extent : shape) {
    if (extent <= 0) return 0;
    count *= static_cast<std::size_t>(extent);
  }
  return count;
}

[[nodiscard]] constexpr bool same_shape(std::span<const std::ptrdiff_t> a,
                                        std::span<const std::ptrdiff_t> b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

[[nodiscard]] inline double load_double(const std::byte* at) noexcept {
  double value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

namespace detail {

// Element addresses are stepped as integers: with negative or zero strides
// the running position may leave the array's extent between elements (one
// step past the last index of a dimension), which pointer arithmetic may not.
using Address = std::uintptr_t;

inline const std::byte* as_pointer(Address address) noexcept {
  return reinterpret_cast<const std::byte*>(address);
}

// Calls visit(pointers) for every element of the dimensions from `dim` on, in
// logical order; stops and returns false as soon as visit returns false.
// Recursion depth is the number of dimensions, so no index buffer and no
// dimension limit is needed.
template <std::size_t K, class Visit>
bool walk_dimension(std::size_t dim, std::span<const std::ptrdiff_t> shape,
                    const std::array<std::span<const std::ptrdiff_t>, K>& strides,
                    std::array<Address, K> at, Visit& visit) {
  const std::ptrdiff_t extent = shape[dim];
  std::array<Address, K> step;
  for (std::size_t k = 0; k < K; ++k) step[k] = static_cast<Address>(strides[k][dim]);
  if (dim + 1 == shape.size()) {
    for (std::ptrdiff_t i = 0; i < extent; ++i) {
      if (!visit(at)) return false;
      for (std::size_t k = 0; k < K; ++k) at[k] += step[k];
    }
    return true;
  }
  for (std::ptrdiff_t i = 0; i < extent; ++i) {
    if (!walk_dimension<K>(dim + 1, shape, strides, at, visit)) return false;
    for (std::size_t k = 0; k < K; ++k) at[k] += step[k];
  }
  return true;
}

// Walks K views of one shape together. visit receives one double per view.
template <std::size_t K, class Visit>
bool walk(std::span<const std::ptrdiff_t> shape, const std::array<StridedView, K>& views,
          Visit& visit) {
  if (element_count(shape) == 0) return true;
  std::array<Address, K> at;
  std::array<std::span<const std::ptrdiff_t>, K> strides;
  for (std::size_t k = 0; k < K; ++k) {
    assert(views[k].strides.size() == shape.size());
    at[k] = reinterpret_cast<Address>(views[k].data);
    strides[k] = views[k].strides;
  }
  // A visitor that returns nothing always continues.
  auto call = [&visit](const std::array<Address, K>& p) -> bool {
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> bool {
      if constexpr (std::is_void_v<decltype(visit(load_double(as_pointer(p[I]))...))>) {
        visit(load_double(as_pointer(p[I]))...);
        return true;
      } else {
        return static_cast<bool>(visit(load_double(as_pointer(p[I]))...));
      }
    }(std::make_index_sequence<K>{});
  };
  if (shape.empty()) return call(at);
  return walk_dimension<K>(0, shape, strides, at, call);
}

}  // namespace detail

// Calls visit(x) for every element in logical order. visit returns void, or
// something convertible to bool where false stops the walk. Returns false if
// the walk was stopped.
template <class Visit>
  requires std::invocable<Visit&, double>
bool for_each_element(const StridedView& view, Visit&& visit) {
  return detail::walk<1>(view.shape, std::array<StridedView, 1>{view}, visit);
}

// Calls visit(a_i, b_i) for every index i of two views of the same shape, in
// logical order; the strides of the two may differ. Stops like
// for_each_element.
template <class Visit>
  requires std::invocable<Visit&, double, double>
bool for_each_pair(const StridedView& a, const StridedView& b, Visit&& visit) {
  assert(same_shape(a.shape, b.shape));
  return detail::walk<2>(a.shape, std::array<StridedView, 2>{a, b}, visit);
}

// Writes the elements in logical order to out[0], out[1], ...; out holds at
// least element_count(view.shape) doubles.
inline void copy_elements(const StridedView& view, double* out) noexcept {
  for_each_element(view, [&out](double x) { *out++ = x; });
}

}  // namespace quandorix::py
