#include "fit/mod/least_squares_solver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fit/mod/counting_residual_source.hpp"

namespace quandorix::fit {
namespace {

using testing::counting;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A solve of `source` from x0 without bounds.
template <class Source>
FitResult<LeastSquaresSolution> solve_unbounded(Source& source, const std::vector<double>& x0,
                                                const SolverOptions& options = {}) {
  const std::vector<double> lo(x0.size(), -kInf), hi(x0.size(), kInf);
  return solve_least_squares(source, x0, lo, hi, options, std::nullopt);
}

// How a solve ended and what it counted.
void expect_outcome(const LeastSquaresSolution& r, std::int32_t status, std::string_view message,
                    std::uint64_t nfev, std::uint64_t njev) {
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.success, status > 0);
  EXPECT_EQ(r.message, message);
  EXPECT_EQ(r.nfev, nfev);
  EXPECT_EQ(r.njev, njev);
}

std::string message_of(const FitFailure& failure) {
  if (const auto* invalid = std::get_if<FitFailure::InvalidInput>(&failure.value)) {
    return invalid->message;
  }
  if (const auto* failed = std::get_if<FitFailure::EvaluationFailed>(&failure.value)) {
    return failed->message;
  }
  return "<other>";
}

// f = A x - b for A = ((1, 0), (0, 2), (1, 1)), b = (1, 2, 4): the normal
// equations (A^T A) x = A^T b, ((2, 1), (1, 5)) x = (5, 8), give
// x = (17/9, 11/9).
std::vector<double> linear_residuals(std::span<const double> x) {
  return {x[0] - 1.0, 2.0 * x[1] - 2.0, x[0] + x[1] - 4.0};
}

TEST(SolverValidation, ChecksInOrderWithoutEvaluating) {
  struct Case {
    std::vector<double> x0, lower, upper;
    SolverOptions options;
    const char* message;
  };
  const SolverOptions ok{};
  SolverOptions bad_scale = ok;
  bad_scale.f_scale = kNaN;
  bad_scale.max_evaluations = 0;
  SolverOptions zero_budget = ok;
  zero_budget.max_evaluations = 0;
  zero_budget.ftol = -1.0;
  SolverOptions bad_tolerance = ok;
  bad_tolerance.xtol = kInf;
  const Case cases[] = {
      {{}, {}, {}, ok, "initial values and bounds must have the same non-zero length"},
      {{1.0}, {0.0, 0.0}, {2.0}, ok, "initial values and bounds must have the same non-zero length"},
      {{1.0, kInf}, {0.0, 0.0}, {2.0, kInf}, ok, "invalid initial value or bounds at parameter 1"},
      {{1.0, 1.0}, {0.0, kNaN}, {2.0, 2.0}, ok, "invalid initial value or bounds at parameter 1"},
      {{3.0}, {0.0}, {2.0}, ok, "invalid initial value or bounds at parameter 0"},
      {{1.0, 2.0}, {0.0, 2.0}, {2.0, 2.0}, ok, "invalid initial value or bounds at parameter 1"},
      {{1.0}, {0.0}, {kNaN}, ok, "invalid initial value or bounds at parameter 0"},
      {{1.0}, {-kInf}, {kInf}, bad_scale, "f_scale must be positive and finite"},
      {{1.0}, {-kInf}, {kInf}, zero_budget, "max_evaluations must be positive"},
      {{1.0}, {-kInf}, {kInf}, bad_tolerance, "solver tolerances must be positive and finite"},
  };
  for (const Case& c : cases) {
    auto source = counting(linear_residuals);
    const auto result = solve_least_squares(source, c.x0, c.lower, c.upper, c.options, std::nullopt);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(message_of(result.error()), c.message);
    EXPECT_EQ(source.calls(), 0u);
  }
}

TEST(SolverTermination, BudgetOfOneComputesOnlyTheResultJacobian) {
  auto source = counting(linear_residuals);
  SolverOptions options;
  options.max_evaluations = 1;
  const std::vector<double> x0{0.0, 0.0};
  const auto r = solve_unbounded(source, x0, options);
  ASSERT_TRUE(r);
  expect_outcome(*r, 0, kBudgetMessage, 1u, 1u);
  // x0 and one central-difference Jacobian of two columns.
  EXPECT_EQ(source.calls(), 5u);
  EXPECT_EQ(r->x, x0);
}

TEST(SolverTermination, StartAtTheMinimumEndsByGtol) {
  auto source = counting([](std::span<const double> x) {
    return std::vector<double>{x[0] - 2.0, 3.0 * (x[0] - 2.0)};
  });
  const std::vector<double> x0{2.0};
  const auto r = solve_unbounded(source, x0);
  ASSERT_TRUE(r);
  expect_outcome(*r, 1, kGtolMessage, 1u, 2u);
  EXPECT_EQ(source.calls(), 1u + 2u * 2u);
}

// f1 = c (x - a), f2 = c (x - b) with b the double after a: the minimum lies
// half an ulp above a = x0, so every damped step rounds back to x0 and costs
// no evaluation, while the gradient c^2 * ulp stays far above gtol.
TEST(SolverTermination, StepsThatRoundToZeroEndByXtol) {
  const double a = 1.0;
  const double b = std::nextafter(1.0, 2.0);
  const double c = 1e5;
  auto source = counting([=](std::span<const double> x) {
    return std::vector<double>{c * (x[0] - a), c * (x[0] - b)};
  });
  const std::vector<double> x0{a};
  const auto r = solve_unbounded(source, x0);
  ASSERT_TRUE(r);
  EXPECT_GT(r->optimality, 1e-8);
  expect_outcome(*r, 3, kXtolMessage, 1u, 2u);
  EXPECT_EQ(r->x[0], a);
}

// A Jacobian whose differences overflow (f jumps from -1.5e308 to 1.7e308
// across the step) has infinite entries, so the scaled normal matrix holds
// NaN. Every damped solve must then fail as SingularSystem: a NaN pivot that
// slipped through would give a NaN step and a residual evaluation at NaN.
TEST(SolverTermination, NonFiniteNormalEquationsAreSingularEveryAttempt) {
  auto source = counting([](std::span<const double> x) {
    return std::vector<double>{1e307 + 1.6e308 * std::tanh((x[0] - 1.0) / 1e-12)};
  });
  const std::vector<double> x0{1.0};
  const auto r = solve_unbounded(source, x0);
  ASSERT_TRUE(r);
  expect_outcome(*r, 0, kNoStepMessage, 1u, 1u);
  for (const auto& point : source.points) EXPECT_TRUE(std::isfinite(point[0]));
}

TEST(SolverTermination, LinearProblemReachesTheClosedFormMinimum) {
  auto source = counting(linear_residuals);
  const std::vector<double> x0{0.0, 0.0};
  const auto r = solve_unbounded(source, x0);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  EXPECT_NEAR(r->x[0], 17.0 / 9.0, 1e-9);
  EXPECT_NEAR(r->x[1], 11.0 / 9.0, 1e-9);
  // Residuals at the minimum: (8/9, 4/9, -8/9); cost = 0.5 * 144/81.
  EXPECT_NEAR(r->cost, 72.0 / 81.0, 1e-12);
  EXPECT_EQ(r->status, 2);
  EXPECT_EQ(r->message, kFtolMessage);
  EXPECT_EQ(r->residual_count, 3u);
  // The finite-difference evaluations are not in nfev: each Jacobian costs
  // two per column, every other evaluation is x0 or a trial point.
  EXPECT_EQ(source.calls(), r->nfev + 4u * r->njev);
}

// f = x - 1000 from 999: a zero-residual problem whose cost falls by a
// factor of about 10^5 at every accepted step, far more than ftol relative
// to the cost. The step test ends it near the root: the third step moves x
// by about 3e-7 <= 1e-8 * (1e-8 + 1000).
TEST(SolverTermination, ZeroResidualProblemEndsByTheStepTestNearItsRoot) {
  auto source = counting([](std::span<const double> x) { return std::vector<double>{x[0] - 1000.0}; });
  const std::vector<double> x0{999.0};
  const auto r = solve_unbounded(source, x0);
  ASSERT_TRUE(r);
  expect_outcome(*r, 3, kXtolMessage, 4u, 4u);
  EXPECT_NEAR(r->x[0], 1000.0, 1e-9);
}

// Both thresholds at costs above and below 1: from 1 up, the classic forms
// (gtol itself, ftol times the cost); below 1 both shrink with the cost,
// so that residuals multiplied by a constant make the same decisions. The
// costs are powers of two and the tolerance 2^-27, so that every threshold
// is exact.
TEST(SolverTermination, ConvergenceThresholdsScaleWithTheCostBelowOne) {
  constexpr double tol = 0x1p-27;
  for (double cost : {0x1p20, 2.0, 1.0, 0.5, 0x1p-70}) {
    const double gradient_threshold = cost > 1.0 ? tol : tol * cost;
    EXPECT_TRUE(gradient_converged(gradient_threshold, cost, tol)) << cost;
    EXPECT_FALSE(gradient_converged(std::nextafter(gradient_threshold, 1.0), cost, tol)) << cost;
    EXPECT_TRUE(cost_change_converged(cost, cost - tol * cost, tol)) << cost;
    EXPECT_FALSE(cost_change_converged(cost, cost - 2.0 * tol * cost, tol)) << cost;
  }
  // At a cost of exactly 0, and where gtol*cost underflows to 0, only an
  // exactly zero gradient converges; a start at an exact zero-residual
  // minimum therefore still ends by gtol (StartAtTheMinimumEndsByGtol).
  for (double cost : {0.0, 0x1p-1074}) {
    EXPECT_TRUE(gradient_converged(0.0, cost, tol)) << cost;
    EXPECT_FALSE(gradient_converged(0x1p-1074, cost, tol)) << cost;
  }
  EXPECT_TRUE(cost_change_converged(0x1p-1074, 0x1p-1074, tol));
  EXPECT_FALSE(cost_change_converged(0x1p-1074, 0.0, tol));
}

// Rosenbrock: f = (10 (x1 - x0^2), 1 - x0) from (-1.2, 1), minimum (1, 1) at
// cost 0; the steps shrink together with the cost, so both tests meet.
TEST(SolverTermination, RosenbrockConverges) {
  auto source = counting([](std::span<const double> x) {
    return std::vector<double>{10.0 * (x[1] - x[0] * x[0]), 1.0 - x[0]};
  });
  const std::vector<double> x0{-1.2, 1.0};
  const auto r = solve_unbounded(source, x0);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  EXPECT_GE(r->status, 1);
  EXPECT_NEAR(r->x[0], 1.0, 1e-5);
  EXPECT_NEAR(r->x[1], 1.0, 1e-5);
  EXPECT_EQ(source.calls(), r->nfev + 4u * r->njev);
}

// When the budget runs out at the top of an iteration that followed an
// accepted step, no Jacobian is measured at the final point: jac and the
// optimality are those of the point before the step (status 0 says the
// solve did not converge).
TEST(SolverTermination, BudgetAfterAnAcceptedStepKeepsThePreviousJacobian) {
  // f = exp(x) - 2 from 0: the first damped Gauss-Newton step (to about
  // 0.999) is accepted, then the budget of 2 is spent.
  auto source = counting([](std::span<const double> x) {
    return std::vector<double>{std::exp(x[0]) - 2.0};
  });
  SolverOptions options;
  options.max_evaluations = 2;
  const auto r = solve_unbounded(source, {0.0}, options);
  ASSERT_TRUE(r);
  expect_outcome(*r, 0, kBudgetMessage, 2u, 1u);
  EXPECT_NEAR(r->x[0], 1.0 / 1.001, 1e-12);
  // d f/dx = exp(0) = 1 and |J^T f| = 1 at x0, not exp(0.999) at x.
  EXPECT_NEAR(r->jac.entry(0, 0), 1.0, 1e-7);
  EXPECT_NEAR(r->optimality, 1.0, 1e-7);
  EXPECT_EQ(r->fun[0], std::exp(r->x[0]) - 2.0);
}

TEST(SolverFailures, SourceFailuresAndInvalidVectorsEndTheSolve) {
  // A trial point with a wrong length; a NaN at x0; a perturbed point with m+1.
  auto wrong_length = counting([](std::span<const double> x) {
    return x[0] == 0.0 ? std::vector<double>{x[0] - 1.0, x[0]} : std::vector<double>{x[0] - 1.0};
  });
  const std::vector<double> x0{0.0};
  auto r = solve_unbounded(wrong_length, x0);
  ASSERT_FALSE(r);
  EXPECT_EQ(message_of(r.error()), kInvalidResidualVector);

  auto nan_start = counting([](std::span<const double>) { return std::vector<double>{kNaN}; });
  r = solve_unbounded(nan_start, x0);
  ASSERT_FALSE(r);
  EXPECT_EQ(message_of(r.error()), kInvalidResidualVector);
  EXPECT_EQ(nan_start.calls(), 1u);

  auto failing = testing::CountingSource{
      [](std::span<const double> x, std::vector<double>& out) -> FitResult<void> {
        if (x[0] != 0.0) return std::unexpected(FitFailure::evaluation_failed("boom"));
        out = {1.0};
        return {};
      },
      {}};
  r = solve_unbounded(failing, x0);
  ASSERT_FALSE(r);
  EXPECT_EQ(message_of(r.error()), "boom");
  EXPECT_EQ(failing.calls(), 2u);  // x0, then the plus point of the first column
}

TEST(SolverBounds, TrialPointsAreClippedIntoTheBox) {
  // Minimum at x = 5, outside [0, 2]: the solve ends on the upper bound,
  // where the only component is blocked and the projected gradient is 0.
  auto source = counting([](std::span<const double> x) { return std::vector<double>{x[0] - 5.0}; });
  const std::vector<double> x0{1.0}, lo{0.0}, hi{2.0};
  const auto r = solve_least_squares(source, x0, lo, hi, SolverOptions{}, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->x[0], 2.0);
  EXPECT_TRUE(r->success);
  for (const auto& point : source.points) {
    EXPECT_GE(point[0], 0.0);
    EXPECT_LE(point[0], 2.0);
  }
}

// Residuals of a latent-coordinate fit: point p is observed at (v_p, y_p) and
// modelled as y = a + b*exp(-v); the latent coordinate u_p is the true v_p.
// G = 2, P = 6, L = 1; parameters (a, b, u_0..u_5); residuals (model - y)/0.1
// then (u - v)/0.05.
struct LatentProblem {
  std::vector<double> v{0.1, 0.5, 0.9, 1.4, 2.0, 2.7};
  std::vector<double> y{3.05, 2.18, 1.63, 1.21, 0.86, 0.71};
  std::vector<double> operator()(std::span<const double> x) const {
    const std::size_t P = v.size();
    std::vector<double> f(2 * P);
    for (std::size_t p = 0; p < P; ++p) {
      f[p] = (x[0] + x[1] * std::exp(-x[2 + p]) - y[p]) / 0.1;
      f[P + p] = (x[2 + p] - v[p]) / 0.05;
    }
    return f;
  }
  std::vector<double> start() const {
    std::vector<double> x{0.5, 2.0};
    x.insert(x.end(), v.begin(), v.end());
    return x;
  }
};

TEST(SolverStructured, MatchesTheDenseSolveOnTheSameProblem) {
  const LatentProblem problem;
  const std::vector<double> x0 = problem.start();
  const std::vector<double> lo(x0.size(), -kInf), hi(x0.size(), kInf);
  const StructuredLayout layout{2, 6, 1};
  for (LossFunction loss : {LossFunction::Linear, LossFunction::SoftL1, LossFunction::Cauchy}) {
    SolverOptions options;
    options.loss = loss;
    auto dense_source = counting(problem);
    auto structured_source = counting(problem);
    const auto dense = solve_least_squares(dense_source, x0, lo, hi, options, std::nullopt);
    const auto structured = solve_least_squares(structured_source, x0, lo, hi, options, layout);
    ASSERT_TRUE(dense && structured);
    EXPECT_EQ(dense->status, structured->status);
    EXPECT_EQ(dense->nfev, structured->nfev);
    EXPECT_EQ(dense->njev, structured->njev);
    for (std::size_t k = 0; k < x0.size(); ++k) EXPECT_NEAR(dense->x[k], structured->x[k], 1e-8);
    EXPECT_NEAR(dense->cost, structured->cost, 1e-12 * dense->cost);
    // Only m*(G + L) entries are stored; the expanded form matches the dense
    // Jacobian, zeros included.
    EXPECT_EQ(structured->jac.global.size() + structured->jac.latent.size(), 12u * 3u);
    std::vector<double> expanded(12 * 8);
    structured->jac.write_dense(expanded);
    for (std::size_t i = 0; i < 12; ++i) {
      for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_NEAR(expanded[i * 8 + k], dense->jac.entry(i, k), 1e-6 * (1.0 + std::fabs(expanded[i * 8 + k])));
      }
    }
    // A structured Jacobian costs 2 per global and 2 per latent group.
    EXPECT_EQ(structured_source.calls(), structured->nfev + 6u * structured->njev);
    EXPECT_EQ(dense_source.calls(), dense->nfev + 16u * dense->njev);
  }
}

