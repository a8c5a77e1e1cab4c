// The robust losses of the least-squares solver. With z = f^2 / C^2 for a
// residual f and soft margin C, each loss is rho(z):
//   linear   rho = z                          rho' = 1              rho'' = 0
//   soft_l1  rho = 2*(sqrt(1 + z) - 1)        rho' = (1 + z)^-1/2   rho'' = -0.5*(1 + z)^-3/2
//   huber    rho = z (z <= 1), 2*sqrt(z) - 1  rho' = 1, z^-1/2      rho'' = 0, -0.5*z^-3/2
//   cauchy   rho = log1p(z)                   rho' = 1/(1 + z)      rho'' = -1/(1 + z)^2
//   arctan   rho = atan(z)                    rho' = 1/(1 + z^2)    rho'' = -2z/(1 + z^2)^2
// At z = 0 every loss has rho = 0, rho' = 1: for residuals small against C
// all of them approach the linear cost. soft_l1's rho is formed as
// 2z/(sqrt(1 + z) + 1) for z < 1, where the difference would cancel.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fit/mod/block_arrow_jacobian.hpp"
#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

enum class LossFunction : std::uint8_t { Linear, SoftL1, Huber, Cauchy, Arctan };

// 2^-52: the floor of loss weights and Jacobian row scales.
inline constexpr double kLossFloor = 0x1p-52;

// The exact names "linear", "soft_l1", "huber", "cauchy", "arctan";
// anything else is InvalidInput "unsupported loss function: {name}".
[[nodiscard]] FitResult<LossFunction> parse_loss_function(std::string_view name);

// The robust cost (C^2/2) * sum rho(z_i), summed in index order. The linear
// cost is 0.5 * sum f_i^2 computed directly: through z it would over- or
// underflow for extreme C (1e-200, 1e200) although it does not depend on C.
double robust_cost(std::span<const double> f, LossFunction loss, double f_scale);

// max(rho'(z), 2^-52); a NaN rho' gives the floor.
double loss_weight(double z, LossFunction loss);

// The weight of every residual, into `weights` (f.size() doubles).
void loss_weights(std::span<const double> f, LossFunction loss, double f_scale,
                  std::span<double> weights);

// Scales row i of the Jacobian by sqrt(max(rho'(z_i) + 2 z_i rho''(z_i),
// 2^-52)), the square root of the curvature of the loss along the residual.
// The linear loss leaves the Jacobian unchanged.
void scale_jacobian_for_loss(BlockArrowJacobian& jacobian, std::span<const double> f,
                             LossFunction loss, double f_scale);

}  // namespace quandorix::fit
