// The summary of a matrix of Monte Carlo draws (one row per draw, one column
// per parameter): sample standard deviations, the ends of a central
// confidence interval and, on request, the sample covariance.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

struct MonteCarloResult {
  // sqrt(sum_r (x_rj - mean_j)^2 / (s - 1)): divisor s - 1, not s.
  std::vector<double> standard_error;
  // Order statistics of column j interpolated linearly at the fractional
  // position (1 - c)/2 * (s - 1) of the sorted column (0-based).
  std::vector<double> lower;
  // The same at (1 + c)/2 * (s - 1).
  std::vector<double> upper;
  // k x k, row-major: sum_r (x_rj - mean_j)(x_ri - mean_i) / (s - 1).
  std::optional<std::vector<double>> covariance;
};

// samples: s*k doubles, row r = draw r. InvalidInput "invalid Monte Carlo
// samples or confidence" unless s >= 2, k >= 1, s*k samples, a confidence
// c with 0 <= c < 1, and every sample finite. The counts s and s - 1 enter
// the arithmetic capped at 4294967295. Throws std::bad_alloc when a result
// cannot be allocated.
[[nodiscard]] FitResult<MonteCarloResult> summarize_monte_carlo(std::span<const double> samples,
                                                                std::size_t s, std::size_t k,
                                                                double confidence,
                                                                bool full_covariance);

}  // namespace quandorix::fit
