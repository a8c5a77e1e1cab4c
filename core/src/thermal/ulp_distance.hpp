// Test support: the distance between two doubles in units in the last place,
// counted along the ordered doubles (so it is exact across a power of two).
#pragma once

#include <bit>
#include <cstdint>

namespace quandorix::thermal::testing {

inline std::int64_t ordered_bits(double x) {
  const auto bits = std::bit_cast<std::int64_t>(x);
  return bits < 0 ? INT64_MIN - bits : bits;
}

inline std::uint64_t ulp_distance(double a, double b) {
  const std::int64_t d = ordered_bits(a) - ordered_bits(b);
  return d < 0 ? static_cast<std::uint64_t>(-d) : static_cast<std::uint64_t>(d);
}

}  // namespace quandorix::thermal::testing
