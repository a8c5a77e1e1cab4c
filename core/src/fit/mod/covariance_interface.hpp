// The covariance of the leading (model) parameters of a least-squares
// solution, from its loss-scaled Jacobian: the inverse of the information
// matrix J^T J, with the latent coordinates of every point profiled out
// (the Schur complement on the globals) when the Jacobian is structured.
// The result is k x k, row-major, k = jacobian.globals.
//
// TEMPORARY implementation: plain inverse through the damped-step solver's
// linear algebra (SingularSystem for a rank-deficient information matrix).
// To be rewired to the symmetric-pseudoinverse covariance routine.
#pragma once

#include <vector>

#include "fit/mod/block_arrow_jacobian.hpp"
#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

[[nodiscard]] FitResult<std::vector<double>> parameter_covariance_from_jacobian(
    const BlockArrowJacobian& jacobian);

}  // namespace quandorix::fit
