#include "fit/mod/cross_product_sums.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace quandorix::fit {
namespace {

// Every entry bit for bit as a plain loop over the rows in order, for
// column counts that fill the tiles partly, exactly and with a remainder;
// products that overflow give inf or NaN entries the same way.
TEST(CrossProductSums, EveryEntryAddsItsProductsInRowOrder) {
  std::mt19937_64 bits(7);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (const std::size_t k : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 13u, 17u}) {
    for (const std::size_t s : {1u, 3u, 40u}) {
      for (const double scale : {1.0, 1e200}) {
        ColumnPanels columns(s, k);
        std::vector<double> x(s * k);
        for (std::size_t r = 0; r < s; ++r) {
          for (std::size_t j = 0; j < k; ++j) {
            // Magnitudes over many binades, so that the order of the sums matters.
            x[r * k + j] = uniform(bits) * scale * static_cast<double>(1u << (j % 30));
            columns.at(r, j) = x[r * k + j];
          }
        }
        std::vector<double> sums(k * k, -1.0);
        cross_product_sums(columns, sums);
        for (std::size_t i = 0; i < k; ++i) {
          for (std::size_t j = 0; j < k; ++j) {
            double expected = 0.0;
            for (std::size_t r = 0; r < s; ++r) expected += x[r * k + j] * x[r * k + i];
            EXPECT_EQ(std::bit_cast<std::uint64_t>(sums[i * k + j]),
                      std::bit_cast<std::uint64_t>(expected))
                << "k " << k << ", s " << s << ", entry (" << i << ", " << j << ")";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quandorix::fit
