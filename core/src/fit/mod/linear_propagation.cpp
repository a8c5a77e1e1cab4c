#include "fit/mod/linear_propagation.hpp"

#include <algorithm>
#include <cmath>

#include "fit/mod/parameter_covariance_check.hpp"
#include "fit/mod/statistics_counts.hpp"

namespace quandorix::fit {

namespace {

bool all_finite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace

std::vector<double> linear_output_covariance(std::span<const double> jacobian,
                                             std::span<const double> jc,
                                             std::span<const double> state_variance,
                                             std::size_t r, std::size_t k) {
  std::vector<double> output(square_matrix_size(r));
  for (std::size_t i = 0; i < r; ++i) {
    for (std::size_t j = 0; j < r; ++j) {
      double sum = 0.0;
      for (std::size_t t = 0; t < k; ++t) sum += jc[i * k + t] * jacobian[j * k + t];
      output[i * r + j] = sum;
    }
    output[i * r + i] += state_variance[i];
  }
  return output;
}

FitResult<PropagationResult> propagate_linear_uncertainty(std::span<const double> jacobian,
                                                          std::size_t r, std::size_t k,
                                                          std::span<const double> covariance,
                                                          std::span<const double> state_variance,
                                                          bool full_covariance) {
  const std::optional<std::size_t> jacobian_entries = checked_product(r, k);
  const std::optional<std::size_t> covariance_entries = checked_product(k, k);
  if (r == 0 || !jacobian_entries || !covariance_entries || jacobian.size() != *jacobian_entries ||
      covariance.size() != *covariance_entries || state_variance.size() != r) {
    return std::unexpected(
        FitFailure::invalid_input("invalid dimensions for linear uncertainty propagation"));
  }
  if (!all_finite(jacobian) || !all_finite(covariance) || !all_finite(state_variance)) {
    return std::unexpected(FitFailure::invalid_input("linear uncertainty inputs must be finite"));
  }
  if (std::any_of(state_variance.begin(), state_variance.end(), [](double v) { return v < 0.0; })) {
    return std::unexpected(FitFailure::invalid_input("state variances must be nonnegative"));
  }
  FitResult<std::vector<double>> checked = check_parameter_covariance(covariance, k);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const std::vector<double>& symmetric = *checked;

  // T = J S over the symmetric part S of C that the check judged, summed
  // over j in ascending order.
  std::vector<double> jc(*jacobian_entries);
  for (std::size_t l = 0; l < r; ++l) {
    for (std::size_t m = 0; m < k; ++m) {
      double sum = 0.0;
      for (std::size_t j = 0; j < k; ++j) sum += jacobian[l * k + j] * symmetric[j * k + m];
      jc[l * k + m] = sum;
    }
  }

  PropagationResult result;
  result.variance.resize(r);
  for (std::size_t l = 0; l < r; ++l) {
    double sum = 0.0;
    for (std::size_t m = 0; m < k; ++m) sum += jc[l * k + m] * jacobian[l * k + m];
    const double variance = sum + state_variance[l];
    result.variance[l] = variance > 0.0 ? variance : 0.0;
  }
  if (full_covariance) {
    result.covariance = linear_output_covariance(jacobian, jc, state_variance, r, k);
  }
  return result;
}

}  // namespace quandorix::fit
