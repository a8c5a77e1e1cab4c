// The test that a parameter covariance can be propagated: symmetric and
// positive semidefinite within a tolerance.
//
// A semidefinite Cholesky factorisation with one absolute tolerance cannot
// judge every covariance: a floor of 1 lets small negative variances
// through, and covariances mix units (a volume variance in A^6 beside a
// bulk-modulus variance in Pa^2), so a matrix can look definite at the
// scale of its largest entry and be far from it in correlations. Three
// passes of the factorisation therefore judge it, the first failure
// deciding:
//   1. absolute, tol = 1e-12 * max(1, largest |C_ij|);
//   2. absolute, tol = 1e-12 * largest |C_ij|: small entries at their scale;
//   3. definiteness alone (no symmetry test) of the lower triangle scaled to
//      correlations, tol = 1e-12.
#pragma once

#include <cstddef>
#include <span>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

inline constexpr double kCovarianceTolerance = 1e-12;

// C: k x k, row-major, finite. Each pass tests the entries in the order
// i = 0..k-1, j = 0..i; at each entry of an absolute pass symmetry first:
//   |C_ij - C_ji| > tol: InvalidInput "parameter covariance must be symmetric";
//   then, with e = A_ij - sum over t < j of L_it*L_jt (A = C, or the
//   correlation-scaled R_ij = C_ij * s_i * s_j of pass 3, s_i = 1/sqrt(C_ii)
//   for a positive normal C_ii and 1 otherwise):
//   i = j: e < -tol fails; else L_ii = sqrt(max(e, 0));
//   i > j: L_jj > tol gives L_ij = e/L_jj; otherwise |e| > tol fails;
// where the failure is InvalidInput "parameter covariance must be positive
// semidefinite". In passes 1 and 2 that last failure (a coupling at a pivot
// within tol) stands only when pass 3 fails too; otherwise the pivot was
// small in its units only, and the pass goes on with L_ij = e/L_jj. C not
// holding k*k entries is InvalidInput "invalid dimensions for linear
// uncertainty propagation".
[[nodiscard]] FitResult<void> check_parameter_covariance(std::span<const double> covariance,
                                                         std::size_t k);

}  // namespace quandorix::fit
