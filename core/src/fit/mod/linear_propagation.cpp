/*
 * Propagates a parameter covariance through a Jacobian to output variances and, on request, the
 * full output covariance. check_propagation_inputs tests sizes, finiteness and signs, then
 * symmetrises C in place. propagate_checked_covariance then forms T = J S with in_order_product
 * and reads each variance from a row of T against the same row of J. When a covariance buffer is
 * given, it also multiplies T by a tiled transpose of J. propagate_linear_uncertainty runs the two
 * in that order on a private copy of C.
 */
#include "fit/mod/linear_propagation.hpp"

#include <algorithm>
#include <cmath>

#include "fit/mod/few_parameter_variances.hpp"
#include "fit/mod/finite_values.hpp"
#include "fit/mod/four_lanes.hpp"
#include "fit/mod/in_order_product.hpp"
#include "fit/mod/parameter_covariance_check.hpp"
#include "fit/mod/statistics_counts.hpp"
#include "fit/mod/working_buffer.hpp"

// The helpers below that take or return four-double vectors are inlined into
// their callers, so no call passes such a vector across the ABI whose rules
// differ with and without AVX.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quandorix::fit {

namespace {

// Whether any entry is below 0 (-0 is not), without a branch per element.
[[gnu::target_clones("avx2", "default")]] bool any_negative(std::span<const double> values) {
  // Four masks of four lanes cover 16 entries per pass, and they are ORed together only after the
  // loop, so the loop has no branch.
  LaneMask negative[4] = {};
  const Lanes zero{0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 16 <= values.size(); i += 16) {
    for (std::size_t q = 0; q < 4; ++q) {
      negative[q] |= load_lanes(values.data() + i + 4 * q) < zero;
    }
  }
  const LaneMask any = (negative[0] | negative[1]) | (negative[2] | negative[3]);
  bool found = (any[0] | any[1] | any[2] | any[3]) != 0;
  // Entries past the last full group of 16, such as 5 of 21, are tested one at a time; NaN
  // compares false here and is not counted as negative.
  for (; i < values.size(); ++i) found |= values[i] < 0.0;
  return found;
}

// J^T (k x r, row-major), in tiles that stay in cache.
WorkingBuffer<double> transposed(const double* jacobian, std::size_t r, std::size_t k) {
  WorkingBuffer<double> transpose(k * r);
  constexpr std::size_t kTile = 32;
  // The 32 by 32 tiles keep reads and writes within a small span. Entry (i, t) of J lands at t * r
  // + i, so with r = 3 and k = 2, J index 2 (row 1, column 0) goes to index 1.
  for (std::size_t i0 = 0; i0 < r; i0 += kTile) {
    const std::size_t i_end = std::min(r, i0 + kTile);
    for (std::size_t t0 = 0; t0 < k; t0 += kTile) {
      const std::size_t t_end = std::min(k, t0 + kTile);
      for (std::size_t i = i0; i < i_end; ++i) {
        for (std::size_t t = t0; t < t_end; ++t) transpose[t * r + i] = jacobian[i * k + t];
      }
    }
  }
  return transpose;
}

// variance_l = (sum over m ascending of T_lm J_lm) + v_l, clamped at 0, for
// Rows rows from l: their sums side by side, as independent chains.
template <std::size_t Rows>
[[gnu::always_inline]] inline void row_variances_from(MatrixView jc, const double* jacobian,
                                                      std::size_t k, const double* state_variance,
                                                      std::size_t l, double* variance) {
  // Each sum runs over m in ascending order whatever Rows is, so a group of four rows gives the
  // same bits as one row at a time.
  double sum[Rows] = {};
  for (std::size_t m = 0; m < k; ++m) {
    for (std::size_t q = 0; q < Rows; ++q) {
      sum[q] += jc.data[(l + q) * jc.stride + m] * jacobian[(l + q) * k + m];
    }
  }
  for (std::size_t q = 0; q < Rows; ++q) {
    const double value = sum[q] + state_variance[l + q];
    // The comparison is false both for NaN and for a sum that rounding left slightly negative, so
    // both become 0.
    variance[l + q] = value > 0.0 ? value : 0.0;
  }
}

void row_variances(MatrixView jc, const double* jacobian, std::size_t k,
                   const double* state_variance, std::size_t rows, double* variance) {
  constexpr std::size_t kRows = 4;
  std::size_t l = 0;
  // With rows = 7, rows 0 to 3 form one group and rows 4, 5 and 6 follow singly.
  for (; l + kRows <= rows; l += kRows) {
    row_variances_from<kRows>(jc, jacobian, k, state_variance, l, variance);
  }
  for (; l < rows; ++l) row_variances_from<1>(jc, jacobian, k, state_variance, l, variance);
}

// O = T J^T + diag(v), written to out (r x r).
void output_covariance(MatrixView jc, std::span<const double> jacobian,
                       std::span<const double> state_variance, std::size_t r, std::size_t k,
                       double* out) {
  if (k == 0) {
    // Sums of no terms.
    std::fill_n(out, r * r, 0.0);
  } else {
    const WorkingBuffer<double> transpose = transposed(jacobian.data(), r, k);
    // T is r x k with stride k and J^T is k x r with stride r, so O_ij pairs row i of T with row j
    // of J.
    in_order_product(jc, MatrixView{transpose.data(), r}, r, k, r, out, r);
  }
  // v is added after the product, so the product sums keep their fixed order; unlike the
  // variances, the diagonal is not clamped.
  for (std::size_t i = 0; i < r; ++i) out[i * r + i] += state_variance[i];
}

}  // namespace

