// Volume from pressure: inverts a pressure closure p(V) by a one-sided bracket
// search from the reference volume, bisection and a final check. Written once
// for every model that has a pressure; the closure is called directly.
#pragma once

#include <cmath>

#include "eos/eos_error.hpp"
#include "eos/root_bracket.hpp"

namespace quandorix::eos {

// |p(V0) - p*| <= 1e-10 * max(|p*|, |p(V0)|, 1) accepts V0 itself.
inline constexpr double kVolumeStartAcceptance = 1e-10;
// Compression trials: V_k = 0.8 * V_(k-1), evaluated while V_k > 1e-14 * V0.
inline constexpr double kVolumeCompressionFactor = 0.8;
inline constexpr double kVolumeFloor = 1e-14;
// Expansion trials: V_k = 1.05 * V_(k-1), evaluated while V_k < 1e4 * V0.
inline constexpr double kVolumeExpansionFactor = 1.05;
inline constexpr double kVolumeCeiling = 1e4;
// Trials evaluated at most on either side.
inline constexpr int kVolumeTrialCap = 160;
// x_tol = max(V0 * 2^-52, 1e-14).
inline constexpr double kVolumeWidthRelative = 0x1p-52;
inline constexpr double kVolumeWidthAbsolute = 1e-14;
// f_tol = max(|p*|, 1) * 2^-49.
inline constexpr double kVolumeResidualRelative = 0x1p-49;

// The volume at which closure(V) equals target, searched from v0 under the
// assumption that pressure falls as volume grows. Any failure of the closure
// ends the solve and is returned unchanged.
//
// The search walks by repeated multiplication (the trial volumes are the
// products, not powers of the factor), and the bracket always spans from V0
// to the first trial past the target, never between the last two trials. In
// effect compression stops at its floor after 144 trials, and expansion at
// the trial cap near 2456 * V0, short of its ceiling.
template <class F>
  requires ScalarClosure<F>
[[nodiscard]] EosResult<double> solve_volume(F&& closure, double target, double v0) {
  if (!is_finite(target)) return std::unexpected(EosError::invalid_state("pressure", kMustBeFinite));
  if (!is_positive_finite(v0)) {
    return std::unexpected(EosError::invalid_state("reference volume", kMustBePositiveAndFinite));
  }

  const EosResult<double> start = closure(v0);
  if (!start) return std::unexpected(start.error());
  const double f0 = *start;
  const double r0 = f0 - target;
  const double start_scale =
      detail::larger(detail::larger(std::fabs(target), std::fabs(f0)), 1.0);
  if (std::fabs(r0) <= kVolumeStartAcceptance * start_scale) return v0;

  RootBracket bracket{};
  bool bracketed = false;
  if (r0 < 0.0) {
    const double smallest = kVolumeFloor * v0;
    double v = v0;
    for (int k = 0; k < kVolumeTrialCap; ++k) {
      v = v * kVolumeCompressionFactor;
      if (!(v > smallest)) break;
      const EosResult<double> value = closure(v);
      if (!value) return std::unexpected(value.error());
      const double r = *value - target;
      if (r >= 0.0) {
        bracket = {v, r, v0, r0};
        bracketed = true;
        break;
      }
    }
    if (!bracketed) return std::unexpected(EosError::bracketing_failed());
  } else {
    const double largest = kVolumeCeiling * v0;
    double v = v0;
    for (int k = 0; k < kVolumeTrialCap; ++k) {
      v = v * kVolumeExpansionFactor;
      if (!(v < largest)) break;
      const EosResult<double> value = closure(v);
      if (!value) return std::unexpected(value.error());
      const double r = *value - target;
      if (r <= 0.0) {
        bracket = {v0, r0, v, r};
        bracketed = true;
        break;
      }
    }
    if (!bracketed) return std::unexpected(EosError::outside_invertible_range());
  }

  const double x_tol = detail::larger(v0 * kVolumeWidthRelative, kVolumeWidthAbsolute);
  const double f_tol = detail::larger(std::fabs(target), 1.0) * kVolumeResidualRelative;
  const EosResult<double> root = bisect_root(closure, target, bracket, x_tol, f_tol);
  if (!root) return root;
  return verify_root(closure, target, *root);
}

}  // namespace quandorix::eos
