// The matrix product out = A B with every entry summed the plain way:
// out_in = (((0 + A_i0 B_0n) + A_i1 B_1n) + ...) + A_i,q-1 B_q-1,n, over t
// ascending, each product rounded before it is added (no fused
// multiply-add). Every entry is bit for bit that scalar loop; the speed comes
// from running independent entries side by side, in register tiles of 6 rows
// by 8 columns whose every entry has its own accumulator lane (twelve
// four-lane accumulators, two loaded rows of B and one broadcast: the sixteen
// AVX registers, no spills).
#pragma once

#include <cstddef>

namespace quandorix::fit {

// A row-major matrix in memory: entry (i, t) at data[i * stride + t].
struct MatrixView {
  const double* data;
  std::size_t stride;
};

// The rows of a full tile: a row count that is a multiple of it runs in full
// tiles only.
inline constexpr std::size_t kProductTileRows = 6;

// out(i, n) = sum over t < inner of a(i, t) * b(t, n), for i < rows and
// n < columns, written to out[i * out_stride + n]; nothing else of out is
// touched, and nothing of a or b beyond those rows and columns is read.
// With inner = 0 every entry is +0.
void in_order_product(MatrixView a, MatrixView b, std::size_t rows, std::size_t inner,
                      std::size_t columns, double* out, std::size_t out_stride) noexcept;

}  // namespace quandorix::fit
