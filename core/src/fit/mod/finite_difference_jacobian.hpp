// Finite-difference Jacobians of a residual source, with steps that never
// leave the box [lower, upper].
//
// Parameter k gets the step h = max(|x_k|, 1) * 2^-26 on each side, shortened
// to the distance to a bound nearer than h: central differences inside,
// possibly asymmetric near a bound, one-sided on it. With a structured layout
// the globals get their own columns, while all P latent coordinates with the
// same latent index move together in one pair of evaluations: point p's
// residuals see only point p's coordinates, so the pair measures all P
// columns at once and a Jacobian costs 2 evaluations per latent index,
// whatever the number of points.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "fit/mod/block_arrow_jacobian.hpp"
#include "fit/mod/residual_source.hpp"

namespace quandorix::fit {

// 2^-26, about the square root of the double precision: the step that
// balances truncation against rounding error for a first difference.
inline constexpr double kFiniteDifferenceStep = 0x1p-26;

// The two perturbed values of one coordinate and the divisor of their
// difference.
struct BoundedStep {
  double plus;     // x_k + h+, or upper when the upper side was shortened
  double minus;    // x_k - h-, or lower when the lower side was shortened
  double divisor;  // h+ + h-, or plus - minus when a side was shortened
  bool has_plus;   // h+ > 0: x_k is not on the upper bound
  bool has_minus;  // h- > 0: x_k is not on the lower bound
};

// A side nearer to its bound than h is shortened to the bound: its point is
// the bound itself, not x_k -/+ (distance), because the distance can round
// so that the point lands outside the box (x_k = 1e-20 above a lower bound
// of 1e-300: x_k - (x_k - lower) is 0). The divisor is then the difference of
// the two coordinates actually evaluated. Away from the bounds both sides
// are h and the divisor is h + h.
inline BoundedStep bounded_step(double x, double lower, double upper) {
  const double h = (std::fabs(x) > 1.0 ? std::fabs(x) : 1.0) * kFiniteDifferenceStep;
  const double to_upper = upper - x;
  const double to_lower = x - lower;
  const bool upper_near = to_upper < h;
  const bool lower_near = to_lower < h;
  BoundedStep step{};
  step.plus = upper_near ? upper : x + h;
  step.minus = lower_near ? lower : x - h;
  step.has_plus = !(to_upper == 0.0);
  step.has_minus = !(to_lower == 0.0);
  step.divisor = (upper_near || lower_near) ? step.plus - step.minus : h + h;
  return step;
}

// Buffers of the Jacobians of one solve, made once.
struct FiniteDifferenceWorkspace {
  std::vector<double> plus_point;
  std::vector<double> minus_point;
  std::vector<double> f_plus;
  std::vector<double> f_minus;
  std::vector<double> spans;  // one divisor per point of a latent group

  static FiniteDifferenceWorkspace sized_for(std::span<const double> x, std::size_t m,
                                             std::size_t points) {
    FiniteDifferenceWorkspace ws;
    ws.plus_point.assign(x.begin(), x.end());
    ws.minus_point.assign(x.begin(), x.end());
    ws.f_plus.reserve(m);
    ws.f_minus.reserve(m);
    ws.spans.assign(points, 0.0);
    return ws;
  }
};

namespace detail {

template <ResidualSource Source>
[[nodiscard]] FitResult<void> evaluate_checked(Source& source, std::span<const double> x,
                                               std::vector<double>& out, std::size_t m) {
  if (auto evaluated = source(x, out); !evaluated) return evaluated;
  return check_residual_vector(out, m);
}

}  // namespace detail

// The Jacobian at x, whose residuals are f, into `jacobian` (already shaped
// for m rows and the problem's columns). Every perturbed point is x with one
// coordinate (or one latent group) changed. The first failure of the source
// or of a residual check is returned.
template <ResidualSource Source>
[[nodiscard]] FitResult<void> finite_difference_jacobian(Source& source, std::span<const double> x,
                                                         std::span<const double> lower,
                                                         std::span<const double> upper,
                                                         std::span<const double> f,
                                                         FiniteDifferenceWorkspace& ws,
                                                         BlockArrowJacobian& jacobian) {
  const std::size_t m = f.size();
  const std::size_t G = jacobian.globals;
  std::copy(x.begin(), x.end(), ws.plus_point.begin());
  std::copy(x.begin(), x.end(), ws.minus_point.begin());
  for (std::size_t k = 0; k < G; ++k) {
    const BoundedStep step = bounded_step(x[k], lower[k], upper[k]);
    // The residuals at x with coordinate k set to `value`, into `out`.
    auto side = [&](double value, std::vector<double>& out) {
      ws.plus_point[k] = value;
      auto evaluated = detail::evaluate_checked(source, ws.plus_point, out, m);
      ws.plus_point[k] = x[k];
      return evaluated;
    };
    // On a bound the missing side is x itself, whose residuals are f.
    std::span<const double> high = f;
    std::span<const double> low = f;
    if (step.has_plus) {
      if (auto evaluated = side(step.plus, ws.f_plus); !evaluated) return evaluated;
      high = ws.f_plus;
    }
    if (step.has_minus) {
      if (auto evaluated = side(step.minus, ws.f_minus); !evaluated) return evaluated;
      low = ws.f_minus;
    }
    for (std::size_t i = 0; i < m; ++i) jacobian.global[i * G + k] = (high[i] - low[i]) / step.divisor;
  }

  const std::size_t P = jacobian.points;
  const std::size_t L = jacobian.latents;
  for (std::size_t l = 0; l < L; ++l) {
    for (std::size_t p = 0; p < P; ++p) {
      const std::size_t k = G + l * P + p;
      const BoundedStep step = bounded_step(x[k], lower[k], upper[k]);
      ws.plus_point[k] = step.has_plus ? step.plus : x[k];
      ws.minus_point[k] = step.has_minus ? step.minus : x[k];
      ws.spans[p] = step.divisor;
    }
    auto plus = source(ws.plus_point, ws.f_plus);
    auto minus = plus ? source(ws.minus_point, ws.f_minus) : plus;
    for (std::size_t p = 0; p < P; ++p) {
      ws.plus_point[G + l * P + p] = x[G + l * P + p];
      ws.minus_point[G + l * P + p] = x[G + l * P + p];
    }
    if (!plus) return plus;
    if (!minus) return minus;
    if (auto checked = check_residual_vector(ws.f_plus, m); !checked) return checked;
    if (auto checked = check_residual_vector(ws.f_minus, m); !checked) return checked;
    for (std::size_t r = 0; r < m; ++r) {
      jacobian.latent[r * L + l] = (ws.f_plus[r] - ws.f_minus[r]) / ws.spans[r % P];
    }
  }
  return {};
}

}  // namespace quandorix::fit
