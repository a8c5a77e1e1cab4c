#include "fit/mod/parameter_covariance_check.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include "fit/mod/statistics_counts.hpp"

namespace quandorix::fit {

namespace {

FitFailure not_symmetric() {
  return FitFailure::invalid_input("parameter covariance must be symmetric");
}

FitFailure not_semidefinite() {
  return FitFailure::invalid_input("parameter covariance must be positive semidefinite");
}

}  // namespace

FitResult<void> check_parameter_covariance(std::span<const double> covariance, std::size_t k) {
  const std::optional<std::size_t> entries = checked_product(k, k);
  if (!entries || covariance.size() != *entries) {
    return std::unexpected(
        FitFailure::invalid_input("invalid dimensions for linear uncertainty propagation"));
  }
  auto c = [&](std::size_t i, std::size_t j) { return covariance[i * k + j]; };

  // sqrt|C_ii|, or 1 for a zero variance, which has no scale. A negative
  // variance keeps its magnitude as the scale and fails at its diagonal.
  std::vector<double> scale(k);
  for (std::size_t i = 0; i < k; ++i) {
    const double variance = c(i, i);
    scale[i] = variance != 0.0 ? std::sqrt(std::fabs(variance)) : 1.0;
  }
  // Both orders of a pair are scaled by the same operations, so equal
  // entries give equal correlations.
  auto correlation = [&](std::size_t i, std::size_t j, double entry) {
    return (entry / scale[i < j ? i : j]) / scale[i < j ? j : i];
  };

  const double tol = kCovarianceTolerance;
  std::vector<double> factor(*entries, 0.0);
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      const double r_ij = correlation(i, j, c(i, j));
      if (c(i, j) != c(j, i) && !(std::fabs(r_ij - correlation(i, j, c(j, i))) <= tol)) {
        return std::unexpected(not_symmetric());
      }
      double e = r_ij;
      for (std::size_t t = 0; t < j; ++t) e -= factor[i * k + t] * factor[j * k + t];
      // Only an overflow of an entry far outside any correlation makes e
      // non-finite; a NaN would otherwise slip through every comparison.
      if (!std::isfinite(e)) return std::unexpected(not_semidefinite());
      if (i == j) {
        if (c(i, i) == 0.0) {
          for (std::size_t t = 0; t < i; ++t) {
            if (c(i, t) != 0.0) return std::unexpected(not_semidefinite());
          }
        }
        if (e < -tol) return std::unexpected(not_semidefinite());
        factor[i * k + i] = std::sqrt(e > 0.0 ? e : 0.0);
      } else if (c(j, j) == 0.0) {
        if (c(i, j) != 0.0) return std::unexpected(not_semidefinite());
      } else if (factor[j * k + j] > tol) {
        factor[i * k + j] = e / factor[j * k + j];
      } else if (std::fabs(e) > tol) {
        return std::unexpected(not_semidefinite());
      }
    }
  }
  return {};
}

}  // namespace quandorix::fit
