// The test that a parameter covariance can be propagated: symmetric and
// positive semidefinite within a tolerance.
//
// Covariances mix units (a volume variance in A^6 beside a bulk-modulus
// variance in GPa^2), so no one absolute tolerance can judge their
// definiteness: a Cholesky pivot is a standard deviation, compared with a
// tolerance in variance units it refuses well-determined small-unit
// parameters, and at the scale of the largest entry a matrix can look
// definite although its correlations are far beyond 1. Definiteness is
// therefore judged on the matrix scaled to correlations, which does not
// change with the units or the order of the parameters; symmetry is judged
// at the matrix's own scale.
//
// What is judged definite is the symmetric part (C + C^T)/2, the matrix
// whose variances a propagation through the whole of C computes: within the
// symmetry tolerance of a mixed-unit matrix a small-unit entry can differ
// from its mirror by far more than its own size, so the lower triangle alone
// may be a covariance while the symmetric part is not.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

inline constexpr double kCovarianceTolerance = 1e-12;

// C: k x k, row-major. One semidefinite Cholesky factorisation, entry by
// entry in the order i = 0..k-1, j = 0..i; the first failing entry decides:
//   |C_ij - C_ji| > 1e-12 * max(1, largest |C_ij|): InvalidInput "parameter
//   covariance must be symmetric";
//   then, with the symmetric part S_ij = S_ji = C_ij + (C_ji - C_ij)*0.5
//   and e = (D S D)_ij - sum over t < j of L_it*L_jt, D_ii = 1/sqrt(C_ii)
//   for a positive normal C_ii and 1/sqrt(largest |C_jk|) otherwise, and
//   tol = 1e-12:
//   i = j: e < -tol fails; else L_ii = sqrt(max(e, 0));
//   i > j: L_jj > tol gives L_ij = e/L_jj; otherwise |e| > tol fails;
//   an e that is not finite fails;
// where the failure is InvalidInput "parameter covariance must be positive
// semidefinite", unless the matrix passed the symmetry test throughout and
// the eigenvalues of D S D lie at or above -1e-12 * max(1, the largest of
// them): a matrix that is semidefinite in exact arithmetic, and that only
// rounding makes the factorisation refuse, passes. A matrix that passed the
// symmetry test throughout is first refused with the same text where a row
// on the fallback scale (C_ii below 2^-1022) has a coupling beyond
// Cauchy-Schwarz within the tolerance, |A_ij| > sqrt(max(A_ii, 0) *
// max(A_jj, 0)) + 1e-12 with A = D S D. An all-zero matrix passes. C not
// holding k*k entries is InvalidInput "invalid dimensions for linear
// uncertainty propagation".
// On success, S (k x k, row-major), the matrix to propagate; it is C bit for
// bit where C is symmetric, apart from a -0 that may become +0.
[[nodiscard]] FitResult<std::vector<double>> check_parameter_covariance(
    std::span<const double> covariance, std::size_t k);

// The same check with S written over C in place: on success C holds S, on
// failure its contents are unspecified.
[[nodiscard]] FitResult<void> symmetrise_parameter_covariance(std::span<double> covariance,
                                                              std::size_t k);

}  // namespace quandorix::fit
