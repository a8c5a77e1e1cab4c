#include "fit/mod/order_statistics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quandorix::fit {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

TEST(TotalOrderKey, OrdersLikeTheIeeeTotalOrderAndRoundTrips) {
  const std::vector<double> ascending{-kLargest, -1.5, -1.0, -0x1p-1022, -0x1p-1074, -0.0,
                                      0.0,       0x1p-1074, 0x1p-1022, 1.0, 1.5, kLargest};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(from_total_order_key(total_order_key(ascending[i]))),
              std::bit_cast<std::uint64_t>(ascending[i]));
    if (i > 0) {
      EXPECT_LT(total_order_key(ascending[i - 1]), total_order_key(ascending[i])) << i;
    }
  }
}

// Columns whose keys crowd into few radix buckets or none: ties, signed
// zeros, one value, subnormals, extremes of both signs, two tight clusters.
std::vector<double> column(const std::string& kind, std::size_t n, std::mt19937_64& bits) {
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> values(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double u = uniform(bits);
    if (kind == "uniform") values[i] = u;
    if (kind == "ties") values[i] = static_cast<double>(static_cast<int>(3.0 * u));
    if (kind == "signed zeros") values[i] = u < 0.0 ? -0.0 : (u < 0.9 ? 0.0 : 0x1p-1074);
    if (kind == "constant") values[i] = 2.5;
    if (kind == "subnormal") values[i] = u * 0x1p-1030;
    if (kind == "extremes") values[i] = u * kLargest;
    if (kind == "clusters") values[i] = (u < 0.0 ? -1e300 : 1.0) * (1.0 + u * 0x1p-40);
  }
  return values;
}

TEST(OrderStatisticSelection, SelectsWhatASortPutsAtEachPosition) {
  std::mt19937_64 bits(20261216);
  for (const std::string kind :
       {"uniform", "ties", "signed zeros", "constant", "subnormal", "extremes", "clusters"}) {
    for (const std::size_t n : {2u, 3u, 255u, 256u, 257u, 1000u, 4099u, 20'000u, 70'000u}) {
      // Working memory for just this column length, as a summary makes it.
      OrderStatisticSelection selection(n);
      const std::vector<double> values = column(kind, n, bits);
      std::vector<std::uint64_t> sorted(n);
      std::transform(values.begin(), values.end(), sorted.begin(), total_order_key);
      std::sort(sorted.begin(), sorted.end());
      std::uniform_int_distribution<std::size_t> position(0, n - 1);
      const std::size_t p = position(bits);
      const std::size_t q = std::max(p, position(bits));
      const std::size_t last = n - 1;
      // Interpolation pairs at both ends, one shared pair (confidence 0),
      // the last position repeated, and two random pairs.
      const std::vector<std::vector<std::size_t>> position_sets{
          {0, 1, last - 1, last},
          {n / 2, std::min(n / 2 + 1, last), n / 2, std::min(n / 2 + 1, last)},
          {last, last, last, last},
          {p, std::min(p + 1, last), q, std::min(q + 1, last)}};
      for (std::vector<std::size_t> positions : position_sets) {
        std::sort(positions.begin(), positions.end());
        std::vector<std::uint64_t> keys(n);
        std::transform(values.begin(), values.end(), keys.begin(), total_order_key);
        std::vector<std::uint64_t> selected(positions.size());
        selection.select(keys, positions, selected);
        for (std::size_t m = 0; m < positions.size(); ++m) {
          EXPECT_EQ(selected[m], sorted[positions[m]])
              << kind << ", " << n << " keys, position " << positions[m];
        }
      }
    }
  }
}

}  // namespace
}  // namespace quandorix::fit
