#include "fit/mod/covariance_interface.hpp"

#include "fit/mod/normal_equations.hpp"
#include "fit/mod/scaled_linear_system.hpp"

namespace quandorix::fit {

// TEMPORARY (see the header).
FitResult<std::vector<double>> parameter_covariance_from_jacobian(
    const BlockArrowJacobian& jacobian) {
  NormalEquations info = NormalEquations::sized_for(jacobian);
  const std::vector<double> zeros(jacobian.rows, 0.0);
  const std::vector<double> ones(jacobian.rows, 1.0);
  weighted_normal_equations(jacobian, zeros, ones, info);
  const std::size_t G = info.globals;
  const std::size_t L = info.latents;
  std::vector<double> schur = info.global_block;
  for (std::size_t p = 0; p < info.points; ++p) {
    const std::span<const double> h(info.latent_blocks.data() + p * L * L, L * L);
    const double* c = info.coupling.data() + p * G * L;
    for (std::size_t i = 0; i < G; ++i) {
      auto z = solve_scaled_linear_system(h, std::span<const double>(c + i * L, L), L);
      if (!z) return std::unexpected(z.error());
      for (std::size_t j = 0; j < G; ++j) {
        double sum = 0.0;
        for (std::size_t a = 0; a < L; ++a) sum += c[j * L + a] * (*z)[a];
        schur[j * G + i] -= sum;
      }
    }
  }
  std::vector<double> covariance(G * G, 0.0);
  std::vector<double> unit(G, 0.0);
  for (std::size_t i = 0; i < G; ++i) {
    unit[i] = 1.0;
    auto column = solve_scaled_linear_system(schur, unit, G);
    if (!column) return std::unexpected(column.error());
    for (std::size_t j = 0; j < G; ++j) covariance[j * G + i] = (*column)[j];
    unit[i] = 0.0;
  }
  return covariance;
}

}  // namespace quandorix::fit