TEST(SolverStructured, LayoutMismatches) {
  const LatentProblem problem;
  const std::vector<double> x0 = problem.start();
  const std::vector<double> lo(x0.size(), -kInf), hi(x0.size(), kInf);
  auto source = counting(problem);
  // m = 12 but (L+1)*P = 10: refused after the first evaluation.
  const auto r = solve_least_squares(source, x0, lo, hi, SolverOptions{},
                                     StructuredLayout{3, 5, 1});
  ASSERT_FALSE(r);
  EXPECT_EQ(message_of(r.error()), "structured layout does not match the residual vector");
  EXPECT_EQ(source.calls(), 1u);
  // n = 8 but G + L*P = 9: a fault of the caller, reported before any
  // evaluation rather than read past the parameter vector.
  auto never = counting(problem);
  try {
    (void)solve_least_squares(never, x0, lo, hi, SolverOptions{}, StructuredLayout{3, 6, 1});
    ADD_FAILURE() << "no fault raised";
  } catch (const std::logic_error& fault) {
    EXPECT_NE(std::string(fault.what()).find("G + L*P"), std::string::npos);
  }
  EXPECT_EQ(never.calls(), 0u);
}

// With parameters of order 1e6 a step measured relative to max(|x|, 1) and
// compared with xtol*(xtol + |x|) passes after any step below 1 % of x. Here
// f = ((x - a)/1e3)^2, whose Gauss-Newton steps halve the distance to a: the
// first one (500) is 5e-4 relative, yet the solve is far from done.
TEST(SolverMends, StepToleranceIsIndependentOfTheUnitsOfX) {
  const double a = 1.001e6;
  auto source = counting([=](std::span<const double> x) {
    const double d = (x[0] - a) / 1e3;
    return std::vector<double>{d * d};
  });
  const std::vector<double> x0{1e6};
  const auto r = solve_unbounded(source, x0);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  EXPECT_GT(r->nfev, 5u);
  EXPECT_LT(std::fabs(r->x[0] - a), 20.0);
}

