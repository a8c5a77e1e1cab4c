// Weighted normal equations of a block-arrow Jacobian and the damped
// (Levenberg-Marquardt) step that solves them.
//
// The normal matrix J^T W J of a structured problem is block-arrow shaped: a
// G x G global block A_gg, per point p a G x L coupling block C_p and an
// L x L latent block H_p; everything else is zero. It is never formed as a
// whole: the step eliminates each point's latent block through the Schur
// complement on the globals, so cost and memory grow linearly with the
// points. A dense problem is the case L = 0, where the Schur complement is
// the damped normal matrix itself and the same arithmetic is one dense solve.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "fit/mod/block_arrow_jacobian.hpp"
#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

struct NormalEquations {
  std::size_t globals = 0;
  std::size_t points = 0;
  std::size_t latents = 0;
  std::vector<double> global_block;   // G x G, symmetric
  std::vector<double> coupling;       // entry (p, j, l) at (p*G + j)*L + l
  std::vector<double> latent_blocks;  // entry (p, a, b) at (p*L + a)*L + b, symmetric
  std::vector<double> gradient;       // g = J^T W f, n = G + L*P entries

  // Storage for the equations of `jacobian`'s shape, made once per solve.
  [[nodiscard]] static NormalEquations sized_for(const BlockArrowJacobian& jacobian);
};

// A, g of J, f and the weights w. Sums run over the rows in order, and within
// a row over the lower triangle; the upper triangles are mirrored at the end.
// Only the stored entries of the Jacobian are read.
void weighted_normal_equations(const BlockArrowJacobian& jacobian, std::span<const double> f,
                               std::span<const double> w, NormalEquations& equations);

// Takes the components marked in `blocked` out of the step: their rows and
// columns become those of the identity (the coupling entries included) and
// their gradient entries 0, so that the damped solve gives them a step of
// exactly 0 and solves the remaining components as a system of their own.
// Solving everything and clipping afterwards would let a component pressed
// against its bound drag the coupled step of the others along a direction
// the box forbids. Returns whether any component was blocked.
bool block_components(NormalEquations& equations, std::span<const unsigned char> blocked);

// Scratch of the damped step, made once per solve.
struct StepWorkspace {
  // Latent solves of at most this order run in buffers on the stack.
  static constexpr std::size_t kStackLatent = 4;

  std::vector<double> schur;          // G x G
  std::vector<double> schur_rhs;      // G
  std::vector<double> damped_latent;  // P blocks of L x L, kept for the back substitution
  std::vector<double> scale;          // max(G, L)
  std::vector<double> latent_matrix;  // L x L, when L > kStackLatent
  std::vector<double> latent_rhs;     // L, when L > kStackLatent

  [[nodiscard]] static StepWorkspace sized_for(const NormalEquations& equations);
};

// The damped step dx (n doubles): (A + lambda D) dx = -g with the diagonal
// entries a damped by lambda*|a| (by lambda where a is 0 or NaN). Returns
// the first SingularSystem of its solves.
[[nodiscard]] FitResult<void> levenberg_marquardt_step(const NormalEquations& equations,
                                                       double lambda, StepWorkspace& workspace,
                                                       std::span<double> dx);

}  // namespace quandorix::fit
