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

// Calls visit(pointers) for the elements [lo, hi) (flat, in logical order) of
// the block spanned by the dimensions from `dim` on, which starts at `at`;
// never stops early. Whole rows go to walk_dimension; only the rows cut by lo
// or hi recurse with a partial range, so a range costs one descent per
// dimension at either end beyond the walk itself.
template <std::size_t K, class Visit>
void walk_block_range(std::size_t dim, std::span<const std::ptrdiff_t> shape,
                      const std::array<std::span<const std::ptrdiff_t>, K>& strides,
                      std::array<Address, K> at, std::size_t lo, std::size_t hi, Visit& visit) {
  std::array<Address, K> step;
  for (std::size_t k = 0; k < K; ++k) step[k] = static_cast<Address>(strides[k][dim]);
  const bool last = dim + 1 == shape.size();
  const std::size_t inner = last ? 1 : element_count(shape.subspan(dim + 1));
  std::size_t row = lo / inner;
  for (std::size_t k = 0; k < K; ++k) at[k] += static_cast<Address>(row) * step[k];
  for (; lo < hi; ++row) {
    const std::size_t row_begin = row * inner;
    const std::size_t row_end = row_begin + inner < hi ? row_begin + inner : hi;
    if (last) {
      visit(at);
    } else if (lo == row_begin && row_end == row_begin + inner) {
      walk_dimension<K>(dim + 1, shape, strides, at, visit);
    } else {
      walk_block_range<K>(dim + 1, shape, strides, at, lo - row_begin, row_end - row_begin, visit);
    }
    lo = row_end;
    for (std::size_t k = 0; k < K; ++k) at[k] += step[k];
  }
}

// The start of a walk of K views of one shape: the address of element
// (0, ..., 0) of each, and their strides.
template <std::size_t K>
struct WalkStart {
  std::array<Address, K> at;
  std::array<std::span<const std::ptrdiff_t>, K> strides;
};

template <std::size_t K>
WalkStart<K> walk_start([[maybe_unused]] std::span<const std::ptrdiff_t> shape,
                        const std::array<StridedView, K>& views) {
  WalkStart<K> start;
  for (std::size_t k = 0; k < K; ++k) {
    assert(views[k].strides.size() == shape.size());
    start.at[k] = reinterpret_cast<Address>(views[k].data);
    start.strides[k] = views[k].strides;
  }
  return start;
}

// visit as the walks call it: given the K element addresses, it receives one
// double per view, and a visitor that returns nothing always continues.
template <std::size_t K, class Visit>
auto element_caller(Visit& visit) {
  return [&visit](const std::array<Address, K>& p) -> bool {
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> bool {
      if constexpr (std::is_void_v<decltype(visit(load_double(as_pointer(p[I]))...))>) {
        visit(load_double(as_pointer(p[I]))...);
        return true;
      } else {
        return static_cast<bool>(visit(load_double(as_pointer(p[I]))...));
      }
    }(std::make_index_sequence<K>{});
  };
}

// Walks K views of one shape together.
template <std::size_t K, class Visit>
bool walk(std::span<const std::ptrdiff_t> shape, const std::array<StridedView, K>& views,
          Visit& visit) {
  if (element_count(shape) == 0) return true;
  const WalkStart<K> start = walk_start(shape, views);
  auto call = element_caller<K>(visit);
  if (shape.empty()) return call(start.at);
  return walk_dimension<K>(0, shape, start.strides, start.at, call);
}

// Walks the elements [begin, end) (flat, in logical order) of K views of one
// shape together; begin <= end <= element_count(shape). The visitor returns
// nothing: a range is always walked to its end.
template <std::size_t K, class Visit>
void walk_range(std::span<const std::ptrdiff_t> shape, const std::array<StridedView, K>& views,
                std::size_t begin, std::size_t end, Visit& visit) {
  if (begin >= end) return;
  const WalkStart<K> start = walk_start(shape, views);
  auto call = element_caller<K>(visit);
  if (shape.empty()) {
    call(start.at);
    return;
  }
  walk_block_range<K>(0, shape, start.strides, start.at, begin, end, call);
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

// Whether the elements lie in memory in logical order, 8 bytes apart, so that
// a range of them is one block of memory (extents of 1 may have any stride).
[[nodiscard]] inline bool is_c_contiguous(const StridedView& view) noexcept {
  std::ptrdiff_t expected = sizeof(double);
  for (std::size_t d = view.shape.size(); d-- > 0;) {
    if (view.shape[d] == 1) continue;
    if (view.strides[d] != expected) return false;
    expected *= view.shape[d];
  }
  return true;
}

// Calls visit(x) for the elements [begin, end) in logical order (flat
// indices; begin <= end <= element_count(view.shape)), so that disjoint
// ranges of one view can be read by several threads.
template <class Visit>
  requires std::invocable<Visit&, double>
void for_each_element_in(const StridedView& view, std::size_t begin, std::size_t end, Visit&& visit) {
  detail::walk_range<1>(view.shape, std::array<StridedView, 1>{view}, begin, end, visit);
}

// The same for the pairs (a_i, b_i) of two views of one shape.
template <class Visit>
  requires std::invocable<Visit&, double, double>
void for_each_pair_in(const StridedView& a, const StridedView& b, std::size_t begin, std::size_t end,
                      Visit&& visit) {
  assert(same_shape(a.shape, b.shape));
  detail::walk_range<2>(a.shape, std::array<StridedView, 2>{a, b}, begin, end, visit);
}

// Writes the elements [begin, end) in logical order to out[0], out[1], ...
inline void copy_elements(const StridedView& view, std::size_t begin, std::size_t end,
                          double* out) noexcept {
  if (begin >= end) return;
  if (is_c_contiguous(view)) {
    std::memcpy(out, view.data + begin * sizeof(double), (end - begin) * sizeof(double));
    return;
  }
  for_each_element_in(view, begin, end, [&out](double x) { *out++ = x; });
}

// Writes the elements in logical order to out[0], out[1], ...; out holds at
// least element_count(view.shape) doubles.
inline void copy_elements(const StridedView& view, double* out) noexcept {
  for_each_element(view, [&out](double x) { *out++ = x; });
}

}  // namespace quandorix::py
