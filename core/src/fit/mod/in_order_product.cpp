#include "fit/mod/in_order_product.hpp"

#include "fit/mod/four_lanes.hpp"

// The helpers below that take or return four-double vectors are inlined into
// their callers, so no call passes such a vector across the ABI whose rules
// differ with and without AVX.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quandorix::fit {

namespace {

// The first `count` (< 4) doubles at p, the other lanes 0; nothing beyond
// them is read.
[[gnu::always_inline]] inline Lanes load_part(const double* p, std::size_t count) noexcept {
  Lanes v{0.0, 0.0, 0.0, 0.0};
  for (std::size_t lane = 0; lane < count; ++lane) v[lane] = p[lane];
  return v;
}

[[gnu::always_inline]] inline void store(double* p, Lanes v, std::size_t count) noexcept {
  if (count >= 4) {
    store_lanes(p, v);
  } else {
    for (std::size_t lane = 0; lane < count; ++lane) p[lane] = v[lane];
  }
}

// A tile of Rows rows by 4*Vectors columns at (i, n): the accumulators stay
// in registers over the whole sum, t ascending. `width` of its columns are
// read and stored; with Partial, width < 4*Vectors and the last vector's
// columns beyond it are neither read nor written.
template <std::size_t Rows, std::size_t Vectors, bool Partial>
[[gnu::always_inline]] inline void tile(MatrixView a, MatrixView b, std::size_t i, std::size_t n,
                                        std::size_t inner, std::size_t width, double* out,
                                        std::size_t out_stride) noexcept {
  Lanes sum[Rows][Vectors];
  for (std::size_t row = 0; row < Rows; ++row) {
    for (std::size_t v = 0; v < Vectors; ++v) sum[row][v] = Lanes{0.0, 0.0, 0.0, 0.0};
  }
  const double* a_rows = a.data + i * a.stride;
  const double* b_column = b.data + n;
  for (std::size_t t = 0; t < inner; ++t) {
    Lanes b_row[Vectors];
    const double* b_row_start = b_column + t * b.stride;
    for (std::size_t v = 0; v + 1 < Vectors; ++v) b_row[v] = load_lanes(b_row_start + 4 * v);
    b_row[Vectors - 1] = Partial ? load_part(b_row_start + 4 * (Vectors - 1), width - 4 * (Vectors - 1))
                                 : load_lanes(b_row_start + 4 * (Vectors - 1));
    for (std::size_t row = 0; row < Rows; ++row) {
      const double factor = a_rows[row * a.stride + t];
      const Lanes broadcast = broadcast_lanes(factor);
      for (std::size_t v = 0; v < Vectors; ++v) {
        const Lanes product = broadcast * b_row[v];
        sum[row][v] = sum[row][v] + product;
      }
    }
  }
  for (std::size_t row = 0; row < Rows; ++row) {
    double* target = out + (i + row) * out_stride + n;
    for (std::size_t v = 0; v < Vectors; ++v) {
      const std::size_t done = 4 * v;
      if (done < width) store(target + done, sum[row][v], width - done);
    }
  }
}

template <std::size_t Rows>
[[gnu::always_inline]] inline void row_block(MatrixView a, MatrixView b, std::size_t i,
                                             std::size_t inner, std::size_t columns, double* out,
                                             std::size_t out_stride) noexcept {
  std::size_t n = 0;
  for (; n + 8 <= columns; n += 8) tile<Rows, 2, false>(a, b, i, n, inner, 8, out, out_stride);
  const std::size_t rest = columns - n;
  if (rest > 4) {
    tile<Rows, 2, true>(a, b, i, n, inner, rest, out, out_stride);
  } else if (rest == 4) {
    tile<Rows, 1, false>(a, b, i, n, inner, rest, out, out_stride);
  } else if (rest > 0) {
    tile<Rows, 1, true>(a, b, i, n, inner, rest, out, out_stride);
  }
}

}  // namespace

// Compiled twice, for AVX2 (without FMA, which the rounding forbids) and for
// the baseline; the loader picks the one the processor runs. Both give the
// same bits.
[[gnu::target_clones("avx2", "default")]] void in_order_product(
    MatrixView a, MatrixView b, std::size_t rows, std::size_t inner, std::size_t columns,
    double* out, std::size_t out_stride) noexcept {
  std::size_t i = 0;
  for (; i + kProductTileRows <= rows; i += kProductTileRows) row_block<kProductTileRows>(a, b, i, inner, columns, out, out_stride);
  switch (rows - i) {
    case 5: row_block<5>(a, b, i, inner, columns, out, out_stride); break;
    case 4: row_block<4>(a, b, i, inner, columns, out, out_stride); break;
    case 3: row_block<3>(a, b, i, inner, columns, out, out_stride); break;
    case 2: row_block<2>(a, b, i, inner, columns, out, out_stride); break;
    case 1: row_block<1>(a, b, i, inner, columns, out, out_stride); break;
    default: break;
  }
}

}  // namespace quandorix::fit
