/*
 * Names the robust losses and evaluates them on z = (f / f_scale)^2. It computes the cost 0.5 *
 * f_scale^2 * sum rho(z), the per-residual weights rho'(z) floored at kLossFloor, and a row
 * scaling of a block-arrow Jacobian by the square root of rho' + 2 z rho'', floored the same way.
 * parse_loss_function maps a text name to the enum, and the other functions take that enum with
 * the residuals f.
 */
#include "fit/mod/loss.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace quandorix::fit {

namespace {

constexpr std::array<std::pair<std::string_view, LossFunction>, 5> kLossNames{{
    {"linear", LossFunction::Linear},
    {"soft_l1", LossFunction::SoftL1},
    {"huber", LossFunction::Huber},
    {"cauchy", LossFunction::Cauchy},
    {"arctan", LossFunction::Arctan},
}};

// NaN fails the comparison as well and becomes kLossFloor.
double floored(double value) { return value > kLossFloor ? value : kLossFloor; }

// For example, f = 2 and f_scale = 4 give z = 4 / 16 = 0.25.
double scaled_square(double f, double f_scale) { return (f * f) / (f_scale * f_scale); }

double rho(double z, LossFunction loss) {
  switch (loss) {
    case LossFunction::Linear: return z;
    case LossFunction::SoftL1:
      // 2*(sqrt(1 + z) - 1) loses the digits of z to cancellation as z
      // falls below 1, and is exactly 0 below about 2^-53; the same value
      // written as 2z/(sqrt(1 + z) + 1) keeps them. From z = 1 on the
      // difference does not cancel.
      return z < 1.0 ? 2.0 * z / (std::sqrt(1.0 + z) + 1.0) : 2.0 * (std::sqrt(1.0 + z) - 1.0);
    // Both branches give 1 at z = 1, and so do the two branches of rho_prime.
    case LossFunction::Huber: return z <= 1.0 ? z : 2.0 * std::sqrt(z) - 1.0;
    case LossFunction::Cauchy: return std::log1p(z);
    case LossFunction::Arctan: return std::atan(z);
  }
  // Reached only for a value outside the listed enumerators, which is treated as linear.
  return z;
}

double rho_prime(double z, LossFunction loss) {
  switch (loss) {
    case LossFunction::Linear: return 1.0;
    case LossFunction::SoftL1: return 1.0 / std::sqrt(1.0 + z);
    case LossFunction::Huber: return z <= 1.0 ? 1.0 : 1.0 / std::sqrt(z);
    case LossFunction::Cauchy: return 1.0 / (1.0 + z);
    case LossFunction::Arctan: return 1.0 / (1.0 + z * z);
  }
  return 1.0;
}

double rho_second(double z, LossFunction loss) {
  switch (loss) {
    case LossFunction::Linear: return 0.0;
    case LossFunction::SoftL1: return -0.5 / std::pow(1.0 + z, 1.5);
    case LossFunction::Huber: return z <= 1.0 ? 0.0 : -0.5 / std::pow(z, 1.5);
    case LossFunction::Cauchy: return -1.0 / ((1.0 + z) * (1.0 + z));
    case LossFunction::Arctan: {
      const double q = 1.0 + z * z;
      return -2.0 * z / (q * q);
    }
  }
  return 0.0;
}

}  // namespace

FitResult<LossFunction> parse_loss_function(std::string_view name) {
  // Names match exactly, and the first match in the table wins.
  for (const auto& [text, loss] : kLossNames) {
    if (text == name) return loss;
  }
  return std::unexpected(
      FitFailure::invalid_input(std::string("unsupported loss function: ").append(name)));
}

double robust_cost(std::span<const double> f, LossFunction loss, double f_scale) {
  double sum = 0.0;
  // The linear cost skips scaled_square and never uses f_scale; 0.5 * sum f^2 is what the general
  // formula gives for rho(z) = z.
  if (loss == LossFunction::Linear) {
    for (double value : f) sum += value * value;
    return 0.5 * sum;
  }
  for (double value : f) sum += rho(scaled_square(value, f_scale), loss);
  // For f = {2}, f_scale = 1 and Huber: z = 4, rho = 2 * 2 - 1 = 3, and the cost is 0.5 * 3 = 1.5.
  return (f_scale * f_scale * 0.5) * sum;
}

double loss_weight(double z, LossFunction loss) { return floored(rho_prime(z, loss)); }

void loss_weights(std::span<const double> f, LossFunction loss, double f_scale,
                  std::span<double> weights) {
  for (std::size_t i = 0; i < f.size(); ++i) {
    // weights must hold at least f.size() entries.
    weights[i] = loss_weight(scaled_square(f[i], f_scale), loss);
  }
}

void scale_jacobian_for_loss(BlockArrowJacobian& jacobian, std::span<const double> f,
                             LossFunction loss, double f_scale) {
  // For Linear, rho' = 1 and rho'' = 0 give a scale of exactly 1, so there is nothing to do.
  if (loss == LossFunction::Linear || jacobian.columns() == 0) return;
  const std::size_t g = jacobian.globals;
  const std::size_t l = jacobian.latents;
  for (std::size_t i = 0; i < jacobian.rows; ++i) {
    const double z = scaled_square(f[i], f_scale);
    // For Cauchy at z = 1, rho' = 0.5 and rho'' = -0.25, so v = 0.5 - 0.5 = 0 and the row is
    // scaled by sqrt(kLossFloor).
    const double v = rho_prime(z, loss) + z * (2.0 * rho_second(z, loss));
    const double s = std::sqrt(floored(v));
    // Both blocks are row-major with g and l entries per row, and f needs jacobian.rows entries.
    for (std::size_t j = 0; j < g; ++j) jacobian.global[i * g + j] *= s;
    for (std::size_t a = 0; a < l; ++a) jacobian.latent[i * l + a] *= s;
  }
}

}  // namespace quandorix::fit
