// First-order (delta-method) propagation of a parameter covariance C through
// a Jacobian J to r outputs: the variances diag(J C J^T) + v and, on request,
// the full output covariance J C J^T + diag(v). C enters as its symmetric
// part (C + C^T)/2, the matrix that check_parameter_covariance judged.
//
// Every result entry is one sum in a fixed order: T = J S with
// T_lm = sum over j ascending of J_lj S_jm; variance_l = (sum over m
// ascending of T_lm J_lm) + v_l; O_ij = sum over t ascending of T_it J_jt,
// then O_ii += v_i. Independent entries run side by side (in_order_product),
// which leaves every bit as that scalar order gives it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

struct PropagationResult {
  // (J C J^T)_ll + v_l, replaced by 0 where it is not positive (NaN too).
  std::vector<double> variance;
  // r x r, row-major: J C J^T + diag(v), both triangles computed, the
  // diagonal not clamped.
  std::optional<std::vector<double>> covariance;
};

// J: r x k, C: k x k, v: r, all row-major; k may be 0 (the variances are
// then v). Failures, all InvalidInput, in this order:
//   "invalid dimensions for linear uncertainty propagation": r = 0 or a
//     length that does not match r and k;
//   "linear uncertainty inputs must be finite": J, then C, then v;
//   "state variances must be nonnegative";
//   the failure of check_parameter_covariance(C, k).
// Throws std::bad_alloc when a result cannot be allocated.
[[nodiscard]] FitResult<PropagationResult> propagate_linear_uncertainty(
    std::span<const double> jacobian, std::size_t r, std::size_t k,
    std::span<const double> covariance, std::span<const double> state_variance,
    bool full_covariance);

// The tests of propagate_linear_uncertainty, in its order, without the
// propagation; C is replaced in place by its symmetric part S, the matrix to
// propagate (on failure its contents are unspecified).
[[nodiscard]] FitResult<void> check_propagation_inputs(std::span<const double> jacobian,
                                                       std::size_t r, std::size_t k,
                                                       std::span<double> covariance,
                                                       std::span<const double> state_variance);

// The propagation of inputs that check_propagation_inputs accepted (S its
// symmetric part of C),
// into storage the caller owns: variance (r entries) and, unless it is
// empty, covariance (r*r entries). Every entry is written. Throws
// std::bad_alloc when its scratch cannot be allocated.
void propagate_checked_covariance(std::span<const double> jacobian, std::size_t r,
                                  std::size_t k, std::span<const double> symmetric,
                                  std::span<const double> state_variance,
                                  std::span<double> variance, std::span<double> covariance);

// O = T J^T + diag(v) for T = J C (r x k): O_ij = sum_t T_it J_jt.
// Throws std::bad_alloc when r*r entries cannot be allocated.
[[nodiscard]] std::vector<double> linear_output_covariance(std::span<const double> jacobian,
                                                           std::span<const double> jc,
                                                           std::span<const double> state_variance,
                                                           std::size_t r, std::size_t k);

}  // namespace quandorix::fit
