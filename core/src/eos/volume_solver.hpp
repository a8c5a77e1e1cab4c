// Volume from pressure: inverts a pressure closure p(V) by a one-sided bracket
// search from the reference volume, bisection and a final check. Written once
// for every model that has a pressure; the closure is called directly.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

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

// The volume at which a pressure closure equals target, searched from v0
// under the assumption that pressure falls as volume grows, one closure
// evaluation at a time: next() is the volume to evaluate while !done(),
// feed() takes the closure's result there, and once done() result() is the
// solve's outcome. Any failure of the closure ends the solve and is its
// outcome unchanged. solve_volume drives one; a caller may drive several
// side by side, so that their evaluations (each waiting on the one before)
// overlap.
//
// The search walks by repeated multiplication (the trial volumes are the
// products, not powers of the factor), and the bracket always spans from V0
// to the first trial past the target, never between the last two trials. In
// effect compression stops at its floor after 144 trials, and expansion at
// the trial cap near 2456 * V0, short of its ceiling.
class VolumeSolve {
 public:
  // An idle solve of nothing, already done, for a caller's empty slot.
  VolumeSolve() : target_(0.0), v0_(1.0), v_(1.0), phase_(Phase::Done) {}

  VolumeSolve(double target, double v0) : target_(target), v0_(v0), v_(v0) {
    if (!is_finite(target)) {
      finish(std::unexpected(EosError::invalid_state("pressure", kMustBeFinite)));
    } else if (!is_positive_finite(v0)) {
      finish(std::unexpected(EosError::invalid_state("reference volume", kMustBePositiveAndFinite)));
    }
  }

  bool done() const { return phase_ == Phase::Done; }
  double next() const { return phase_ == Phase::Bisect ? bisection_.next() : v_; }
  const EosResult<double>& result() const { return result_; }

  void feed(const EosResult<double>& value) {
    switch (phase_) {
      case Phase::Start: return start(value);
      case Phase::Compress:
      case Phase::Expand: return trial(value);
      case Phase::Bisect: return bisect(value);
      case Phase::Verify: return finish(check_root(value, target_, v_));
      case Phase::Done: return;
    }
  }

 private:
  enum class Phase { Start, Compress, Expand, Bisect, Verify, Done };

  void start(const EosResult<double>& value) {
    if (!value) return finish(std::unexpected(value.error()));
    const double f0 = *value;
    r0_ = f0 - target_;
    const double start_scale =
        detail::larger(detail::larger(std::fabs(target_), std::fabs(f0)), 1.0);
    if (std::fabs(r0_) <= kVolumeStartAcceptance * start_scale) return finish(v0_);
    phase_ = r0_ < 0.0 ? Phase::Compress : Phase::Expand;
    step();
  }

  // The next trial volume, or the failure of a search that ran out of trials.
  void step() {
    if (trials_ == kVolumeTrialCap) return give_up();
    ++trials_;
    if (phase_ == Phase::Compress) {
      v_ = v_ * kVolumeCompressionFactor;
      if (!(v_ > kVolumeFloor * v0_)) return give_up();
    } else {
      v_ = v_ * kVolumeExpansionFactor;
      if (!(v_ < kVolumeCeiling * v0_)) return give_up();
    }
  }

  void give_up() {
    finish(std::unexpected(phase_ == Phase::Compress ? EosError::bracketing_failed()
                                                     : EosError::outside_invertible_range()));
  }

  void trial(const EosResult<double>& value) {
    if (!value) return finish(std::unexpected(value.error()));
    const double r = *value - target_;
    if (phase_ == Phase::Compress && r >= 0.0) return bracketed({v_, r, v0_, r0_});
    if (phase_ == Phase::Expand && r <= 0.0) return bracketed({v0_, r0_, v_, r});
    step();
  }

  void bracketed(const RootBracket& bracket) {
    const double x_tol = detail::larger(v0_ * kVolumeWidthRelative, kVolumeWidthAbsolute);
    const double f_tol = detail::larger(std::fabs(target_), 1.0) * kVolumeResidualRelative;
    bisection_ = Bisection(target_, bracket, x_tol, f_tol);
    phase_ = Phase::Bisect;
    settle_bisection();
  }

  void bisect(const EosResult<double>& value) {
    bisection_.feed(value);
    settle_bisection();
  }

  // A finished bisection hands its root on to the final check.
  void settle_bisection() {
    if (!bisection_.done()) return;
    const EosResult<double>& root = bisection_.outcome();
    if (!root) return finish(root);
    v_ = *root;
    phase_ = Phase::Verify;
  }

  void finish(const EosResult<double>& result) {
    result_ = result;
    phase_ = Phase::Done;
  }

  double target_;
  double v0_;
  double v_;          // the trial volume, then the root under the final check
  double r0_ = 0.0;   // residual at v0
  int trials_ = 0;
  Phase phase_ = Phase::Start;
  Bisection bisection_{0.0, RootBracket{0.0, -1.0, 1.0, 1.0}, 0.0, 0.0};
  EosResult<double> result_{0.0};
};

// The volume at which closure(V) equals target (see VolumeSolve).
template <class F>
  requires ScalarClosure<F>
[[nodiscard]] EosResult<double> solve_volume(F&& closure, double target, double v0) {
  VolumeSolve solve(target, v0);
  while (!solve.done()) solve.feed(closure(solve.next()));
  return solve.result();
}

// Solves targets[0, count) from v0 with up to Lanes solves in flight, their
// evaluations interleaved: each round evaluates the closure once for every
// unfinished solve, and those evaluations do not depend on one another, so
// the processor overlaps them. Calls finished(i, result) once per target i,
// in the order the solves end; each result is exactly solve_volume's.
template <std::size_t Lanes, class F, class Finished>
  requires ScalarClosure<F>
void solve_volumes_interleaved(F& closure, const double* targets, std::size_t count, double v0,
                               Finished&& finished) {
  std::array<VolumeSolve, Lanes> solves;
  std::array<std::size_t, Lanes> index{};
  std::array<bool, Lanes> busy{};
  std::size_t started = 0;
  std::array<EosResult<double>, Lanes> values;
  for (;;) {
    // A finished lane reports and takes the next target; a target that
    // fails its own checks is finished at once.
    for (std::size_t k = 0; k < Lanes; ++k) {
      while (!busy[k] || solves[k].done()) {
        if (busy[k]) finished(index[k], EosResult<double>(solves[k].result()));
        busy[k] = started < count;
        if (!busy[k]) break;
        solves[k] = VolumeSolve(targets[started], v0);
        index[k] = started++;
      }
    }
    bool any = false;
    for (std::size_t k = 0; k < Lanes; ++k) {
      if (busy[k]) {
        values[k] = closure(solves[k].next());
        any = true;
      }
    }
    if (!any) return;
    for (std::size_t k = 0; k < Lanes; ++k) {
      if (busy[k]) solves[k].feed(values[k]);
    }
  }
}

}  // namespace quandorix::eos