// The linear cost does not depend on f_scale; through z = f^2/C^2 it would
// overflow (C = 1e-200) or underflow (C = 1e200) and every trial be rejected.
// It never forms C^2, so every positive finite f_scale, also those that the
// robust losses refuse, gives the fit of f_scale = 1 bit for bit.
TEST(SolverMends, LinearCostIgnoresExtremeFScale) {
  const std::vector<double> x0{0.0, 0.0}, lo{-kInf, -kInf}, hi{kInf, kInf};
  auto reference_source = counting(linear_residuals);
  const auto reference =
      solve_least_squares(reference_source, x0, lo, hi, SolverOptions{}, std::nullopt);
  ASSERT_TRUE(reference);
  for (double f_scale : {1e-200, 1e200, 5e-324, 1e-160, std::nextafter(0x1p-511, 0.0), 0x1p512,
                         1e300, 1.7976931348623157e308}) {
    SolverOptions options;
    options.f_scale = f_scale;
    auto source = counting(linear_residuals);
    const auto r = solve_least_squares(source, x0, lo, hi, options, std::nullopt);
    ASSERT_TRUE(r) << f_scale;
    EXPECT_EQ(r->x, reference->x);
    EXPECT_EQ(r->cost, reference->cost);
    EXPECT_EQ(r->nfev, reference->nfev);
    EXPECT_EQ(r->status, reference->status);
    EXPECT_EQ(source.calls(), reference_source.calls());
  }
}

