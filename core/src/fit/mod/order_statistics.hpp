// Order statistics of finite doubles in the IEEE total order (-0.0 before
// +0.0), found by selection on integer keys rather than by sorting: a
// column's interpolated quantiles read only two or four of its order
// statistics, and every correct ordering puts the same value at each
// position, since values that compare equal in the total order have the
// same bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fit/mod/working_buffer.hpp"

namespace quandorix::fit {

// A key whose unsigned order is the total order of the doubles: negative
// values have every bit flipped (larger magnitudes become smaller keys),
// the others only the sign bit, so -0.0 maps just below +0.0.
[[nodiscard]] constexpr std::uint64_t total_order_key(double x) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const auto negative = static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) >> 63);
  return bits ^ (negative | 0x8000000000000000u);
}

[[nodiscard]] constexpr double from_total_order_key(std::uint64_t key) noexcept {
  const auto negative = static_cast<std::uint64_t>(static_cast<std::int64_t>(~key) >> 63);
  return std::bit_cast<double>(key ^ (negative | 0x8000000000000000u));
}

// Selects order statistics of columns of keys, with its working memory
// kept from column to column. A radix pass counts the keys by their leading
// bits below the prefix that all of them share, the keys of the few buckets
// that hold a wanted position move to spare memory, and the selection goes
// on among those alone, with a partial partition once they are few. Every
// pass over the keys is free of data-dependent branches.
class OrderStatisticSelection {
 public:
  static constexpr std::size_t kMaximumPositions = 4;

  // For columns of at most `capacity` keys.
  explicit OrderStatisticSelection(std::size_t capacity);

  // values[n] = the positions[n]-th smallest of keys (0-based), for at most
  // four positions, ascending (repeats allowed) and below keys.size(). The
  // keys are left in any order.
  void select(std::span<std::uint64_t> keys, std::span<const std::size_t> positions,
              std::span<std::uint64_t> values);

 private:
  void select_by_radix(std::span<std::uint64_t> keys, std::span<std::uint64_t> spare,
                       std::span<const std::size_t> positions, std::span<std::uint64_t> values);

  WorkingBuffer<std::uint64_t> spare_;   // capacity + 1 keys
  WorkingBuffer<std::size_t> counts_;  // the count tables of the widest digit used
};

}  // namespace quandorix::fit
