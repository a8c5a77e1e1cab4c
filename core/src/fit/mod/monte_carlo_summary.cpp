#include "fit/mod/monte_carlo_summary.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fit/mod/cross_product_sums.hpp"
#include "fit/mod/finite_values.hpp"
#include "fit/mod/order_statistics.hpp"
#include "fit/mod/power_of_two_scaling.hpp"
#include "fit/mod/statistics_counts.hpp"
#include "fit/mod/working_buffer.hpp"

namespace quandorix::fit {

namespace {

FitFailure invalid_samples() {
  return FitFailure::invalid_input("invalid Monte Carlo samples or confidence");
}

// Where linear interpolation at `position` of a sorted column (last index
// `last`) reads: the order statistics i0 and i1 and the weight of i1.
struct Interpolation {
  std::size_t i0;
  std::size_t i1;
  double fraction;
};

Interpolation interpolation_at(double position, std::size_t last) {
  const auto i0 = static_cast<std::size_t>(std::floor(position));
  return {i0, std::min(i0 + 1, last), position - static_cast<double>(i0)};
}

// Two order statistics of opposite signs near the largest double have a
// difference beyond it; their weighted mean is formed from each of them
// instead.
double interpolate(double y0, double y1, double fraction) {
  const double step = y1 - y0;
  if (std::isfinite(step)) return step * fraction + y0;
  return y0 * (1.0 - fraction) + y1 * fraction;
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

// How the deviations of a column from its mean are formed. Draws near the
// largest double can sum beyond it, and deviate from their mean beyond it,
// although mean and spread are representable. Such a column is scaled: its
// draws are multiplied by the power of two 2^-e that brings their largest
// magnitude to [1, 4) (exactly), its mean and deviations are formed over
// the scaled draws, and its sums are scaled back by 2^e per deviation.
// Other columns keep the plain form, e = 0.
struct ColumnForm {
  int exponent = 0;
  double unit = 1.0;  // 2^-exponent; x*1 is x, bit for bit
  // The mean, in the scaled units for a scaled column.
  double centre = 0.0;
};

// The order statistics of the columns' draws, a group of columns at a time:
// the group's keys are gathered from the rows in one pass, and its buffer
// stays within a few megabytes however many columns there are.
class OrderStatistics {
 public:
  static constexpr std::size_t kPositions = OrderStatisticSelection::kMaximumPositions;

  OrderStatistics(std::span<const double> samples, std::size_t s, std::size_t k)
      : samples_(samples), s_(s), k_(k), group_(std::clamp<std::size_t>((1u << 20) / s, 1, k)),
        keys_(group_ * s), selection_(s) {}

  // Calls take(j, y) for every column j in order, where y[n] is the
  // positions[n]-th smallest draw of column j (positions ascending).
  template <class Take>
  void for_each_column(const std::array<std::size_t, kPositions>& positions, Take&& take) {
    for (std::size_t first = 0; first < k_; first += group_) {
      const std::size_t width = std::min(group_, k_ - first);
      for (std::size_t r = 0; r < s_; ++r) {
        const double* row = samples_.data() + r * k_ + first;
        for (std::size_t g = 0; g < width; ++g) keys_[g * s_ + r] = total_order_key(row[g]);
      }
      for (std::size_t g = 0; g < width; ++g) {
        std::array<std::uint64_t, kPositions> selected;
        selection_.select(std::span(keys_.data() + g * s_, s_), positions, selected);
        std::array<double, kPositions> y;
        std::transform(selected.begin(), selected.end(), y.begin(), from_total_order_key);
        take(first + g, y);
      }
    }
  }

 private:
  std::span<const double> samples_;
  std::size_t s_;
  std::size_t k_;
  std::size_t group_;
  WorkingBuffer<std::uint64_t> keys_;
  OrderStatisticSelection selection_;
};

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
  if (!all_finite(samples)) return std::unexpected(invalid_samples());

  auto x = [&](std::size_t r, std::size_t j) { return samples[r * k + j]; };
  auto row = [&](std::size_t r) { return samples.data() + r * k; };
  const double draws = capped_count(s);
  const double degrees = capped_count(s - 1);

  // The column sums, all columns at once row after row (each column's sum
  // still adds its draws in row order).
  std::vector<double> sum(k, 0.0);
  for (std::size_t r = 0; r < s; ++r) {
    const double* xr = row(r);
    for (std::size_t j = 0; j < k; ++j) sum[j] += xr[j];
  }
  std::vector<ColumnForm> form(k);
  for (std::size_t j = 0; j < k; ++j) form[j].centre = sum[j] / draws;

  // The deviations from the plain means, their squares summed and their
  // finiteness marked, again all columns at once; they are the deviations
  // of every column that keeps the plain form.
  std::vector<double> squares(k, 0.0);
  std::vector<std::uint64_t> beyond(k, 0);
  std::optional<ColumnPanels> panels;
  if (full_covariance) panels.emplace(s, k);
  std::vector<double> deviations(k);
  for (std::size_t r = 0; r < s; ++r) {
    const double* xr = row(r);
    for (std::size_t j = 0; j < k; ++j) {
      const double d = xr[j] - form[j].centre;
      deviations[j] = d;
      beyond[j] |= non_finite_mark(d);
      squares[j] += d * d;
    }
    if (panels) {
      constexpr std::size_t width = ColumnPanels::kWidth;
      const std::size_t whole = k / width;
      for (std::size_t p = 0; p < whole; ++p) {
        std::memcpy(panels->panel(p) + r * width, deviations.data() + p * width, sizeof(double) * width);
      }
      for (std::size_t j = whole * width; j < k; ++j) panels->at(r, j) = deviations[j];
    }
  }

  for (std::size_t j = 0; j < k; ++j) {
    if (std::isfinite(sum[j]) && !marks_non_finite(beyond[j])) continue;
    const int e = column_scaling_exponent([&](std::size_t r) { return x(r, j); }, s);
    const double a = std::ldexp(1.0, -e);
    // A finite mean is scaled exactly; a sum that overflowed is formed again
    // over the scaled draws, which stays below 4s.
    auto scaled_mean = [&] {
      if (std::isfinite(sum[j])) return std::ldexp(sum[j] / draws, -e);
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
    double scaled_squares = 0.0;
    for (std::size_t r = 0; r < s; ++r) {
      const double d = x(r, j) * a - form[j].centre;
      scaled_squares += d * d;
      if (panels) panels->at(r, j) = d;
    }
    squares[j] = scaled_squares;
  }
  auto deviation = [&](std::size_t r, std::size_t j) {
    return x(r, j) * form[j].unit - form[j].centre;
  };

  // sum_r d_rj * d_ri over the deviations of the columns' forms, those of
  // column j multiplied by 2^-ej and those of column i by 2^-ei, in row
  // order.
  auto cross_sum = [&](std::size_t j, std::size_t i, int ej, int ei) {
    const double aj = std::ldexp(1.0, -ej);
    const double ai = std::ldexp(1.0, -ei);
    double total = 0.0;
    for (std::size_t r = 0; r < s; ++r) total += (deviation(r, j) * aj) * (deviation(r, i) * ai);
    return total;
  };
  auto column_exponent = [&](std::size_t j) {
    return column_scaling_exponent([&](std::size_t r) { return deviation(r, j); }, s);
  };

  MonteCarloResult result;
  result.standard_error.resize(k);
  result.lower.resize(k);
  result.upper.resize(k);
  // Deviations beyond about 1e154 have squares that overflow, and below
  // about 1e-154 squares that fall under the normal range, although the
  // standard deviation itself is representable. Only then are the sums
  // formed over deviations scaled by a power of two near their largest
  // magnitude and the result scaled back: multiplying by 2^-e is exact, the
  // scaled squares stay near 1, and a scaled square too small to represent
  // is below the rounding of the sum. Sums in the normal range are kept as
  // formed directly (a factor 2^0 changes no bit); a constant column has
  // the exponent 0 and gives its sum 0 either way.
  for (std::size_t j = 0; j < k; ++j) {
    const int own = form[j].exponent;
    if (std::isfinite(squares[j]) && squares[j] >= 0x1p-1022) {
      result.standard_error[j] = std::ldexp(std::sqrt(squares[j] / degrees), own);
    } else {
      const int e = column_exponent(j);
      result.standard_error[j] = std::ldexp(std::sqrt(cross_sum(j, j, e, e) / degrees), e + own);
    }
  }

  const double tail = (1.0 - confidence) * 0.5;
  const Interpolation low = interpolation_at(tail * degrees, s - 1);
  const Interpolation high = interpolation_at(degrees * (1.0 - tail), s - 1);
  std::array<std::size_t, OrderStatistics::kPositions> positions{low.i0, low.i1, high.i0, high.i1};
  std::sort(positions.begin(), positions.end());
  const auto order_statistic = [&positions](const auto& y, std::size_t p) {
    return y[static_cast<std::size_t>(std::find(positions.begin(), positions.end(), p) -
                                      positions.begin())];
  };
  OrderStatistics(samples, s, k).for_each_column(positions, [&](std::size_t j, const auto& y) {
    result.lower[j] =
        interpolate(order_statistic(y, low.i0), order_statistic(y, low.i1), low.fraction);
    result.upper[j] =
        interpolate(order_statistic(y, high.i0), order_statistic(y, high.i1), high.fraction);
  });

  if (panels) {
    std::vector<double> covariance(square_matrix_size(k));
    cross_product_sums(*panels, covariance);
    for (std::size_t i = 0; i < k; ++i) {
      for (std::size_t j = 0; j <= i; ++j) {
        // An entry whose exact value lies beyond the double range is inf.
        const int own = form[j].exponent + form[i].exponent;
        const double total = covariance[i * k + j];
        double entry = std::ldexp(total / degrees, own);
        if (!std::isfinite(total)) {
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
