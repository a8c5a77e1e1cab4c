#include "fit/mod/normal_equations.hpp"

#include <algorithm>
#include <cmath>

#include "fit/mod/scaled_linear_system.hpp"

namespace quandorix::fit {

namespace {

double damped(double a, double lambda) {
  const double weight = (a != 0.0 && !std::isnan(a)) ? std::fabs(a) : 1.0;
  return a + lambda * weight;
}

void mirror_lower_triangle(double* block, std::size_t k) {
  for (std::size_t j = 0; j < k; ++j) {
    for (std::size_t i = j + 1; i < k; ++i) block[j * k + i] = block[i * k + j];
  }
}

void make_identity_line(double* block, std::size_t k, std::size_t i) {
  for (std::size_t j = 0; j < k; ++j) {
    block[i * k + j] = 0.0;
    block[j * k + i] = 0.0;
  }
  block[i * k + i] = 1.0;
}

}  // namespace

NormalEquations NormalEquations::sized_for(const BlockArrowJacobian& jacobian) {
  NormalEquations e;
  e.globals = jacobian.globals;
  e.points = jacobian.structured() ? jacobian.points : 0;
  e.latents = jacobian.latents;
  e.global_block.assign(e.globals * e.globals, 0.0);
  e.coupling.assign(e.points * e.globals * e.latents, 0.0);
  e.latent_blocks.assign(e.points * e.latents * e.latents, 0.0);
  e.gradient.assign(jacobian.columns(), 0.0);
  return e;
}

void weighted_normal_equations(const BlockArrowJacobian& jacobian, std::span<const double> f,
                               std::span<const double> w, NormalEquations& e) {
  const std::size_t G = e.globals;
  const std::size_t P = e.points;
  const std::size_t L = e.latents;
  std::fill(e.global_block.begin(), e.global_block.end(), 0.0);
  std::fill(e.coupling.begin(), e.coupling.end(), 0.0);
  std::fill(e.latent_blocks.begin(), e.latent_blocks.end(), 0.0);
  std::fill(e.gradient.begin(), e.gradient.end(), 0.0);

  for (std::size_t i = 0; i < jacobian.rows; ++i) {
    const double* global_row = jacobian.global.data() + i * G;
    const double* latent_row = jacobian.latent.data() + i * L;
    const std::size_t p = L > 0 ? i % P : 0;
    double* coupling = e.coupling.data() + p * G * L;
    double* latent_block = e.latent_blocks.data() + p * L * L;
    for (std::size_t j = 0; j < G; ++j) {
      const double c = global_row[j] * w[i];
      e.gradient[j] += f[i] * c;
      for (std::size_t k = 0; k <= j; ++k) e.global_block[j * G + k] += global_row[k] * c;
      for (std::size_t l = 0; l < L; ++l) coupling[j * L + l] += latent_row[l] * c;
    }
    for (std::size_t a = 0; a < L; ++a) {
      const double c = latent_row[a] * w[i];
      e.gradient[G + a * P + p] += f[i] * c;
      for (std::size_t b = 0; b <= a; ++b) latent_block[a * L + b] += latent_row[b] * c;
    }
  }
  mirror_lower_triangle(e.global_block.data(), G);
  for (std::size_t p = 0; p < P; ++p) mirror_lower_triangle(e.latent_blocks.data() + p * L * L, L);
}

bool block_components(NormalEquations& e, std::span<const unsigned char> blocked) {
  const std::size_t G = e.globals;
  const std::size_t P = e.points;
  const std::size_t L = e.latents;
  bool any = false;
  for (std::size_t j = 0; j < G; ++j) {
    if (!blocked[j]) continue;
    any = true;
    make_identity_line(e.global_block.data(), G, j);
    for (std::size_t p = 0; p < P; ++p) {
      for (std::size_t l = 0; l < L; ++l) e.coupling[(p * G + j) * L + l] = 0.0;
    }
    e.gradient[j] = 0.0;
  }
  for (std::size_t a = 0; a < L; ++a) {
    for (std::size_t p = 0; p < P; ++p) {
      const std::size_t q = G + a * P + p;
      if (!blocked[q]) continue;
      any = true;
      make_identity_line(e.latent_blocks.data() + p * L * L, L, a);
      for (std::size_t j = 0; j < G; ++j) e.coupling[(p * G + j) * L + a] = 0.0;
      e.gradient[q] = 0.0;
    }
  }
  return any;
}

StepWorkspace StepWorkspace::sized_for(const NormalEquations& e) {
  StepWorkspace ws;
  const std::size_t L = e.latents;
  ws.schur.assign(e.globals * e.globals, 0.0);
  ws.schur_rhs.assign(e.globals, 0.0);
  ws.damped_latent.assign(e.points * L * L, 0.0);
  ws.scale.assign(std::max(e.globals, L), 0.0);
  if (L > kStackLatent) {
    ws.latent_matrix.assign(L * L, 0.0);
    ws.latent_rhs.assign(L, 0.0);
  }
  return ws;
}

FitResult<void> levenberg_marquardt_step(const NormalEquations& e, double lambda,
                                         StepWorkspace& ws, std::span<double> dx) {
  const std::size_t G = e.globals;
  const std::size_t P = e.points;
  const std::size_t L = e.latents;
  const std::span<const double> g = e.gradient;

  // The latent systems are tiny (L is 1 or 2 for the EOS fits): their
  // working copies live on the stack unless L is unusually large.
  std::array<double, StepWorkspace::kStackLatent * StepWorkspace::kStackLatent> stack_matrix;
  std::array<double, StepWorkspace::kStackLatent> stack_rhs;
  const bool on_stack = L <= StepWorkspace::kStackLatent;
  const std::span<double> work = on_stack ? std::span<double>(stack_matrix.data(), L * L)
                                          : std::span<double>(ws.latent_matrix);
  const std::span<double> rhs =
      on_stack ? std::span<double>(stack_rhs.data(), L) : std::span<double>(ws.latent_rhs);
  const std::span<double> latent_scale(ws.scale.data(), L);
  // Solves H' u = rhs into rhs, on a fresh copy of the damped block H'.
  auto solve_latent = [&](const double* damped_block) {
    std::copy_n(damped_block, L * L, work.data());
    return solve_scaled_linear_system_in_place(work, rhs, latent_scale);
  };

  std::copy(e.global_block.begin(), e.global_block.end(), ws.schur.begin());
  for (std::size_t j = 0; j < G; ++j) {
    ws.schur[j * G + j] = damped(e.global_block[j * G + j], lambda);
    ws.schur_rhs[j] = -g[j];
  }

  for (std::size_t p = 0; p < P; ++p) {
    const double* block = e.latent_blocks.data() + p * L * L;
    const double* coupling = e.coupling.data() + p * G * L;
    double* kept = ws.damped_latent.data() + p * L * L;
    std::copy_n(block, L * L, kept);
    for (std::size_t a = 0; a < L; ++a) kept[a * L + a] = damped(block[a * L + a], lambda);

    for (std::size_t a = 0; a < L; ++a) rhs[a] = g[G + a * P + p];
    if (auto solved = solve_latent(kept); !solved) return solved;
    for (std::size_t j = 0; j < G; ++j) {
      double sum = 0.0;
      for (std::size_t a = 0; a < L; ++a) sum += coupling[j * L + a] * rhs[a];
      ws.schur_rhs[j] += sum;
    }
    for (std::size_t i = 0; i < G; ++i) {
      for (std::size_t a = 0; a < L; ++a) rhs[a] = coupling[i * L + a];
      if (auto solved = solve_latent(kept); !solved) return solved;
      for (std::size_t j = 0; j < G; ++j) {
        double sum = 0.0;
        for (std::size_t a = 0; a < L; ++a) sum += coupling[j * L + a] * rhs[a];
        ws.schur[j * G + i] -= sum;
      }
    }
  }

  if (auto solved = solve_scaled_linear_system_in_place(
          ws.schur, ws.schur_rhs, std::span<double>(ws.scale.data(), G));
      !solved) {
    return solved;
  }
  std::copy_n(ws.schur_rhs.begin(), G, dx.begin());

  for (std::size_t p = 0; p < P; ++p) {
    const double* coupling = e.coupling.data() + p * G * L;
    for (std::size_t a = 0; a < L; ++a) {
      double sum = 0.0;
      for (std::size_t j = 0; j < G; ++j) sum += coupling[j * L + a] * dx[j];
      rhs[a] = -g[G + a * P + p] - sum;
    }
    if (auto solved = solve_latent(ws.damped_latent.data() + p * L * L); !solved) return solved;
    for (std::size_t a = 0; a < L; ++a) dx[G + a * P + p] = rhs[a];
  }
  return {};
}

}  // namespace quandorix::fit
