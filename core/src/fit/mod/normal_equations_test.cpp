#include "fit/mod/normal_equations.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fit/mod/scaled_linear_system.hpp"

namespace quandorix::fit {
namespace {

// A structured Jacobian of G = 2, P = 3, L = 1 with fixed entries.
BlockArrowJacobian sample_jacobian() {
  BlockArrowJacobian j = BlockArrowJacobian::zeros(6, 5, StructuredLayout{2, 3, 1});
  j.global = {1.0, 0.5, 0.3, 1.2, -0.4, 0.9, 0.2, 0.1, 0.0, 0.3, 0.7, -0.2};
  j.latent = {2.0, -1.0, 0.5, 1.5, 0.8, 1.1};
  return j;
}

const std::vector<double> kF{0.3, -0.2, 0.5, 0.1, -0.4, 0.25};
const std::vector<double> kW{1.0, 0.5, 0.9, 1.0, 0.7, 0.3};

// The dense damped step of the expanded matrix, computed independently:
// (J^T W J + lambda D) dx = -J^T W f.
std::vector<double> dense_reference_step(const BlockArrowJacobian& j, double lambda,
                                         const std::vector<unsigned char>& blocked) {
  const std::size_t n = j.columns();
  std::vector<double> a(n * n, 0.0), g(n, 0.0);
  for (std::size_t i = 0; i < j.rows; ++i) {
    for (std::size_t r = 0; r < n; ++r) {
      g[r] += j.entry(i, r) * kW[i] * kF[i];
      for (std::size_t c = 0; c < n; ++c) a[r * n + c] += j.entry(i, r) * kW[i] * j.entry(i, c);
    }
  }
  for (std::size_t r = 0; r < n; ++r) {
    a[r * n + r] += lambda * (a[r * n + r] != 0.0 ? std::fabs(a[r * n + r]) : 1.0);
    g[r] = -g[r];
  }
  // The blocked components leave the system.
  std::vector<std::size_t> free;
  for (std::size_t r = 0; r < n; ++r) if (!blocked[r]) free.push_back(r);
  std::vector<double> reduced, rhs;
  for (std::size_t r : free) {
    rhs.push_back(g[r]);
    for (std::size_t c : free) reduced.push_back(a[r * n + c]);
  }
  const auto solved = solve_scaled_linear_system(reduced, rhs, free.size());
  std::vector<double> dx(n, 0.0);
  for (std::size_t i = 0; i < free.size(); ++i) dx[free[i]] = (*solved)[i];
  return dx;
}

std::vector<double> structured_step(double lambda, const std::vector<unsigned char>& blocked) {
  const BlockArrowJacobian j = sample_jacobian();
  NormalEquations e = NormalEquations::sized_for(j);
  weighted_normal_equations(j, kF, kW, e);
  block_components(e, blocked);
  StepWorkspace ws = StepWorkspace::sized_for(e);
  std::vector<double> dx(j.columns());
  EXPECT_TRUE(levenberg_marquardt_step(e, lambda, ws, dx));
  return dx;
}

TEST(NormalEquations, SchurStepMatchesTheDenseSolve) {
  const std::vector<unsigned char> none(5, 0);
  for (double lambda : {1e-3, 1.0}) {
    const std::vector<double> dx = structured_step(lambda, none);
    const std::vector<double> reference = dense_reference_step(sample_jacobian(), lambda, none);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(dx[k], reference[k], 1e-12) << k;
  }
}

// A blocked component (a global, a latent coordinate, or both) gets exactly
// zero; the others solve the system without it.
TEST(NormalEquations, BlockedComponentsLeaveTheStep) {
  const std::vector<std::vector<unsigned char>> masks{
      {1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, {0, 1, 1, 0, 0}};
  for (const auto& mask : masks) {
    const std::vector<double> dx = structured_step(1e-3, mask);
    const std::vector<double> reference = dense_reference_step(sample_jacobian(), 1e-3, mask);
    for (std::size_t k = 0; k < 5; ++k) {
      if (mask[k]) {
        EXPECT_EQ(dx[k], 0.0);
      } else {
        EXPECT_NEAR(dx[k], reference[k], 1e-12) << k;
      }
    }
  }
}

TEST(NormalEquations, DampingOfZeroAndNegativeDiagonals) {
  // Dense 2 x 2 equations written directly: A = ((0, 0), (0, -2)), g = (1, 1).
  NormalEquations e;
  e.globals = 2;
  e.global_block = {0.0, 0.0, 0.0, -2.0};
  e.gradient = {1.0, 1.0};
  StepWorkspace ws = StepWorkspace::sized_for(e);
  std::vector<double> dx(2);
  ASSERT_TRUE(levenberg_marquardt_step(e, 0.5, ws, dx));
  // Diagonal 0 + 0.5*1 and -2 + 0.5*2: dx = (-1/0.5, -1/(-1)).
  EXPECT_DOUBLE_EQ(dx[0], -2.0);
  EXPECT_DOUBLE_EQ(dx[1], 1.0);
}

}  // namespace
}  // namespace quandorix::fit
