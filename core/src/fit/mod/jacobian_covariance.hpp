// The covariance of the leading (model) parameters of a least-squares
// solution, from its loss-scaled Jacobian as the solver stores it: the
// pseudoinverse of J^T J, with the latent coordinates of every point profiled
// out when the Jacobian is structured. The dense form of a structured
// Jacobian is never built. The result is G x G, row-major (G = n for a
// problem without a layout).
#pragma once

#include <vector>

#include "fit/mod/block_arrow_jacobian.hpp"
#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

[[nodiscard]] FitResult<std::vector<double>> parameter_covariance_from_jacobian(
    const BlockArrowJacobian& jacobian);

}  // namespace quandorix::fit
