// The two numeric conventions the linear algebra and the statistics share:
// the unit of every relative tolerance, and how a count becomes a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>

namespace quandorix::fit {

// 2^-52, the spacing of doubles at 1: the unit of every relative tolerance.
inline constexpr double kEpsilon = 0x1p-52;

// The largest count that enters floating-point arithmetic unchanged; larger
// counts are capped at it before they multiply a tolerance or divide a sum.
inline constexpr std::uint64_t kCountCap = 4294967295u;

[[nodiscard]] constexpr double capped_count(std::uint64_t count) noexcept {
  return static_cast<double>(count < kCountCap ? count : kCountCap);
}

// a*b, or nothing when the product does not fit: element counts made from
// caller-supplied dimensions are compared with vector lengths through it.
[[nodiscard]] constexpr std::optional<std::size_t> checked_product(std::size_t a,
                                                                   std::size_t b) noexcept {
  std::size_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

// n*n for a result matrix that is about to be allocated: a product that
// does not fit is an allocation that cannot succeed.
[[nodiscard]] inline std::size_t square_matrix_size(std::size_t n) {
  const std::optional<std::size_t> size = checked_product(n, n);
  if (!size) throw std::bad_alloc();
  return *size;
}

}  // namespace quandorix::fit
