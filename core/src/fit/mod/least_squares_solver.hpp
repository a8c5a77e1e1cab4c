// Bounded robust nonlinear least squares: minimises the robust cost of a
// residual vector f(x) over the box lower <= x <= upper by a damped
// Gauss-Newton (Levenberg-Marquardt) iteration on finite-difference
// Jacobians, with the loss applied as iteratively reweighted normal
// equations, Marquardt damping of the diagonal, and bounds kept by clipping
// each trial point into the box. Statuses and messages follow SciPy's
// least-squares results. The cost-change (ftol) and gradient (gtol) tests
// scale with the cost below a cost of 1 (cost_change_converged,
// gradient_converged), so that a fit whose residuals are given in other
// units stops at the same point. Written once over the ResidualSource concept; an
// optional structured layout changes only how the Jacobian and the normal
// equations are stored and solved.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fit/mod/block_arrow_jacobian.hpp"
#include "fit/mod/finite_difference_jacobian.hpp"
#include "fit/mod/fit_failure.hpp"
#include "fit/mod/loss.hpp"
#include "fit/mod/normal_equations.hpp"
#include "fit/mod/residual_source.hpp"
#include "fit/mod/structured_layout.hpp"

namespace quandorix::fit {

struct SolverOptions {
  // Budget of residual evaluations counted in nfev; absent: 100 * n.
  std::optional<std::uint64_t> max_evaluations;
  // Soft margin C of the loss: z = f^2 / C^2.
  double f_scale = 1.0;
  // Accept-time test |cost_old - cost_new| <= ftol * cost_old: relative at
  // every cost, so that where a fit stops does not depend on the units of
  // its residuals.
  double ftol = 1e-8;
  // ||g||_inf over the components not blocked by a bound <= gtol * min(cost, 1),
  // cost that of the current x: the plain gtol from a cost of 1 up; below
  // it the threshold shrinks with the cost, as the gradient J^T W f does
  // when the residuals are scaled.
  double gtol = 1e-8;
  // Accept-time test ||x_new - x_old||_2 <= xtol * (xtol + ||x_new||_2).
  double xtol = 1e-8;
  LossFunction loss = LossFunction::Linear;
};

struct LeastSquaresSolution {
  std::vector<double> x;    // final parameters, n
  std::vector<double> fun;  // residuals at x, m
  // The final Jacobian with its rows scaled for the loss, compressed; its
  // dense m x n form is made only on request (BlockArrowJacobian::write_dense).
  BlockArrowJacobian jac;
  std::string message;
  std::uint64_t residual_count = 0;  // m
  double cost = 0.0;                 // robust cost at x
  // Projected-gradient norm of J^T W f of the Jacobian jac was made from
  // (before its rows were scaled for the loss).
  double optimality = 0.0;
  std::uint64_t nfev = 0;  // evaluations outside the Jacobians: x0 and the trial points
  std::uint64_t njev = 0;  // Jacobians computed, the final recomputation included
  std::int32_t status = 0;  // 0 to 4
  bool success = false;     // status 1 to 4
};

inline constexpr std::string_view kBudgetMessage =
    "The maximum number of function evaluations is exceeded.";
inline constexpr std::string_view kNoStepMessage =
    "No acceptable optimization step could be computed.";
inline constexpr std::string_view kGtolMessage = "`gtol` termination condition is satisfied.";
inline constexpr std::string_view kFtolMessage = "`ftol` termination condition is satisfied.";
inline constexpr std::string_view kXtolMessage = "`xtol` termination condition is satisfied.";
inline constexpr std::string_view kBothTolMessage =
    "Both `ftol` and `xtol` termination conditions are satisfied.";

// The input checks of a solve, in order: lengths; per index x0 finite, lower
// not NaN, x0 <= upper, lower <= x0, upper not NaN, lower < upper; f_scale
// positive and finite; for a loss other than linear, 2^-511 <= f_scale <
// 2^512 (so that f_scale^2 is a normal double); a zero budget; ftol, gtol,
// xtol. The first failure is InvalidInput.
[[nodiscard]] FitResult<void> validate_solver_inputs(std::span<const double> x0,
                                                     std::span<const double> lower,
                                                     std::span<const double> upper,
                                                     const SolverOptions& options);

// ||a - b||_2, summed in index order. Absolute, not relative to x: a step
// measure scaled by max(|x_i|, 1) and compared with xtol*(xtol + ||x||)
// would count the size of x twice, so that parameters of order 1e6 pass the
// step test after any step below 1 % of their size.
// Like euclidean_norm, the sum is formed again over components scaled by a
// power of two when the plain sum of squares overflows or underflows.
double step_norm(std::span<const double> a, std::span<const double> b);

// ||x||_2, summed in index order; exact in range also for components whose
// squares overflow (|x_i| beyond about 1.3e154) or underflow.
double euclidean_norm(std::span<const double> x);

// The two convergence tests, written to be independent of the scale of the
// residuals wherever the cost is below 1: multiplying every residual by a
// constant a multiplies the cost, its changes and the gradient by a^2 (for
// the linear loss, or a robust loss whose margin scales with them), so
// thresholds proportional to the cost make the same decisions. From a cost
// of 1 up both are the classic forms: gtol on its own, and ftol relative
// to the cost. A cost of exactly 0 passes the gradient test only with a
// gradient of exactly 0.
inline bool cost_change_converged(double cost_old, double cost_new, double ftol) {
  return std::fabs(cost_old - cost_new) <= ftol * cost_old;
}

inline bool gradient_converged(double optimality, double cost, double gtol) {
  return optimality <= gtol * (cost < 1.0 ? cost : 1.0);
}

// A descent step -g would leave the box through this component's bound.
inline bool is_blocked(double g, double x, double lower, double upper) {
  return (g > 0.0 && x <= lower) || (g < 0.0 && x >= upper);
}

// The largest |g_i| over the components that are not blocked; 0 when all
// are. NaN components are ignored.
double projected_gradient_norm(std::span<const double> g, std::span<const double> x,
                               std::span<const double> lower, std::span<const double> upper);

// A layout whose G + L*P is not n is a fault of the caller (the entry points
// check it before solving); reading the compressed Jacobian with it would run
// outside the parameter vector. Throws std::logic_error.
void require_layout_matches_parameters(const StructuredLayout& layout, std::size_t n);

namespace detail {

inline constexpr int kAttemptsPerIteration = 24;
inline constexpr double kInitialDamping = 0.001;
inline constexpr double kDampingFloor = 1e-15;
inline constexpr double kDampingCeiling = 1e30;

// Everything a solve writes, made once when m is known: no evaluation and no
// attempt allocates (a source that fills its buffer in place allocates
// nothing either).
struct SolveBuffers {
  BlockArrowJacobian jacobian;
  std::vector<double> weights;
  NormalEquations equations;
  StepWorkspace step;
  FiniteDifferenceWorkspace differences;
  std::vector<double> dx;
  std::vector<double> trial_x;
  std::vector<double> trial_f;
  std::vector<unsigned char> blocked;