// Two strongly coupled parameters, the first bounded above by 0 while the
// unconstrained minimum has it at +1: f = (x0 + x1 - 1, x0 + 1.01 x1 - 1.02,
// 0.1 (x0 - 1)). The constrained minimum (x0 = 0) is the least-squares
// solution of the last two... of x1 alone: minimise (x1 - 1)^2 +
// (1.01 x1 - 1.02)^2, x1 = (1 + 1.01*1.02)/(1 + 1.01^2).
TEST(SolverMends, ComponentsOnABoundGetNoStepAndTheOthersAreSolved) {
  auto source = counting([](std::span<const double> x) {
    return std::vector<double>{x[0] + x[1] - 1.0, x[0] + 1.01 * x[1] - 1.02, 0.1 * (x[0] - 1.0)};
  });
  const std::vector<double> x0{-0.5, 0.0}, lo{-kInf, -kInf}, hi{0.0, kInf};
  const auto r = solve_least_squares(source, x0, lo, hi, SolverOptions{}, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  const double x1 = (1.0 + 1.01 * 1.02) / (1.0 + 1.01 * 1.01);
  EXPECT_EQ(r->x[0], 0.0);
  EXPECT_NEAR(r->x[1], x1, 1e-7);
  EXPECT_LT(r->optimality, 1e-6);
}

// At x = 0, f = (2e300, -2e300) and J = (1e300, 1e300): the cost is
// infinite and the gradient 2e600 - 2e600 is inf - inf = NaN, which the
// projected gradient norm skips (reading 0). No step solves equations with
// a NaN gradient, so the solve ends without success and never evaluates at
// a non-finite point.
TEST(SolverMends, OverflowingGradientIsNotConvergence) {
  auto source = counting([](std::span<const double> x) {
    return std::vector<double>{1e300 * (x[0] + 2.0), 1e300 * (x[0] - 2.0)};
  });
  const std::vector<double> x0{0.0}, lo{-1.0}, hi{1.0};
  const auto r = solve_least_squares(source, x0, lo, hi, SolverOptions{}, std::nullopt);
  ASSERT_TRUE(r);
  expect_outcome(*r, 0, kNoStepMessage, 1u, 1u);
  EXPECT_EQ(r->cost, kInf);
  for (const auto& point : source.points) EXPECT_TRUE(std::isfinite(point[0]));
}

// f = 1e156 - 1e4 x from x = 1e150: the cost 5e311 overflows, the gradient
// 1e160 does not, and the first damped step brings f to about 1e153 with a
// finite cost 5e305. |inf - cost| <= ftol * inf would read as the
// cost-change test passed there; the solve must go on to the root 1e152.
TEST(SolverMends, StepFromAnInfiniteCostIsNotConvergence) {
  auto source = counting([](std::span<const double> x) {
    return std::vector<double>{1e156 - 1e4 * x[0]};
  });
  const std::vector<double> x0{1e150}, lo{-kInf}, hi{kInf};
  const auto r = solve_least_squares(source, x0, lo, hi, SolverOptions{}, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  EXPECT_GT(r->nfev, 2u);
  EXPECT_NEAR(r->x[0], 1e152, 1e140);
}

// Squares of 1e200 overflow and of 1e-200 underflow to 0, while the norms
// are representable. Reference roots from Python's decimal module at 60
// digits, of the doubles nearest 1e200, 1e-200, 3e200, 4e200 (rounded once).
// sqrt(2) of a power-of-two-scaled value is off the correctly rounded root
// by at most one ulp.
TEST(SolverNorms, ExtremeComponentsGiveTheRepresentableNorm) {
  struct Case {
    std::vector<double> x;
    double norm;
  };
  const std::vector<Case> cases{
      {{1e200, 1e200}, 0x1.d8f9811335b57p+664},
      {{-1e200, 1e200}, 0x1.d8f9811335b57p+664},
      {{1e-200, 1e-200}, 0x1.151f68876f410p-664},
      {{3e200, 0.0, 4e200}, 0x1.a20df0dcd3af1p+666},
      {{1e300, 1e-300}, 1e300},
      {{5e-324}, 5e-324},
      {{0x1p-1074, 0x1p-1074, 0x1p-1074, 0x1p-1074}, 0x1p-1073},
      {{0.0, -0.0}, 0.0},
  };
  for (const Case& c : cases) {
    const double norm = euclidean_norm(c.x);
    EXPECT_GE(norm, std::nextafter(c.norm, 0.0)) << c.x[0];
    EXPECT_LE(norm, std::nextafter(c.norm, kInf)) << c.x[0];
    const std::vector<double> zero(c.x.size(), 0.0);
    EXPECT_EQ(step_norm(c.x, zero), norm);
  }
  // A difference that overflows, and an infinite component, stay infinite.
  EXPECT_EQ(step_norm(std::vector<double>{1e308}, std::vector<double>{-1e308}), kInf);
  EXPECT_EQ(euclidean_norm(std::vector<double>{1e200, kInf}), kInf);
  EXPECT_TRUE(std::isnan(euclidean_norm(std::vector<double>{1e200, kNaN})));
  // A regular sum is the plain root, bit for bit.
  EXPECT_EQ(euclidean_norm(std::vector<double>{0.1, 0.2, 0.3}),
            std::sqrt(0.1 * 0.1 + 0.2 * 0.2 + 0.3 * 0.3));
}

// f = 1e156 - x from x = 1e150: ||x|| of about 1e156 once overflowed to
// inf, so that step <= xtol * (xtol + inf) passed after the first accepted
// step, an xtol success at cost 1.35e306 far from the root x = 1e156.
TEST(SolverMends, LargeParametersDoNotPassTheStepTestByOverflow) {
  auto source = counting([](std::span<const double> x) {
    return std::vector<double>{1e156 - x[0]};
  });
  const auto r = solve_unbounded(source, {1e150});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  EXPECT_NEAR(r->x[0], 1e156, 1e144);
  // The residual at the root is of the rounding of x (an ulp of 1e156 is
  // about 1.5e140): |f| below 1e142 is a cost below 5e283.
  EXPECT_LT(r->cost, 5e283);
}

// f = (x - 0.5, 2 (x - 0.5)) from x = 0.1 in [-1, 1]: the problem on which
// the f_scale range of the robust losses is tested.
struct OffsetSolve {
  FitResult<LeastSquaresSolution> result;
  std::uint64_t calls;  // evaluations of the residuals, Jacobians included
};

OffsetSolve solve_offset(LossFunction loss, double f_scale,
                         std::optional<std::uint64_t> budget = std::nullopt) {
  auto source = counting([](std::span<const double> x) {
    return std::vector<double>{x[0] - 0.5, 2.0 * (x[0] - 0.5)};
  });
  const SolverOptions options{budget, f_scale, 1e-8, 1e-8, 1e-8, loss};
  const std::vector<double> x0{0.1}, lo{-1.0}, hi{1.0};
  auto result = solve_least_squares(source, x0, lo, hi, options, std::nullopt);
  return {std::move(result), source.calls()};
}

// A robust cost is (C^2/2) * sum rho(f^2/C^2): where C^2 is 0, subnormal or
// inf one factor is lost and the cost reads NaN (0 * inf, inf * 0) or
// inf. Such a margin is refused before anything is evaluated, after the
// test that f_scale is positive and finite and before the budget's test;
// 2^-511 and the largest double below 2^512 have a normal C^2.
TEST(SolverValidation, RobustLossesRefuseAnFScaleWhoseSquareIsNotNormal) {
  const std::string range = "f_scale must be between 2^-511 and 2^512 for a robust loss";
  struct Case {
    double f_scale;
    std::optional<std::uint64_t> budget;
    std::string message;
  };
  const Case refusals[] = {
      {5e-324, std::nullopt, range},
      {1e-160, std::nullopt, range},
      {std::nextafter(0x1p-511, 0.0), std::nullopt, range},
      {0x1p512, std::nullopt, range},
      {1e300, std::nullopt, range},
      {5e-324, 0, range},
      {kNaN, std::nullopt, "f_scale must be positive and finite"},
      {0x1p-511, 0, "max_evaluations must be positive"},
  };
  for (LossFunction loss : {LossFunction::SoftL1, LossFunction::Huber, LossFunction::Cauchy,
                            LossFunction::Arctan}) {
    for (const Case& c : refusals) {
      const OffsetSolve refused = solve_offset(loss, c.f_scale, c.budget);
      ASSERT_FALSE(refused.result) << int(loss) << " " << c.f_scale;
      EXPECT_EQ(message_of(refused.result.error()), c.message) << int(loss) << " " << c.f_scale;
      EXPECT_EQ(refused.calls, 0u);
    }
    // At 2^-511 every residual is far beyond the margin: the cost and its
    // gradient are of the order of the margin, a scale that tells nothing
    // about convergence. soft_l1, huber and cauchy still lower the cost and
    // reach the root; arctan is flat to double precision out there (C^2*pi/4
    // per residual), rejects every attempt and ends by the step test at x0.
    const OffsetSolve smallest = solve_offset(loss, 0x1p-511);
    ASSERT_TRUE(smallest.result) << int(loss);
    EXPECT_EQ(smallest.result->status, 3) << int(loss);
    EXPECT_EQ(smallest.result->message, kXtolMessage) << int(loss);
    if (loss == LossFunction::Arctan) {
      EXPECT_EQ(smallest.result->x[0], 0.1);
    } else {
      EXPECT_NEAR(smallest.result->x[0], 0.5, 1e-8) << int(loss);
    }
    EXPECT_TRUE(std::isfinite(smallest.result->cost) && smallest.result->cost >= 0.0)
        << smallest.result->cost;
    // Just below 2^512 every residual is far inside the margin: the fit is
    // the linear one, to the root 0.5.
    const OffsetSolve largest = solve_offset(loss, std::nextafter(0x1p512, 0.0));
    ASSERT_TRUE(largest.result) << int(loss);
    EXPECT_TRUE(largest.result->success);
    EXPECT_NEAR(largest.result->x[0], 0.5, 1e-8);
    EXPECT_TRUE(std::isfinite(largest.result->cost) && largest.result->cost >= 0.0)
        << largest.result->cost;
  }
}

// Residuals small against the margin see soft_l1 as the linear loss: its
// rho(z) = z - z^2/4 + ... is formed without cancellation and its weights
// 1/sqrt(1 + z) are 1, so the solve takes the linear fit's steps. (Formed
// as 2*(sqrt(1 + z) - 1), the cost was exactly 0 at every point from
// C = 1e8 on, and the solve reported success at x0.)
TEST(SolverLosses, SoftL1AtALargeMarginIsTheLinearFit) {
  const OffsetSolve linear = solve_offset(LossFunction::Linear, 1.0);
  ASSERT_TRUE(linear.result);
  EXPECT_NEAR(linear.result->x[0], 0.5, 1e-9);
  for (double f_scale : {1.0, 1e3, 1e6, 1e7, 1e8, 1e100}) {
    const OffsetSolve soft = solve_offset(LossFunction::SoftL1, f_scale);
    ASSERT_TRUE(soft.result) << f_scale;
    EXPECT_EQ(soft.result->x, linear.result->x) << f_scale;
    EXPECT_DOUBLE_EQ(soft.result->cost, linear.result->cost) << f_scale;
    expect_outcome(*soft.result, linear.result->status, linear.result->message,
                   linear.result->nfev, linear.result->njev);
  }
}

}  // namespace
}  // namespace quandorix::fit
