#include "fit/mod/parameter_covariance_check.hpp"

#include <algorithm>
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

FitResult<std::vector<double>> check_parameter_covariance(std::span<const double> covariance,
                                                          std::size_t k) {
  const std::optional<std::size_t> entries = checked_product(k, k);
  if (!entries || covariance.size() != *entries) {
    return std::unexpected(
        FitFailure::invalid_input("invalid dimensions for linear uncertainty propagation"));
  }
  auto c = [&](std::size_t i, std::size_t j) { return covariance[i * k + j]; };

  double largest = 0.0;
  for (double entry : covariance) largest = std::max(largest, std::fabs(entry));
  const double symmetry_tolerance = kCovarianceTolerance * std::max(1.0, largest);

  // Each parameter in its own units: the scaled variances are 1 and the
  // couplings are correlations. A zero, negative or subnormal variance has
  // no scale of its own and is judged at the matrix's (any scale serves an
  // all-zero matrix, which passes).
  std::vector<double> scale(k);
  const double matrix_scale = largest > 0.0 ? 1.0 / std::sqrt(largest) : 1.0;
  for (std::size_t i = 0; i < k; ++i) {
    const double variance = c(i, i);
    scale[i] = variance >= 0x1p-1022 ? 1.0 / std::sqrt(variance) : matrix_scale;
  }

  std::vector<double> symmetric(*entries);
  std::vector<double> factor(*entries);
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      if (!(std::fabs(c(i, j) - c(j, i)) <= symmetry_tolerance)) {
        return std::unexpected(not_symmetric());
      }
      // The mean of the entry and its mirror, formed as a correction of the
      // entry, so that a symmetric pair (the diagonal included) gives the
      // entry itself; the difference is finite once the test above passed.
      const double entry = c(i, j) + (c(j, i) - c(i, j)) * 0.5;
      symmetric[i * k + j] = symmetric[j * k + i] = entry;
      double e = (entry * scale[i]) * scale[j];
      for (std::size_t t = 0; t < j; ++t) e -= factor[i * k + t] * factor[j * k + t];
      // A correlation that overflows, or a factor grown beyond the double
      // range, belongs to no semidefinite matrix; a NaN would otherwise slip
      // through every comparison below.
      if (!std::isfinite(e)) return std::unexpected(not_semidefinite());
      const double pivot = factor[j * k + j];
      if (i == j) {
        if (e < -kCovarianceTolerance) return std::unexpected(not_semidefinite());
        factor[i * k + i] = std::sqrt(e > 0.0 ? e : 0.0);
      } else if (pivot > kCovarianceTolerance) {
        factor[i * k + j] = e / pivot;
      } else if (std::fabs(e) > kCovarianceTolerance) {
        return std::unexpected(not_semidefinite());
      }
    }
  }
  return symmetric;
}

}  // namespace quandorix::fit
