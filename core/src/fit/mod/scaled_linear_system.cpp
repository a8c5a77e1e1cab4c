#include "fit/mod/scaled_linear_system.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace quandorix::fit {

namespace {

// Counts that multiply 2^-52 are capped at 2^32 - 1.
double capped_count(std::size_t count) {
  return static_cast<double>(std::min<std::size_t>(count, std::uint64_t{4294967295}));
}

}  // namespace

FitResult<void> solve_scaled_linear_system_in_place(std::span<double> matrix, std::span<double> b,
                                                    std::span<double> scale) {
  const std::size_t k = b.size();
  auto w = [&](std::size_t i, std::size_t j) -> double& { return matrix[i * k + j]; };

  for (std::size_t i = 0; i < k; ++i) {
    const double d = w(i, i);
    scale[i] = (d != 0.0 && !std::isnan(d)) ? std::sqrt(std::fabs(d)) : 1.0;
  }
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j < k; ++j) w(i, j) = w(i, j) / (scale[i] * scale[j]);
    b[i] = b[i] / scale[i];
  }

  const double singular = capped_count(k) * 0x1p-52;
  for (std::size_t q = 0; q < k; ++q) {
    std::size_t pivot_row = q;
    double pivot = std::fabs(w(q, q));
    for (std::size_t r = q + 1; r < k; ++r) {
      const double v = std::fabs(w(r, q));
      if (v > pivot) {
        pivot = v;
        pivot_row = r;
      }
    }
    double big = 0.0;
    for (std::size_t e = 0; e < k * k; ++e) {
      const double v = std::fabs(matrix[e]);
      if (v > big) big = v;
    }
    if (big < 1.0) big = 1.0;
    if (!(pivot > singular * big)) return std::unexpected(FitFailure::singular_system());

    if (pivot_row != q) {
      for (std::size_t j = 0; j < k; ++j) std::swap(w(pivot_row, j), w(q, j));
      std::swap(b[pivot_row], b[q]);
    }
    for (std::size_t i = q + 1; i < k; ++i) {
      const double factor = w(i, q) / w(q, q);
      w(i, q) = 0.0;
      for (std::size_t j = q + 1; j < k; ++j) w(i, j) = w(i, j) - w(q, j) * factor;
      b[i] = b[i] - factor * b[q];
    }
  }

  for (std::size_t i = k; i-- > 0;) {
    double sum = 0.0;
    for (std::size_t j = i + 1; j < k; ++j) sum += w(i, j) * b[j];
    b[i] = (b[i] - sum) / w(i, i);
  }
  for (std::size_t i = 0; i < k; ++i) {
    b[i] = b[i] / scale[i];
    if (!std::isfinite(b[i])) return std::unexpected(FitFailure::singular_system());
  }
  return {};
}

FitResult<std::vector<double>> solve_scaled_linear_system(std::span<const double> matrix,
                                                          std::span<const double> b,
                                                          std::size_t k) {
  std::vector<double> work(matrix.begin(), matrix.begin() + static_cast<std::ptrdiff_t>(k * k));
  std::vector<double> x(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(k));
  std::vector<double> scale(k);
  if (auto solved = solve_scaled_linear_system_in_place(work, x, scale); !solved) {
    return std::unexpected(solved.error());
  }
  return x;
}

}  // namespace quandorix::fit
