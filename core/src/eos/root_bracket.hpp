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

// Bisects a bracket whose ends the caller has already evaluated; only
// midpoints are evaluated here. Returns the accepted midpoint, which the
// caller still passes through verify_root.
//
// f_lo is the residual of the initial lower end and is never replaced: a
// midpoint joins the lower side when its residual has the same sign class as
// f_lo (both negative, or both zero-or-positive). The residual test comes
// first, and the width test is made only once the midpoint is evaluated:
//   |r| <= f_tol   or   half <= |mid| * 1e-14 + x_tol.
template <class F>
  requires ScalarClosure<F>
[[nodiscard]] EosResult<double> bisect_root(F&& closure, double target, RootBracket bracket,
                                            double x_tol, double f_tol) {
  if (bracket.f_lo * bracket.f_hi > 0.0) return std::unexpected(EosError::bracketing_failed());

  const bool lower_negative = bracket.f_lo < 0.0;
  double lo = bracket.lo;
  double hi = bracket.hi;
  for (int i = 0; i < kBisectionMidpointCap; ++i) {
    // The half width comes first: lo + (hi - lo)*0.5 is the midpoint, and
    // the same half width is what the width test compares.
    const double half = (hi - lo) * 0.5;
    const double mid = lo + half;
    const EosResult<double> value = closure(mid);
    if (!value) return std::unexpected(value.error());
    const double r = *value - target;
    if (std::fabs(r) <= f_tol) return mid;
    if (half <= std::fabs(mid) * kBisectionRelativeWidth + x_tol) return mid;
    if ((r < 0.0) == lower_negative) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return std::unexpected(EosError::convergence_failed());
}

// One more evaluation at x; a residual exactly at the tolerance passes.
template <class F>
  requires ScalarClosure<F>
[[nodiscard]] EosResult<double> verify_root(F&& closure, double target, double x) {
  const EosResult<double> value = closure(x);
  if (!value) return std::unexpected(value.error());
  const double tolerance = detail::larger(std::fabs(target), 1.0) * kRootFinalTolerance;
  if (std::fabs(*value - target) > tolerance) {
    return std::unexpected(EosError::convergence_failed());
  }
  return x;
}

}  // namespace quandorix::eos
