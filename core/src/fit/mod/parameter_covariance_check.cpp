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

// The semidefinite Cholesky factorisation of the k x k matrix entry(i, j),
// read for j <= i, entry by entry in the order i = 0..k-1, j = 0..i, with
// the absolute tolerance `tol`; the first failing entry decides the message.
// `asymmetric(i, j)` is tested first at each entry. A coupling |e| > tol at
// a pivot L_jj <= tol refuses when `zero_pivot_couplings_refuse`; otherwise
// the pivot is taken as the nonzero number it is (L_ij = e/L_jj, or 0 for a
// pivot of exactly 0).
template <class Entry, class Asymmetric>
FitResult<void> semidefinite_factorisation(std::size_t k, double tol, const Entry& entry,
                                           const Asymmetric& asymmetric,
                                           bool zero_pivot_couplings_refuse,
                                           std::vector<double>& factor) {
  std::fill(factor.begin(), factor.end(), 0.0);
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      if (asymmetric(i, j)) return std::unexpected(not_symmetric());
      double e = entry(i, j);
      for (std::size_t t = 0; t < j; ++t) e -= factor[i * k + t] * factor[j * k + t];
      // Only an overflow of an entry far outside any semidefinite matrix
      // makes e non-finite; a NaN would otherwise slip through every
      // comparison below.
      if (!std::isfinite(e)) return std::unexpected(not_semidefinite());
      const double pivot = factor[j * k + j];
      if (i == j) {
        if (e < -tol) return std::unexpected(not_semidefinite());
        factor[i * k + i] = std::sqrt(e > 0.0 ? e : 0.0);
      } else if (pivot > tol) {
        factor[i * k + j] = e / pivot;
      } else if (std::fabs(e) > tol) {
        if (zero_pivot_couplings_refuse) return std::unexpected(not_semidefinite());
        factor[i * k + j] = pivot > 0.0 ? e / pivot : 0.0;
      }
    }
  }
  return {};
}

}  // namespace

FitResult<void> check_parameter_covariance(std::span<const double> covariance, std::size_t k) {
  const std::optional<std::size_t> entries = checked_product(k, k);
  if (!entries || covariance.size() != *entries) {
    return std::unexpected(
        FitFailure::invalid_input("invalid dimensions for linear uncertainty propagation"));
  }
  auto c = [&](std::size_t i, std::size_t j) { return covariance[i * k + j]; };
  std::vector<double> factor(*entries);

  // The scale-free pass: the lower triangle scaled to correlations, with
  // 1/sqrt(C_ii) for a positive normal variance and 1 for any other (a
  // zero, negative or subnormal variance has no usable scale).
  std::vector<double> scale(k);
  for (std::size_t i = 0; i < k; ++i) {
    const double variance = c(i, i);
    scale[i] = variance >= 0x1p-1022 ? 1.0 / std::sqrt(variance) : 1.0;
  }
  const FitResult<void> at_own_scale = semidefinite_factorisation(
      k, kCovarianceTolerance,
      [&](std::size_t i, std::size_t j) { return (c(i, j) * scale[i]) * scale[j]; },
      [](std::size_t, std::size_t) { return false; }, true, factor);

  // The absolute passes, first at max(1, largest |C_ij|) and then at the
  // matrix's own largest entry, so that small entries are judged at their
  // scale. Their test of a coupling at a pivot within tol compares a
  // standard deviation with a tolerance in variance units: in mixed units a
  // well-determined small-unit parameter has such a pivot. That refusal
  // therefore stands only when the correlation-scaled matrix is not
  // semidefinite either.
  double largest = 0.0;
  for (double entry : covariance) largest = std::max(largest, std::fabs(entry));
  const bool couplings_refuse = !at_own_scale.has_value();
  for (const double tol : {kCovarianceTolerance * std::max(1.0, largest),
                           kCovarianceTolerance * largest}) {
    if (FitResult<void> pass = semidefinite_factorisation(
            k, tol, c,
            [&](std::size_t i, std::size_t j) { return !(std::fabs(c(i, j) - c(j, i)) <= tol); },
            couplings_refuse, factor);
        !pass) {
      return pass;
    }
  }
  return at_own_scale;
}

}  // namespace quandorix::fit
