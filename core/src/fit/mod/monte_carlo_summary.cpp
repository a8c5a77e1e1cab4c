#include "fit/mod/monte_carlo_summary.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "fit/mod/statistics_counts.hpp"

namespace quandorix::fit {

namespace {

FitFailure invalid_samples() {
  return FitFailure::invalid_input("invalid Monte Carlo samples or confidence");
}

// IEEE total order on finite doubles: -0.0 sorts before +0.0.
bool total_order_less(double a, double b) {
  if (a != b) return a < b;
  return std::signbit(a) && !std::signbit(b);
}

// Linear interpolation between the order statistics at `position` of the
// sorted column y (last index `last`).
double interpolate(const std::vector<double>& y, double position, std::size_t last) {
  const auto i0 = static_cast<std::size_t>(std::floor(position));
  const std::size_t i1 = std::min(i0 + 1, last);
  return (y[i1] - y[i0]) * (position - static_cast<double>(i0)) + y[i0];
}

}  // namespace

FitResult<MonteCarloResult> summarize_monte_carlo(std::span<const double> samples, std::size_t s,
                                                  std::size_t k, double confidence,
                                                  bool full_covariance) {
  const std::optional<std::size_t> entries = checked_product(s, k);
  if (s < 2 || k == 0 || !entries || samples.size() != *entries || !std::isfinite(confidence)) {
    return std::unexpected(invalid_samples());
  }
  if (!(confidence >= 0.0)) return std::unexpected(invalid_samples());
  if (!(confidence < 1.0)) return std::unexpected(invalid_samples());
  if (!std::all_of(samples.begin(), samples.end(), [](double x) { return std::isfinite(x); })) {
    return std::unexpected(invalid_samples());
  }

  auto x = [&](std::size_t r, std::size_t j) { return samples[r * k + j]; };
  const double draws = capped_count(s);
  const double degrees = capped_count(s - 1);

  std::vector<double> mean(k);
  for (std::size_t j = 0; j < k; ++j) {
    double sum = 0.0;
    for (std::size_t r = 0; r < s; ++r) sum += x(r, j);
    mean[j] = sum / draws;
  }

  MonteCarloResult result;
  result.standard_error.resize(k);
  result.lower.resize(k);
  result.upper.resize(k);
  const double tail = (1.0 - confidence) * 0.5;
  std::vector<double> column(s);
  for (std::size_t j = 0; j < k; ++j) {
    double squares = 0.0;
    for (std::size_t r = 0; r < s; ++r) {
      const double d = x(r, j) - mean[j];
      squares += d * d;
    }
    result.standard_error[j] = std::sqrt(squares / degrees);

    for (std::size_t r = 0; r < s; ++r) column[r] = x(r, j);
    std::stable_sort(column.begin(), column.end(), total_order_less);
    result.lower[j] = interpolate(column, tail * degrees, s - 1);
    result.upper[j] = interpolate(column, degrees * (1.0 - tail), s - 1);
  }

  if (full_covariance) {
    std::vector<double> covariance(square_matrix_size(k));
    for (std::size_t i = 0; i < k; ++i) {
      for (std::size_t j = 0; j <= i; ++j) {
        double sum = 0.0;
        for (std::size_t r = 0; r < s; ++r) sum += (x(r, j) - mean[j]) * (x(r, i) - mean[i]);
        covariance[i * k + j] = covariance[j * k + i] = sum / degrees;
      }
    }
    result.covariance = std::move(covariance);
  }
  return result;
}

}  // namespace quandorix::fit
