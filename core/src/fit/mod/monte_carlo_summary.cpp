#include "fit/mod/monte_carlo_summary.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "fit/mod/power_of_two_scaling.hpp"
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
// sorted column y (last index `last`). Two order statistics of opposite
// signs near the largest double have a difference beyond it; their
// weighted mean is formed from each of them instead.
double interpolate(const std::vector<double>& y, double position, std::size_t last) {
  const auto i0 = static_cast<std::size_t>(std::floor(position));
  const std::size_t i1 = std::min(i0 + 1, last);
  const double fraction = position - static_cast<double>(i0);
  const double step = y[i1] - y[i0];
  if (std::isfinite(step)) return step * fraction + y[i0];
  return y[i0] * (1.0 - fraction) + y[i1] * fraction;
}

// The power of two 2^-e that brings the largest magnitude |value(r)| over
// the s rows of a column (its draws or their deviations from the mean) to
// [1, 2), or to [2, 4) from 2^1023 on, where 2^-e would be subnormal; as the
// exponent e (0 for a column of zeros and for an infinite value).
template <class Value>
int column_scaling_exponent(const Value& value, std::size_t s) {
  double largest = 0.0;
  for (std::size_t r = 0; r < s; ++r) largest = std::max(largest, std::fabs(value(r)));
  return scaling_exponent(largest);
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

  // How the deviations of a column from its mean are formed. Draws near the
  // largest double can sum beyond it, and deviate from their mean beyond
  // it, although mean and spread are representable. Such a column is
  // scaled: its draws are multiplied by the power of two 2^-e that brings
  // their largest magnitude to [1, 4) (exactly), its mean and deviations
  // are formed over the scaled draws, and its sums are scaled back by 2^e
  // per deviation. Other columns keep the plain form, e = 0.
  struct ColumnForm {
    int exponent = 0;
    double unit = 1.0;  // 2^-exponent; x*1 is x, bit for bit
    // The mean, in the scaled units for a scaled column.
    double centre = 0.0;
  };
  std::vector<ColumnForm> form(k);
  for (std::size_t j = 0; j < k; ++j) {
    double sum = 0.0;
    for (std::size_t r = 0; r < s; ++r) sum += x(r, j);
    const double mean = sum / draws;
    bool deviations_finite = std::isfinite(sum);
    for (std::size_t r = 0; r < s && deviations_finite; ++r) {
      deviations_finite = std::isfinite(x(r, j) - mean);
    }
    if (deviations_finite) {
      form[j].centre = mean;
      continue;
    }
    const int e = column_scaling_exponent([&](std::size_t r) { return x(r, j); }, s);
    const double a = std::ldexp(1.0, -e);
    // A finite mean is scaled exactly; a sum that overflowed is formed again
    // over the scaled draws, which stays below 4s.
    auto scaled_mean = [&] {
      if (std::isfinite(sum)) return std::ldexp(mean, -e);
      double scaled = 0.0;
      for (std::size_t r = 0; r < s; ++r) scaled += x(r, j) * a;
      return scaled / draws;
    };
    const double centre = scaled_mean();
    // One refinement by the mean deviation from the rounded mean, so that
    // equal draws deviate by exactly 0.
    double correction = 0.0;
    for (std::size_t r = 0; r < s; ++r) correction += x(r, j) * a - centre;
    form[j] = {e, a, centre + correction / draws};
  }
  auto deviation = [&](std::size_t r, std::size_t j) {
    return x(r, j) * form[j].unit - form[j].centre;
  };

  MonteCarloResult result;
  result.standard_error.resize(k);
  result.lower.resize(k);
  result.upper.resize(k);
  const double tail = (1.0 - confidence) * 0.5;
  // sum_r d_rj * d_ri over the deviations of the columns' forms, those of
  // column j multiplied by 2^-ej and those of column i by 2^-ei, in row
  // order.
  auto cross_sum = [&](std::size_t j, std::size_t i, int ej, int ei) {
    const double aj = std::ldexp(1.0, -ej);
    const double ai = std::ldexp(1.0, -ei);
    double sum = 0.0;
    for (std::size_t r = 0; r < s; ++r) sum += (deviation(r, j) * aj) * (deviation(r, i) * ai);
    return sum;
  };
  auto column_exponent = [&](std::size_t j) {
    return column_scaling_exponent([&](std::size_t r) { return deviation(r, j); }, s);
  };
  // Deviations beyond about 1e154 have squares that overflow, and below
  // about 1e-154 squares that fall under the normal range, although the
  // standard deviation itself is representable. Only then are the sums
  // formed over deviations scaled by a power of two near their largest
  // magnitude and the result scaled back: multiplying by 2^-e is exact, the
  // scaled squares stay near 1, and a scaled square too small to represent
  // is below the rounding of the sum. Sums in the normal range are kept as
  // formed directly (a factor 2^0 changes no bit); a constant column has
  // the exponent 0 and gives its sum 0 either way.
  std::vector<double> column(s);
  for (std::size_t j = 0; j < k; ++j) {
    const int own = form[j].exponent;
    const double squares = cross_sum(j, j, 0, 0);
    if (std::isfinite(squares) && squares >= 0x1p-1022) {
      result.standard_error[j] = std::ldexp(std::sqrt(squares / degrees), own);
    } else {
      const int e = column_exponent(j);
      result.standard_error[j] =
          std::ldexp(std::sqrt(cross_sum(j, j, e, e) / degrees), e + own);
    }

    for (std::size_t r = 0; r < s; ++r) column[r] = x(r, j);
    std::stable_sort(column.begin(), column.end(), total_order_less);
    result.lower[j] = interpolate(column, tail * degrees, s - 1);
    result.upper[j] = interpolate(column, degrees * (1.0 - tail), s - 1);
  }

  if (full_covariance) {
    std::vector<double> covariance(square_matrix_size(k));
    for (std::size_t i = 0; i < k; ++i) {
      for (std::size_t j = 0; j <= i; ++j) {
        // An entry whose exact value lies beyond the double range is inf.
        const int own = form[j].exponent + form[i].exponent;
        const double sum = cross_sum(j, i, 0, 0);
        double entry = std::ldexp(sum / degrees, own);
        if (!std::isfinite(sum)) {
          const int ej = column_exponent(j);
          const int ei = column_exponent(i);
          entry = std::ldexp(cross_sum(j, i, ej, ei) / degrees, ej + ei + own);
        }
        covariance[i * k + j] = covariance[j * k + i] = entry;
      }
    }
    result.covariance = std::move(covariance);
  }
  return result;
}

}  // namespace quandorix::fit
