#include "fit/mod/block_arrow_jacobian.hpp"

#include <algorithm>
#include <limits>

namespace quandorix::fit {

BlockArrowJacobian BlockArrowJacobian::zeros(std::size_t m, std::size_t n,
                                             const std::optional<StructuredLayout>& layout) {
  BlockArrowJacobian j;
  j.rows = m;
  if (layout) {
    j.globals = layout->global_parameter_count;
    j.points = layout->point_count;
    j.latents = layout->latent_coordinate_count;
  } else {
    j.globals = n;
  }
  j.global.assign(m * j.globals, 0.0);
  j.latent.assign(m * j.latents, 0.0);
  return j;
}

double BlockArrowJacobian::entry(std::size_t i, std::size_t k) const {
  if (k < globals) return global[i * globals + k];
  const std::size_t l = (k - globals) / points;
  const std::size_t p = (k - globals) % points;
  return p == i % points ? latent[i * latents + l] : 0.0;
}

std::optional<std::size_t> BlockArrowJacobian::dense_element_count() const {
  std::size_t count = 0;
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(rows, columns(), &count) ||
      __builtin_mul_overflow(count, sizeof(double), &bytes) ||
      bytes > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
    return std::nullopt;
  }
  return count;
}

void BlockArrowJacobian::write_dense(std::span<double> out) const {
  const std::size_t n = columns();
  std::fill(out.begin(), out.end(), 0.0);
  for (std::size_t i = 0; i < rows; ++i) {
    double* row = out.data() + i * n;
    std::copy_n(global.data() + i * globals, globals, row);
    if (latents == 0) continue;
    const std::size_t p = i % points;
    for (std::size_t l = 0; l < latents; ++l) row[globals + l * points + p] = latent[i * latents + l];
  }
}

}  // namespace quandorix::fit
