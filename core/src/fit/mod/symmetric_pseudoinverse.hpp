// The pseudoinverse of a symmetric positive semidefinite matrix by classical
// Jacobi rotations, with a relative eigenvalue cut-off: the one routine under
// every parameter covariance.
//
// Information matrices of EOS fits in SI units (pressures in Pa, volumes in
// m^3/mol) have diagonal entries that span far more than 1/EPS, so a cut-off
// relative to the largest eigenvalue of the raw matrix would drop the
// well-determined directions of the small-scaled parameters without any sign
// of failure. The matrix is therefore equilibrated first: with
// D_ii = 2^-k, k = floor(ilogb(M_ii)/2) (1 where M_ii is not a positive
// normal number), the rotations and the cut-off run on D M D, whose diagonal
// lies in [1, 4), and the result is D B D for the pseudoinverse B of D M D.
// Scaling by powers of two is exact: a matrix whose diagonal already lies in
// [1, 4) is treated exactly as without it, and a 1 x 1 matrix (h) gives
// exactly 1/h. Where a scaled entry overflows (a tiny diagonal beside a
// large coupling), the unscaled matrix is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

// Scratch of one pseudoinverse, reused across calls of the same or smaller
// order so that a loop over many small blocks allocates once.
struct PseudoinverseWorkspace {
  std::vector<double> rotated;  // n x n: the matrix being diagonalised
  std::vector<double> vectors;  // n x n: the accumulated rotations (eigenvectors in columns)
  std::vector<double> scale;    // n: the equilibration D
};

// B = pinv(M) for M (n x n, row-major), read as its symmetric part
// (M + M^T)/2. Eigenvalues lambda of D M D with |lambda| <= tol contribute
// nothing, where tol = cutoff_factor * EPS * max|lambda| (the factor capped at
// 4294967295). Failures, both InvalidInput:
//   "invalid symmetric matrix for pseudoinverse": n = 0, M not n*n entries,
//     or a non-finite entry;
//   "information matrix must be positive semidefinite": an eigenvalue below
//     -tol, or a symmetric part (M_jk + M_kj)/2 beyond the double range.
[[nodiscard]] FitResult<std::vector<double>> symmetric_pseudoinverse(std::span<const double> matrix,
                                                                     std::size_t n,
                                                                     std::uint64_t cutoff_factor);

// The same into `out` (n*n entries), with caller-held scratch. When
// `scale_diagonal` is not empty (n values), D = 1/sqrt(scale_diagonal) (1
// where an entry is not positive) in place of the powers of two of diag(M):
// a Schur complement F - K^T pinv(H) K is scaled by the diagonal of
// F, since its rounding errors are relative to F. A profiled parameter that
// the latent coordinates determine entirely then keeps a diagonal of
// rounding size, which the cut-off drops, instead of having that rounding
// error scaled up to 1 (a huge variance, or a refusal when it is negative).
// With `scale_diagonal`, only an eigenvalue below
// -cutoff_factor * EPS * max(max|lambda|, 1) is refused: the complement's
// rounding is relative to F, and a negative eigenvalue above that is
// rounding and contributes nothing; the cut-off tol is unchanged.
[[nodiscard]] FitResult<void> symmetric_pseudoinverse_into(std::span<const double> matrix,
                                                           std::size_t n,
                                                           std::uint64_t cutoff_factor,
                                                           PseudoinverseWorkspace& work,
                                                           std::span<double> out,
                                                           std::span<const double> scale_diagonal = {});

}  // namespace quandorix::fit
