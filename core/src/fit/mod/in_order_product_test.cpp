#include "fit/mod/in_order_product.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace quandorix::fit {
namespace {

// The scalar loop whose every bit the product keeps.
double reference_entry(const std::vector<double>& a, std::size_t lda, const std::vector<double>& b,
                       std::size_t ldb, std::size_t i, std::size_t n, std::size_t inner) {
  double sum = 0.0;
  for (std::size_t t = 0; t < inner; ++t) sum += a[i * lda + t] * b[t * ldb + n];
  return sum;
}

// Operands whose sums round differently in every other order: magnitudes
// 2^-60 .. 2^60, signed zeros (a -0 product must not turn a sum of no
// terms into -0), and strides wider than the operands.
std::vector<double> operand(std::mt19937_64& rng, std::size_t count) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-60, 60);
  std::uniform_int_distribution<int> kind(0, 9);
  std::vector<double> values(count);
  for (double& x : values) {
    const int k = kind(rng);
    x = k == 0 ? -0.0 : k == 1 ? 0.0 : std::ldexp(unit(rng), exponent(rng));
  }
  return values;
}

TEST(InOrderProduct, EveryEntryIsTheScalarSumAndNothingElseIsWritten) {
  std::mt19937_64 rng(7);
  constexpr double kSentinel = 12345.0;
  for (std::size_t rows = 1; rows <= 9; ++rows) {
    for (std::size_t columns = 1; columns <= 19; ++columns) {
      for (std::size_t inner : {0, 1, 2, 5, 13}) {
        const std::size_t lda = inner + 1;
        const std::size_t ldb = columns + 3;
        const std::size_t ldo = columns + 2;
        const std::vector<double> a = operand(rng, rows * lda);
        const std::vector<double> b = operand(rng, inner * ldb);
        std::vector<double> out(rows * ldo, kSentinel);
        in_order_product(MatrixView{a.data(), lda}, MatrixView{b.data(), ldb}, rows, inner,
                         columns, out.data(), ldo);
        for (std::size_t i = 0; i < rows; ++i) {
          for (std::size_t n = 0; n < ldo; ++n) {
            const double expected =
                n < columns ? reference_entry(a, lda, b, ldb, i, n, inner) : kSentinel;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(out[i * ldo + n]),
                      std::bit_cast<std::uint64_t>(expected))
                << rows << " x " << inner << " x " << columns << " at (" << i << ", " << n << ")";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quandorix::fit
