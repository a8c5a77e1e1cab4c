// The Jacobian of a least-squares problem in compressed block-arrow form.
//
// With a structured layout (G globals, P points, L latent coordinates per
// point) row i of the m x n Jacobian is nonzero at most in the G global
// columns and in the L columns G + l*P + (i mod P) of its own point. Only
// those entries are stored: an m x G block of global columns and an m x L
// block of latent ones, m*(G + L) doubles in place of m*(G + L*P), so memory
// grows linearly with the points. The structural zeros are never stored and
// never read. A problem without a layout is the case L = 0: every column is
// global and the global block is the whole dense Jacobian.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "fit/mod/structured_layout.hpp"

namespace quandorix::fit {

struct BlockArrowJacobian {
  std::size_t rows = 0;     // m
  std::size_t globals = 0;  // G: n for a dense problem
  std::size_t points = 0;   // P: 0 for a dense problem
  std::size_t latents = 0;  // L: 0 for a dense problem
  // rows x globals, row-major: entry (i, j) = d f_i / d x_j.
  std::vector<double> global;
  // rows x latents, row-major: entry (i, l) = d f_i / d x_(G + l*P + i mod P).
  std::vector<double> latent;

  // A zero Jacobian of m rows, dense over n columns or shaped by the layout.
  [[nodiscard]] static BlockArrowJacobian zeros(std::size_t m, std::size_t n,
                                                const std::optional<StructuredLayout>& layout);

  // n = G + L*P.
  std::size_t columns() const { return globals + latents * points; }
  bool structured() const { return latents > 0; }

  // Entry (i, k) of the full m x n matrix, structural zeros included.
  double entry(std::size_t i, std::size_t k) const;

  // The element count m*n of the full matrix, or nothing when it or its size
  // in bytes does not fit in a size_t: the dense form of a large structured
  // Jacobian is refused rather than attempted.
  [[nodiscard]] std::optional<std::size_t> dense_element_count() const;

  // Writes the full m x n matrix, row-major, into `out` (m*n doubles).
  void write_dense(std::span<double> out) const;
};

}  // namespace quandorix::fit
