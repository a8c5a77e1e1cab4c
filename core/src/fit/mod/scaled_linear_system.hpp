// The one dense linear solve of the least-squares solver: Gaussian
// elimination with partial pivoting on the diagonally scaled system
// (M_ij / (s_i s_j)) y = b_i / s_i, s_i = sqrt(|M_ii|), then x_i = y_i / s_i.
// The scaling makes the pivots of a badly scaled but regular matrix (a
// diagonal of 1e-300) order one, so one relative singularity test fits all.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

// Solves M x = b for the k x k row-major `matrix` (k = b.size()), in place:
// `matrix` is destroyed and `b` receives x; `scale` is k doubles of scratch.
// SingularSystem when a pivot is not larger than k * 2^-52 times the largest
// entry (at least 1) of the working matrix. A NaN or infinite pivot fails the
// same test (a comparison with NaN is false, so the test asks "larger than",
// not "not smaller than"), and a solution that is not finite everywhere is
// SingularSystem too: no non-finite step ever reaches a residual source.
[[nodiscard]] FitResult<void> solve_scaled_linear_system_in_place(std::span<double> matrix,
                                                                  std::span<double> b,
                                                                  std::span<double> scale);

// The same for a k x k matrix and right side that stay unchanged.
[[nodiscard]] FitResult<std::vector<double>> solve_scaled_linear_system(
    std::span<const double> matrix, std::span<const double> b, std::size_t k);

}  // namespace quandorix::fit
