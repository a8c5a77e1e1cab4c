// A bracketed root of a one-variable closure, and the two routines that both
// state solvers (volume from pressure, temperature from thermal pressure)
// share: the bisection of one bracket and the final check of its root.
#pragma once

#include <cmath>
#include <concepts>
#include <type_traits>

#include "eos/eos_error.hpp"

namespace quandorix::eos {

// What a state solver inverts: the model at one variable (a volume or a
// temperature), everything else held fixed. It is pure and only reads its
// context; a model reports a non-finite value as NonFiniteResult, so a
// returned value is always finite.
template <class F>
concept ScalarClosure = requires(F& closure, double x) {
  { closure(x) } -> std::same_as<EosResult<double>>;
};

// Two ends of an interval and the residuals (closure value minus target)
// there; lo < hi.
struct RootBracket {
  double lo;
  double f_lo;
  double hi;
  double f_hi;
};

static_assert(std::is_trivially_copyable_v<RootBracket>);
static_assert(sizeof(RootBracket) == 4 * sizeof(double));

// Midpoints evaluated per bracket before the bisection gives up.
inline constexpr int kBisectionMidpointCap = 256;
// Width accepted relative to the midpoint, added to the caller's x_tol.
inline constexpr double kBisectionRelativeWidth = 1e-14;
// |closure(x) - target| <= max(|target|, 1) * kRootFinalTolerance.
inline constexpr double kRootFinalTolerance = 1e-8;

namespace detail {

// max(a, b) as a floor: a NaN on the left gives b, where std::max would keep it.
constexpr double larger(double a, double b) { return a > b ? a : b; }

}  // namespace detail

// The bisection of bisect_root, one evaluation at a time, for a caller that
// interleaves several solves: next() is the midpoint to evaluate while
// !done(), feed() takes the closure's result there, and once done() the
// outcome is what bisect_root returns.
class Bisection {
 public:
  Bisection(double target, RootBracket bracket, double x_tol, double f_tol)
      : target_(target), x_tol_(x_tol), f_tol_(f_tol), lower_negative_(bracket.f_lo < 0.0),
        lo_(bracket.lo), hi_(bracket.hi) {
    if (bracket.f_lo * bracket.f_hi > 0.0) {
      finish(std::unexpected(EosError::bracketing_failed()));
    } else {
      split();
    }
  }

  bool done() const { return done_; }
  double next() const { return mid_; }
  const EosResult<double>& outcome() const { return outcome_; }

  void feed(const EosResult<double>& value) {
    if (!value) return finish(std::unexpected(value.error()));
    const double r = *value - target_;
    if (std::fabs(r) <= f_tol_) return finish(mid_);
    if (half_ <= std::fabs(mid_) * kBisectionRelativeWidth + x_tol_) return finish(mid_);
    // A select, not a branch: the side is a coin toss the processor cannot
    // predict, and a misprediction would also discard the work of any solve
    // interleaved with this one.
    const bool lower = (r < 0.0) == lower_negative_;
    lo_ = lower ? mid_ : lo_;
    hi_ = lower ? hi_ : mid_;
    if (++midpoints_ == kBisectionMidpointCap) {
      return finish(std::unexpected(EosError::convergence_failed()));
    }
    split();
  }

 private:
  // The half width comes first: lo + (hi - lo)*0.5 is the midpoint, and the
  // same half width is what the width test compares.
  void split() {
    half_ = (hi_ - lo_) * 0.5;
    mid_ = lo_ + half_;
  }
  void finish(EosResult<double> outcome) {
    outcome_ = outcome;
    done_ = true;
  }

  double target_;
  double x_tol_;
  double f_tol_;
  bool lower_negative_;
  double lo_;
  double hi_;
  double half_ = 0.0;
  double mid_ = 0.0;
  int midpoints_ = 0;
  bool done_ = false;
  EosResult<double> outcome_{0.0};
};

// Bisects a bracket whose ends the caller has already evaluated; only
// midpoints are evaluated here. Returns the accepted midpoint, which the
// caller still passes through verify_root.
//
// f_lo is the residual of the initial lower end and is never replaced: a
// midpoint joins the lower side when its residual has the same sign class as
// f_lo (both negative, or both zero-or-positive). The residual test comes
// first, and the width test is made only once the midpoint is evaluated:
//   |r| <= f_tol   or   half <= |mid| * 1e-14 + x_tol.
// At most kBisectionMidpointCap midpoints are evaluated.
template <class F>
  requires ScalarClosure<F>
[[nodiscard]] EosResult<double> bisect_root(F&& closure, double target, RootBracket bracket,
                                            double x_tol, double f_tol) {
  Bisection bisection(target, bracket, x_tol, f_tol);
  while (!bisection.done()) bisection.feed(closure(bisection.next()));
  return bisection.outcome();
}

// The final check of a root x from the closure's value there; a residual
// exactly at the tolerance passes.
[[nodiscard]] inline EosResult<double> check_root(const EosResult<double>& value, double target,
                                                  double x) {
  if (!value) return std::unexpected(value.error());
  const double tolerance = detail::larger(std::fabs(target), 1.0) * kRootFinalTolerance;
  if (std::fabs(*value - target) > tolerance) {
    return std::unexpected(EosError::convergence_failed());
  }
  return x;
}

// One more evaluation at x, checked by check_root.
template <class F>
  requires ScalarClosure<F>
[[nodiscard]] EosResult<double> verify_root(F&& closure, double target, double x) {
  return check_root(closure(x), target, x);
}

}  // namespace quandorix::eos