std::vector<double> linear_output_covariance(std::span<const double> jacobian,
                                             std::span<const double> jc,
                                             std::span<const double> state_variance,
                                             std::size_t r, std::size_t k) {
  std::vector<double> output(square_matrix_size(r));
  output_covariance(MatrixView{jc.data(), k}, jacobian, state_variance, r, k, output.data());
  return output;
}

FitResult<void> check_propagation_inputs(std::span<const double> jacobian, std::size_t r,
                                         std::size_t k, std::span<double> covariance,
                                         std::span<const double> state_variance) {
  // checked_product catches an r * k or k * k that would overflow size_t, and that is reported as
  // a dimension failure rather than wrapping to a small length.
  const std::optional<std::size_t> jacobian_entries = checked_product(r, k);
  const std::optional<std::size_t> covariance_entries = checked_product(k, k);
  if (r == 0 || !jacobian_entries || !covariance_entries || jacobian.size() != *jacobian_entries ||
      covariance.size() != *covariance_entries || state_variance.size() != r) {
    return std::unexpected(
        FitFailure::invalid_input("invalid dimensions for linear uncertainty propagation"));
  }
  // Finiteness is tested before signs, because any_negative's comparisons are false for NaN and
  // would let one through.
  if (!all_finite(jacobian) || !all_finite(covariance) || !all_finite(state_variance)) {
    return std::unexpected(FitFailure::invalid_input("linear uncertainty inputs must be finite"));
  }
  if (any_negative(state_variance)) {
    return std::unexpected(FitFailure::invalid_input("state variances must be nonnegative"));
  }
  // S is formed only for inputs that passed every earlier test, and its failure is returned as is.
  return symmetrise_parameter_covariance(covariance, k);
}

void propagate_checked_covariance(std::span<const double> jacobian, std::size_t r,
                                  std::size_t k, std::span<const double> symmetric,
                                  std::span<const double> state_variance,
                                  std::span<double> variance, std::span<double> covariance) {
  const MatrixView s_view{symmetric.data(), k};
  // With only variances wanted and 1 to kFewParameters columns, few_parameter_variances does the
  // whole job; k = 0 falls through to the blocked path.
  if (covariance.empty() && k >= 1 && k <= kFewParameters) {
    few_parameter_variances(jacobian.data(), r, k, symmetric.data(), state_variance.data(),
                            variance.data());
    return;
  }
  if (covariance.empty()) {
    // T a few rows at a time, each block's variances while it is in cache;
    // blocks of whole product tiles, so that only the last block has a
    // partial tile.
    const std::size_t block =
        kProductTileRows * std::max<std::size_t>(1, 4096 / (kProductTileRows * std::max<std::size_t>(k, 1)));
    WorkingBuffer<double> jc(std::min(block, r) * k);
    for (std::size_t l = 0; l < r; l += block) {
      const std::size_t rows = std::min(block, r - l);
      const double* rows_start = jacobian.data() + l * k;
      // With k = 0 nothing is multiplied; row_variances then sums no terms, and each variance is
      // v_l.
      if (k > 0) in_order_product(MatrixView{rows_start, k}, s_view, rows, k, k, jc.data(), k);
      row_variances(MatrixView{jc.data(), k}, rows_start, k, state_variance.data() + l, rows,
                    variance.data() + l);
    }
    return;
  }
  WorkingBuffer<double> jc(r * k);
  if (k > 0) in_order_product(MatrixView{jacobian.data(), k}, s_view, r, k, k, jc.data(), k);
  const MatrixView jc_view{jc.data(), k};
  row_variances(jc_view, jacobian.data(), k, state_variance.data(), r, variance.data());
  output_covariance(jc_view, jacobian, state_variance, r, k, covariance.data());
}

FitResult<PropagationResult> propagate_linear_uncertainty(std::span<const double> jacobian,
                                                          std::size_t r, std::size_t k,
                                                          std::span<const double> covariance,
                                                          std::span<const double> state_variance,
                                                          bool full_covariance) {
  // check_propagation_inputs overwrites its covariance with S, so it works on this copy and the
  // caller's C stays as given.
  std::vector<double> symmetric(covariance.begin(), covariance.end());
  FitResult<void> checked = check_propagation_inputs(jacobian, r, k, symmetric, state_variance);
  if (!checked) return std::unexpected(std::move(checked.error()));
  PropagationResult result;
  result.variance.resize(r);
  // An empty span asks propagate_checked_covariance for variances only.
  if (full_covariance) result.covariance.emplace(square_matrix_size(r));
  propagate_checked_covariance(jacobian, r, k, symmetric, state_variance, result.variance,
                               full_covariance ? std::span<double>(*result.covariance)
                                               : std::span<double>());
  return result;
}

}  // namespace quandorix::fit
