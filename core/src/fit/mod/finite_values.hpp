// Whether every one of many doubles is finite, without a branch per value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quandorix::fit {

// All ones when x is infinite or NaN (its exponent field is all ones), else
// a word whose top bit is clear: (~bits & exponent) is 0 exactly for those,
// and 0 - 1 wraps. OR-ing these over many values keeps the top bit of any
// non-finite one; the loop vectorises as integer lanes.
[[nodiscard]] constexpr std::uint64_t non_finite_mark(double x) noexcept {
  constexpr std::uint64_t exponent = 0x7ff0000000000000u;
  return (~std::bit_cast<std::uint64_t>(x) & exponent) - 1u;
}

[[nodiscard]] constexpr bool marks_non_finite(std::uint64_t marks) noexcept { return (marks >> 63) != 0; }

// Blocks of values are tested whole, so that a refusal stops within one block.
[[nodiscard]] inline bool all_finite(std::span<const double> values) noexcept {
  constexpr std::size_t block = 4096;
  for (std::size_t begin = 0; begin < values.size(); begin += block) {
    const std::size_t end = begin + block < values.size() ? begin + block : values.size();
    std::uint64_t marks = 0;
    for (std::size_t i = begin; i < end; ++i) marks |= non_finite_mark(values[i]);
    if (marks_non_finite(marks)) return false;
  }
  return true;
}

}  // namespace quandorix::fit
