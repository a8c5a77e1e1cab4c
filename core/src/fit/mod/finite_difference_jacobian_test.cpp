#include "fit/mod/finite_difference_jacobian.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fit/mod/counting_residual_source.hpp"

namespace quandorix::fit {
namespace {

using testing::counting;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kStep = 1.4901161193847656e-08;  // 2^-26

// The Jacobian of `source` at x, dense or structured.
template <class Source>
FitResult<BlockArrowJacobian> jacobian_at(Source& source, const std::vector<double>& x,
                                          const std::vector<double>& lower,
                                          const std::vector<double>& upper,
                                          const std::optional<StructuredLayout>& layout = {}) {
  std::vector<double> f;
  (void)source(x, f);
  BlockArrowJacobian j = BlockArrowJacobian::zeros(f.size(), x.size(), layout);
  auto ws = FiniteDifferenceWorkspace::sized_for(x, f.size(), j.points);
  if (auto made = finite_difference_jacobian(source, x, lower, upper, f, ws, j); !made) {
    return std::unexpected(made.error());
  }
  return j;
}

TEST(FiniteDifferences, StepsByPositionInTheBox) {
  // f = (x0, x1, x2, x3): each column differences its own coordinate.
  auto source = counting([](std::span<const double> x) { return std::vector<double>(x.begin(), x.end()); });
  const double near_upper = 1.0 - 1e-9;
  const std::vector<double> x{0.0, 1e6, 2.0, near_upper};
  const std::vector<double> lower{0.0, -kInf, -kInf, -kInf};
  const std::vector<double> upper{kInf, kInf, 2.0, 1.0};
  const auto j = jacobian_at(source, x, lower, upper);
  ASSERT_TRUE(j);
  // Calls: the base, then 1 (lower bound: forward), 2, 1 (upper bound:
  // backward), 2 (asymmetric central).
  ASSERT_EQ(source.calls(), 7u);
  EXPECT_EQ(source.points[1][0], kStep);                    // x = 0: step 2^-26, never 0
  EXPECT_EQ(source.points[2][1], 1e6 + 1e6 * kStep);        // x = 1e6: step 1e6 * 2^-26
  EXPECT_EQ(source.points[3][1], 1e6 - 1e6 * kStep);
  EXPECT_EQ(source.points[4][2], 2.0 - 2.0 * kStep);        // upper bound: backward only
  EXPECT_EQ(source.points[5][3], 1.0);                      // shortened side lands on the bound
  EXPECT_EQ(source.points[6][3], near_upper - kStep);       // full step on the other side
  for (std::size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(j->global[k * 4 + k], 1.0) << k;
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(j->global[k * 4 + (k + 1) % 4], 0.0);
}

// x = 1e-20 above a lower bound of 1e-300: x - (x - lower) rounds to 0,
// outside the box, where log fails. The minus point must be the bound itself
// and the divisor the distance actually spanned.
TEST(FiniteDifferences, AShortenedSideEvaluatesOnTheBound) {
  auto source = counting([](std::span<const double> x) { return std::vector<double>{std::log(x[0])}; });
  const std::vector<double> x{1e-20}, lower{1e-300}, upper{kInf};
  const auto j = jacobian_at(source, x, lower, upper);
  ASSERT_TRUE(j);
  ASSERT_EQ(source.calls(), 3u);
  const double plus = 1e-20 + kStep;
  EXPECT_EQ(source.points[1][0], plus);
  EXPECT_EQ(source.points[2][0], 1e-300);
  EXPECT_EQ(j->global[0], (std::log(plus) - std::log(1e-300)) / (plus - 1e-300));
  EXPECT_TRUE(std::isfinite(j->global[0]));
}

// P = 3 points, L = 2 latent coordinates, G = 1: residual components
// (g*u_p, u_p*w_p, w_p) for point p. Every latent group costs exactly two
// evaluations, also with one coordinate on its bound, and only the point's
// own rows are stored.
TEST(FiniteDifferences, StructuredGroupsAndTheirBounds) {
  auto model = [](std::span<const double> x) {
    std::vector<double> f(9);
    for (std::size_t p = 0; p < 3; ++p) {
      const double u = x[1 + p];
      const double w = x[4 + p];
      f[p] = x[0] * u;
      f[3 + p] = u * w;
      f[6 + p] = w;
    }
    return f;
  };
  auto structured_source = counting(model);
  auto dense_source = counting(model);
  const std::vector<double> x{2.0, 1.0, 3.0, 0.0, 5.0, 7.0, 11.0};
  const std::vector<double> lower{-kInf, -kInf, -kInf, 0.0, -kInf, -kInf, -kInf};
  const std::vector<double> upper(7, kInf);
  const StructuredLayout layout{1, 3, 2};
  const auto s = jacobian_at(structured_source, x, lower, upper, layout);
  const auto d = jacobian_at(dense_source, x, lower, upper);
  ASSERT_TRUE(s && d);
  EXPECT_EQ(structured_source.calls(), 1u + 2u + 2u * 2u);
  EXPECT_EQ(s->global.size(), 9u);
  EXPECT_EQ(s->latent.size(), 18u);
  for (std::size_t i = 0; i < 9; ++i) {
    for (std::size_t k = 0; k < 7; ++k) {
      EXPECT_NEAR(s->entry(i, k), d->entry(i, k), 1e-7) << i << " " << k;
    }
  }
  // d(u*w)/du of point 0 is w = 5.
  EXPECT_NEAR(s->entry(3, 1), 5.0, 1e-7);
}

TEST(FiniteDifferences, PerturbedVectorOfAnotherLengthFails) {
  auto source = counting([](std::span<const double> x) {
    return x[0] == 1.0 ? std::vector<double>{1.0} : std::vector<double>{1.0, 2.0};
  });
  const std::vector<double> x{1.0}, lower{-kInf}, upper{kInf};
  const auto j = jacobian_at(source, x, lower, upper);
  ASSERT_FALSE(j);
  EXPECT_EQ(std::get<FitFailure::EvaluationFailed>(j.error().value).message, kInvalidResidualVector);
  // The minus point is not evaluated after a failing plus point.
  EXPECT_EQ(source.calls(), 2u);
}

TEST(ResidualCheck, EmptyWrongLengthAndNonFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(check_residual_vector(std::vector<double>{}, std::nullopt));
  EXPECT_FALSE(check_residual_vector(std::vector<double>{1.0}, 2));
  EXPECT_FALSE(check_residual_vector(std::vector<double>{1.0, nan}, 2));
  EXPECT_FALSE(check_residual_vector(std::vector<double>{kInf, 1.0}, 2));
  EXPECT_TRUE(check_residual_vector(std::vector<double>{1.0, 2.0}, 2));
  EXPECT_TRUE(check_residual_vector(std::vector<double>{1.0}, std::nullopt));
}

TEST(BlockArrowJacobianShape, DenseSizeOverflowIsRefused) {
  BlockArrowJacobian j;
  j.rows = std::size_t{1} << 33;
  j.globals = 2;
  j.points = std::size_t{1} << 32;
  j.latents = 1;
  EXPECT_FALSE(j.dense_element_count());
  j.rows = 4;
  j.points = 2;
  EXPECT_EQ(j.dense_element_count(), 16u);
}

}  // namespace
}  // namespace quandorix::fit
