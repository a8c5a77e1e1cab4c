// Temperature from thermal pressure at a fixed volume. A thermal pressure need
// not be monotonic in temperature, so the search walks down and up from the
// start temperature at once, bisects every sign change of the first iteration
// that finds any, and keeps the root nearest the start on a logarithmic scale.
#pragma once

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "eos/eos_error.hpp"
#include "eos/root_bracket.hpp"

namespace quandorix::eos {

// |F(T0) - target| <= 1e-10 * max(|target|, |F(T0)|, 1) accepts T0 itself.
inline constexpr double kTemperatureStartAcceptance = 1e-10;
// The walkers' factors are reciprocal, so after k steps both lie the same
// distance from T0 in ln T (until one of them meets its bound).
inline constexpr double kTemperatureDownFactor = 0.8;
inline constexpr double kTemperatureUpFactor = 1.25;
// Bounds of the walkers: 1e-14 * T0 below, 1e8 * T0 above. Each bound is
// itself evaluated once before its walker stops.
inline constexpr double kTemperatureFloor = 1e-14;
inline constexpr double kTemperatureCap = 1e8;
// Iterations of the search. The walkers stop first: the up walker after 83
// iterations, the down walker after 145.
inline constexpr int kTemperatureIterationCap = 160;
// x_tol = max(T0, 1) * 2^-52; f_tol = max(|target|, 1) * 2^-49.
inline constexpr double kTemperatureWidthRelative = 0x1p-52;
inline constexpr double kTemperatureResidualRelative = 0x1p-49;

// The root with the smallest |ln(root / T0)|; on a tie the earlier root (the
// down walker's) stays. Nothing for an empty list.
[[nodiscard]] inline std::optional<double> nearest_root(std::vector<double> roots, double t0) {
  if (roots.empty()) return std::nullopt;
  double best = roots.front();
  double best_distance = std::fabs(std::log(best / t0));
  for (std::size_t i = 1; i < roots.size(); ++i) {
    const double distance = std::fabs(std::log(roots[i] / t0));
    if (distance < best_distance) {
      best = roots[i];
      best_distance = distance;
    }
  }
  return best;
}

// The temperature at which closure(T) equals target, searched from t0. Any
// failure of the closure ends the solve and is returned unchanged.
template <class F>
  requires ScalarClosure<F>
[[nodiscard]] EosResult<double> solve_temperature(F&& closure, double target, double t0) {
  if (!is_finite(target)) return std::unexpected(EosError::invalid_state("pressure", kMustBeFinite));
  if (!is_positive_finite(t0)) {
    return std::unexpected(EosError::invalid_state("temperature", kMustBePositiveAndFinite));
  }

  const EosResult<double> start = closure(t0);
  if (!start) return std::unexpected(start.error());
  const double f0 = *start;
  const double r0 = f0 - target;
  const double start_scale =
      detail::larger(detail::larger(std::fabs(target), std::fabs(f0)), 1.0);
  if (std::fabs(r0) <= kTemperatureStartAcceptance * start_scale) return t0;

  struct Walker {
    double t;
    double r;
    bool active;
  };

  // A bracket spans two consecutive temperatures of one walker; an iteration
  // adds at most one per walker, the down walker's first.
  std::vector<RootBracket> brackets;
  brackets.reserve(2);
  const double lowest = kTemperatureFloor * t0;
  const double highest = kTemperatureCap * t0;
  Walker down{t0, r0, true};
  Walker up{t0, r0, true};
  for (int iteration = 1;; ++iteration) {
    if (down.active) {
      const double scaled = kTemperatureDownFactor * down.t;
      const double t = scaled > lowest ? scaled : lowest;
      const EosResult<double> value = closure(t);
      if (!value) return std::unexpected(value.error());
      const double r = *value - target;
      if (down.r * r <= 0.0) brackets.push_back({t, r, down.t, down.r});
      down = {t, r, t > lowest};
    }
    if (up.active) {
      const double scaled = kTemperatureUpFactor * up.t;
      const double t = scaled < highest ? scaled : highest;
      const EosResult<double> value = closure(t);
      if (!value) return std::unexpected(value.error());
      const double r = *value - target;
      if (up.r * r <= 0.0) brackets.push_back({up.t, up.r, t, r});
      up = {t, r, t < highest};
    }
    if (!brackets.empty()) break;
    if ((!down.active && !up.active) || iteration == kTemperatureIterationCap) {
      return std::unexpected(EosError::outside_invertible_range());
    }
  }

  const double x_tol = detail::larger(t0, 1.0) * kTemperatureWidthRelative;
  const double f_tol = detail::larger(std::fabs(target), 1.0) * kTemperatureResidualRelative;
  std::vector<double> roots;
  roots.reserve(brackets.size());
  for (const RootBracket& bracket : brackets) {
    // A walker that lands exactly on the target has found the root. Bisection
    // classes a zero residual with the positive ones, so from such an end it
    // would drift towards the other end whenever that end is positive too,
    // and the final check would then reject a root already in hand.
    if (bracket.f_lo == 0.0) {
      roots.push_back(bracket.lo);
      continue;
    }
    if (bracket.f_hi == 0.0) {
      roots.push_back(bracket.hi);
      continue;
    }
    const EosResult<double> root = bisect_root(closure, target, bracket, x_tol, f_tol);
    if (!root) return root;
    roots.push_back(*root);
  }
  brackets = std::vector<RootBracket>();

  const std::optional<double> root = nearest_root(std::move(roots), t0);
  if (!root) return std::unexpected(EosError::convergence_failed());
  return verify_root(closure, target, *root);
}

}  // namespace quandorix::eos
