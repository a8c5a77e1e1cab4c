// The eigenvalues of a real symmetric matrix, by Householder reduction to
// tridiagonal form and the implicit QL iteration with Wilkinson shifts.
//
// Both steps are backward stable: the computed eigenvalues are the exact
// eigenvalues of a matrix within a small multiple of n*EPS*||A|| of A, so
// an eigenvalue that is zero in exact arithmetic comes out within that
// distance of zero, whatever its multiplicity and however ill-conditioned
// the eigenvectors. A semidefinite Cholesky factorisation without pivoting
// gives no such bound: a pivot that rounding leaves slightly above zero
// divides the entries below it, and their rounding errors grow without
// limit.
//
// The matrix is first scaled by a power of two so that its largest entry
// lies in [1, 2) (exact, apart from entries that fall below the normal
// range), so that no sum of squares overflows; the eigenvalues are scaled
// back.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace quandorix::fit {

inline constexpr int kEigenvalueSweepLimit = 60;

// The n eigenvalues of the symmetric a (n x n, row-major, both triangles
// holding the same values), in ascending order; a is overwritten. nullopt
// when an entry is not finite or the QL iteration does not settle an
// eigenvalue within kEigenvalueSweepLimit sweeps (a guard: a few sweeps
// settle each eigenvalue). An eigenvalue beyond the double range comes back
// infinite. most_sweeps, when given, receives the largest number of sweeps
// that any one eigenvalue took.
[[nodiscard]] std::optional<std::vector<double>> symmetric_eigenvalues(
    std::span<double> a, std::size_t n, int* most_sweeps = nullptr);

}  // namespace quandorix::fit
