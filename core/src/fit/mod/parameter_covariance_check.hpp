// The test that a parameter covariance can be propagated: symmetric and
// positive semidefinite within a tolerance.
//
// Covariances mix units (a volume variance in A^6 beside a bulk-modulus
// variance in Pa^2), so both tests run on the correlation-scaled matrix
// R_ij = C_ij / sqrt(C_ii) / sqrt(C_jj), whose entries are at most 1 in
// magnitude for a valid covariance, with the fixed tolerance 1e-12:
//   - a row of zero variance carries no scale and must be exactly zero;
//   - a negative variance fails;
//   - otherwise the semidefinite Cholesky factorisation of R (below) decides.
#pragma once

#include <cstddef>
#include <span>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

inline constexpr double kCovarianceTolerance = 1e-12;

// C: k x k, row-major, finite. Entries are tested in the order
// i = 0..k-1, j = 0..i, each for symmetry first:
//   |R_ij - R_ji| > tol: InvalidInput "parameter covariance must be symmetric";
//   then, with e = R_ij - sum over t < j of L_it*L_jt:
//   i = j: e < -tol fails; else L_ii = sqrt(max(e, 0));
//   i > j: L_jj > tol gives L_ij = e/L_jj; otherwise |e| > tol fails;
// where the failure is InvalidInput "parameter covariance must be positive
// semidefinite". For rows of zero variance the scale is 1 and the zero-row
// rule replaces the tolerance. C not holding k*k entries is InvalidInput
// "invalid dimensions for linear uncertainty propagation".
[[nodiscard]] FitResult<void> check_parameter_covariance(std::span<const double> covariance,
                                                         std::size_t k);

}  // namespace quandorix::fit
