#include "fit/mod/jacobian_covariance.hpp"

#include "fit/mod/parameter_covariance.hpp"

namespace quandorix::fit {

FitResult<std::vector<double>> parameter_covariance_from_jacobian(
    const BlockArrowJacobian& jacobian) {
  if (!jacobian.structured()) {
    return dense_parameter_covariance(jacobian.global, jacobian.rows, jacobian.globals);
  }
  return structured_parameter_covariance(BlockArrowJacobianView{
      .global = jacobian.global,
      .latent = jacobian.latent,
      .global_count = jacobian.globals,
      .point_count = jacobian.points,
      .latent_count = jacobian.latents,
  });
}

}  // namespace quandorix::fit