  SolveBuffers(std::span<const double> x, std::size_t m,
               const std::optional<StructuredLayout>& layout)
      : jacobian(BlockArrowJacobian::zeros(m, x.size(), layout)),
        weights(m),
        equations(NormalEquations::sized_for(jacobian)),
        step(StepWorkspace::sized_for(equations)),
        differences(FiniteDifferenceWorkspace::sized_for(x, m, jacobian.points)),
        dx(x.size()),
        trial_x(x.begin(), x.end()),
        blocked(x.size()) {
    trial_f.reserve(m);
  }
};

}  // namespace detail

template <ResidualSource Source>
[[nodiscard]] FitResult<LeastSquaresSolution> solve_least_squares(
    Source& source, std::span<const double> x0, std::span<const double> lower,
    std::span<const double> upper, const SolverOptions& options,
    const std::optional<StructuredLayout>& layout) {
  using detail::kAttemptsPerIteration;
  if (auto valid = validate_solver_inputs(x0, lower, upper, options); !valid) {
    return std::unexpected(valid.error());
  }
  const std::size_t n = x0.size();
  if (layout) require_layout_matches_parameters(*layout, n);
  std::uint64_t default_budget = 0;
  if (__builtin_mul_overflow(std::uint64_t{100}, std::uint64_t{n}, &default_budget)) {
    default_budget = std::numeric_limits<std::uint64_t>::max();
  }
  const std::uint64_t budget = options.max_evaluations.value_or(default_budget);
  const LossFunction loss = options.loss;
  const double f_scale = options.f_scale;

  LeastSquaresSolution s;
  s.x.assign(x0.begin(), x0.end());
  if (auto evaluated = source(std::span<const double>(s.x), s.fun); !evaluated) {
    return std::unexpected(evaluated.error());
  }
  s.nfev = 1;
  if (auto checked = check_residual_vector(s.fun, std::nullopt); !checked) {
    return std::unexpected(checked.error());
  }
  const std::size_t m = s.fun.size();
  if (layout && layout_residual_count(*layout) != std::optional<std::uint64_t>(m)) {
    return std::unexpected(
        FitFailure::invalid_input("structured layout does not match the residual vector"));
  }

  detail::SolveBuffers b(s.x, m, layout);
  s.cost = robust_cost(s.fun, loss, f_scale);
  double lambda = detail::kInitialDamping;
  s.message = kBudgetMessage;

  // J, the weights, the normal equations and the optimality at the current
  // point.
  auto linearise = [&]() -> FitResult<void> {
    if (auto j = finite_difference_jacobian(source, s.x, lower, upper, s.fun, b.differences,
                                            b.jacobian);
        !j) {
      return j;
    }
    loss_weights(s.fun, loss, f_scale, b.weights);
    weighted_normal_equations(b.jacobian, s.fun, b.weights, b.equations);
    s.optimality = projected_gradient_norm(b.equations.gradient, s.x, lower, upper);
    s.njev += 1;
    return {};
  };
  auto finish = [&](std::int32_t status, std::string_view message) {
    s.status = status;
    s.success = status > 0;
    s.message = message;
  };

  // A cost that overflowed or a gradient with a non-finite component
  // (inf - inf in J^T W f) carries no information about convergence: the
  // projected gradient norm skips NaN components and can read 0, and the
  // step tests compare against an infinite cost. Such a point never passes
  // the gtol, ftol or xtol tests; the iteration goes on from it, and as no
  // finite damped step solves a system with a non-finite gradient (every
  // attempt is singular), the solve ends without success (status 0) rather
  // than declaring convergence.
  auto point_is_finite = [&]() {
    if (!std::isfinite(s.cost)) return false;
    for (double g : b.equations.gradient) {
      if (!std::isfinite(g)) return false;
    }
    return true;
  };

  bool done = false;
  while (!done && s.nfev < budget) {
    if (auto linearised = linearise(); !linearised) return std::unexpected(linearised.error());
    const bool finite_point = point_is_finite();
    if (finite_point && gradient_converged(s.optimality, s.cost, options.gtol)) {
      finish(1, kGtolMessage);
      break;
    }
    for (std::size_t i = 0; i < n; ++i) {
      b.blocked[i] = is_blocked(b.equations.gradient[i], s.x[i], lower[i], upper[i]);
    }
    // Without a blocked component the equations stay exactly as built.
    block_components(b.equations, b.blocked);

    double smallest_step = std::numeric_limits<double>::infinity();
    bool zero_or_rejected = false;
    bool ended = false;
    for (int attempt = 0; attempt < kAttemptsPerIteration; ++attempt) {
      if (!levenberg_marquardt_step(b.equations, lambda, b.step, b.dx)) {
        lambda = lambda * 10.0;
        continue;
      }
      for (std::size_t i = 0; i < n; ++i) {
        const double t = s.x[i] + b.dx[i];
        b.trial_x[i] = t < lower[i] ? lower[i] : (t > upper[i] ? upper[i] : t);
      }
      const double step = step_norm(b.trial_x, s.x);
      if (step < smallest_step) smallest_step = step;
      if (step == 0.0) {
        zero_or_rejected = true;
        lambda = lambda * 10.0;
        continue;
      }
      if (s.nfev >= budget) {
        finish(0, kBudgetMessage);
        ended = true;
        done = true;
        break;
      }
      if (auto evaluated = source(std::span<const double>(b.trial_x), b.trial_f); !evaluated) {
        return std::unexpected(evaluated.error());
      }
      if (auto checked = check_residual_vector(b.trial_f, m); !checked) {
        return std::unexpected(checked.error());
      }
      s.nfev += 1;
      const double trial_cost = robust_cost(b.trial_f, loss, f_scale);
      if (s.cost > trial_cost) {
        lambda = lambda * 0.3 > detail::kDampingFloor ? lambda * 0.3 : detail::kDampingFloor;
        std::swap(s.x, b.trial_x);
        std::swap(s.fun, b.trial_f);
        const double cost_old = s.cost;
        s.cost = trial_cost;
        const double x_norm = euclidean_norm(s.x);
        const bool xtol_met = step <= options.xtol * (options.xtol + x_norm);
        const bool ftol_met =
            std::isfinite(cost_old) && cost_change_converged(cost_old, trial_cost, options.ftol);
        if (xtol_met && ftol_met) {
          finish(4, kBothTolMessage);
        } else if (xtol_met) {
          finish(3, kXtolMessage);
        } else if (ftol_met) {
          finish(2, kFtolMessage);
        }
        ended = true;
        done = xtol_met || ftol_met;
        break;
      }
      lambda = 10.0 * lambda < detail::kDampingCeiling ? 10.0 * lambda : detail::kDampingCeiling;
      zero_or_rejected = true;
    }
    if (ended) continue;
    // 24 attempts without an accepted step.
    done = true;
    if (s.nfev >= budget) {
      finish(0, kBudgetMessage);
    } else if (finite_point && zero_or_rejected &&
               options.xtol * (options.xtol + euclidean_norm(s.x)) >= smallest_step) {
      finish(3, kXtolMessage);
    } else {
      finish(0, kNoStepMessage);
    }
  }

  // After an accepted step the retained Jacobian belongs to the point before
  // it; a successful solve (or one that never computed a Jacobian) measures
  // it once more at the final point.
  if (s.success || s.njev == 0) {
    if (auto linearised = linearise(); !linearised) return std::unexpected(linearised.error());
  }
  scale_jacobian_for_loss(b.jacobian, s.fun, loss, f_scale);
  s.jac = std::move(b.jacobian);
  s.residual_count = m;
  return s;
}

}  // namespace quandorix::fit
