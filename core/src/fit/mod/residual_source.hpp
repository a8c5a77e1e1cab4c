// The form in which the least-squares solver and the finite-difference
// Jacobian receive residuals, and the test every residual vector passes
// before it is used.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

// A residual source replaces the contents of `out` with the residual vector
// at `x` (n doubles, read only, not retained), of any length, or returns a
// failure (after which `out` holds anything). The caller owns `out` and hands
// the same buffers in again and again, so a source that fills it with
// assign() or resize() allocates nothing once the buffer has grown to m:
// the solver makes its buffers once per solve and none per evaluation.
// Sources are called sequentially on the calling thread, possibly more than
// once with equal vectors.
template <class S>
concept ResidualSource =
    requires(S& source, std::span<const double> x, std::vector<double>& out) {
      { source(x, out) } -> std::same_as<FitResult<void>>;
    };

inline constexpr std::string_view kInvalidResidualVector =
    "residual evaluation returned an invalid vector";

// EvaluationFailed "residual evaluation returned an invalid vector" when f is
// empty, differs from the expected length when one is given, or holds a NaN
// or an infinity.
[[nodiscard]] FitResult<void> check_residual_vector(std::span<const double> f,
                                                    std::optional<std::size_t> expected);

}  // namespace quandorix::fit
