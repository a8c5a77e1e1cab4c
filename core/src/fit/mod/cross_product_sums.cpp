#include "fit/mod/cross_product_sums.hpp"

#include "fit/mod/four_lanes.hpp"

// The tiles take four-double vectors from inlined helpers only, so no call
// passes one across the ABI whose rules differ with and without AVX.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quandorix::fit {

namespace {

// A tile of the four columns of panel `left` by the `Panels` * 4 columns of
// the panels from `right` on: lane l of sum[b] adds left(r, l) * right(r, b)
// over r ascending, one product a row, so that every entry keeps the order
// of a plain loop. Entries with j <= i < k are stored, in both triangles.
template <std::size_t Panels>
[[gnu::always_inline]] inline void tile(const ColumnPanels& columns, std::size_t left,
                                        std::size_t right, std::span<double> sums) {
  constexpr std::size_t width = ColumnPanels::kWidth;
  constexpr std::size_t breadth = Panels * width;
  const std::size_t s = columns.rows();
  const double* a = columns.panel(left);
  const double* b[Panels];
  for (std::size_t q = 0; q < Panels; ++q) b[q] = columns.panel(right + q);
  Lanes sum[breadth] = {};
  for (std::size_t r = 0; r < s; ++r) {
    const Lanes x = load_lanes(a + r * width);
    for (std::size_t q = 0; q < Panels; ++q) {
      for (std::size_t c = 0; c < width; ++c) sum[q * width + c] += x * b[q][r * width + c];
    }
  }
  const std::size_t k = columns.columns();
  for (std::size_t c = 0; c < breadth; ++c) {
    const std::size_t i = right * width + c;
    if (i >= k) break;
    for (std::size_t l = 0; l < width; ++l) {
      const std::size_t j = left * width + l;
      if (j > i) break;
      sums[i * k + j] = sums[j * k + i] = sum[c][l];
    }
  }
}

// Blocks of `Panels` panels on the right, against every left panel that
// reaches the lower triangle; a last block narrower than that takes the
// one-panel tile.
template <std::size_t Panels>
[[gnu::always_inline]] inline void all_tiles(const ColumnPanels& columns, std::span<double> sums) {
  const std::size_t n = columns.panel_count();
  std::size_t right = 0;
  for (; right + Panels <= n; right += Panels) {
    for (std::size_t left = 0; left < right + Panels; ++left) tile<Panels>(columns, left, right, sums);
  }
  for (; right < n; ++right) {
    for (std::size_t left = 0; left <= right; ++left) tile<1>(columns, left, right, sums);
  }
}

// Sixteen vector registers hold 4 x 4 sums of two-double SSE2 registers, or
// 4 x 8 of four-double AVX registers.
void all_tiles_sse2(const ColumnPanels& columns, std::span<double> sums) {
  all_tiles<1>(columns, sums);
}

[[gnu::target("avx2")]] void all_tiles_avx2(const ColumnPanels& columns, std::span<double> sums) {
  all_tiles<2>(columns, sums);
}

}  // namespace

void cross_product_sums(const ColumnPanels& columns, std::span<double> sums) {
  if (__builtin_cpu_supports("avx2")) {
    all_tiles_avx2(columns, sums);
  } else {
    all_tiles_sse2(columns, sums);
  }
}

}  // namespace quandorix::fit
