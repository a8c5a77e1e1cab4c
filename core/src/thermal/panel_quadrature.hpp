// The one definite integrator of the thermal models: 32 equal panels, each
// refined by adaptive Simpson recursion with Richardson correction. Generic
// over its integrand, which is called directly (and so inlined); the
// recursion keeps its state on the stack and allocates nothing. One integral
// makes at most 2^15 integrand evaluations.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "eos/eos_error.hpp"
#include "eos/root_bracket.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

// A function of one double returning a finite double or a failure. The
// integrand reports its own non-finite values as NonFiniteResult.
template <class F>
concept Integrand = eos::ScalarClosure<F>;

inline constexpr int kQuadraturePanels = 32;
inline constexpr double kQuadraturePanelFraction = 0.03125;  // 1/32, exact
// Per panel: tol = (|S|*1e-10 + 1e-10)*(1/32).
inline constexpr double kQuadratureRelativeTolerance = 1e-10;
inline constexpr double kQuadratureAbsoluteTolerance = 1e-10;
inline constexpr int kQuadratureDepth = 24;
// The integrand evaluations one integral may make; it ends with
// ConvergenceFailed when it needs one more. Regular integrands need a few
// hundred to about 13,000 (the Gruneisen integrand a few percent short of an
// isotherm's spinodal). Integrals that need more chase rounding noise, such
// as that of a central-difference K' where K is nearly 0, whose values are
// limited by that noise: a prompt failure serves better than a value after
// millions of evaluations, and a grid across a spinodal stays cheap.
inline constexpr int kQuadratureEvaluationLimit = 1 << 15;

// What one integral has spent, carried on the stack through its panels and
// their recursion.
struct QuadratureAccount {
  // Integrand evaluations made so far: panel ends, midpoints and quarter points.
  int evaluations = 0;
  // The tolerance of the panel being refined, before any halving.
  double panel_tolerance = 0.0;
  // Sum of |S2 - S|/15 over that panel's halves accepted at depth 0.
  double depth_zero_error = 0.0;
};

// f(x), counted; ConvergenceFailed once the integral has made its
// kQuadratureEvaluationLimit evaluations.
template <Integrand F>
[[nodiscard]] EosResult<double> counted_evaluation(F& f, double x, QuadratureAccount& account) {
  if (account.evaluations == kQuadratureEvaluationLimit) {
    return std::unexpected(EosError::convergence_failed());
  }
  ++account.evaluations;
  return f(x);
}

// Refines the Simpson estimate `whole` of [a, b], whose ends and midpoint are
// already evaluated (fa, fm, fb). A half that passes |S2 - S| <= 15*tol is
// accepted with the Richardson term (S2 - S)/15; otherwise both halves are
// refined with half the tolerance, left first.
//
// At depth 0 the estimate S2 + (S2 - S)/15 is accepted whatever its error,
// and |S2 - S|/15, the error the recursion itself estimates for it, is added
// to the panel's account. Halves that reach depth 0 because the integrand's
// rounding noise (a central-difference K' where K is small) keeps them from
// passing their test carry tiny errors, and the panel still meets its
// tolerance: such an integral is a value. A pole or a jump leaves an error
// at depth 0 that no halving reduces; once the panel's sum exceeds the
// panel's tolerance the integral ends with ConvergenceFailed instead of
// reporting a divergent integral as a number. A half that passes its test at
// depth 0 adds at most tol/2^24, and the bound on evaluations leaves fewer
// than 2^14 such halves, so a panel whose halves all pass never fails.
template <Integrand F>
[[nodiscard]] EosResult<double> adaptive_simpson(F& f, double a, double b, double fa, double fm,
                                                 double fb, double whole, double tol, int depth,
                                                 QuadratureAccount& account) {
  const double m = a + (b - a) / 2.0;
  const double lm = a + (m - a) / 2.0;
  const double rm = m + (b - m) / 2.0;
  const EosResult<double> flm = counted_evaluation(f, lm, account);
  if (!flm) return flm;
  const EosResult<double> frm = counted_evaluation(f, rm, account);
  if (!frm) return frm;

  const double left = (m - a) * ((fa + 4.0 * *flm) + fm) / 6.0;
  const double right = (b - m) * ((fm + 4.0 * *frm) + fb) / 6.0;
  const double halves = left + right;
  const double d = halves - whole;
  if (depth == 0) {
    const EosResult<double> accepted = eos::finite_result(halves + d / 15.0);
    if (!accepted) return accepted;
    account.depth_zero_error += std::fabs(d) / 15.0;
    if (account.depth_zero_error > account.panel_tolerance) {
      return std::unexpected(EosError::convergence_failed());
    }
    return accepted;
  }
  // A NaN d fails the test and is refined while depth remains.
  if (15.0 * tol >= std::fabs(d)) return eos::finite_result(halves + d / 15.0);

  const EosResult<double> lower =
      adaptive_simpson(f, a, m, fa, *flm, fm, left, tol / 2.0, depth - 1, account);
  if (!lower) return lower;
  const EosResult<double> upper =
      adaptive_simpson(f, m, b, fm, *frm, fb, right, tol / 2.0, depth - 1, account);
  if (!upper) return upper;
  return eos::finite_result(*lower + *upper);
}

// The integral of f from a to b. Panel i spans lo = a + i*h to hi = lo + h
// (the last panel ends exactly at b), so a panel's hi and the next panel's lo
// are computed apart and may differ in the last bit. Where they are the same
// double, bit for bit, the value at hi is reused as the next f(lo): the
// integrand is pure, so the result and the first failure are unchanged and
// one evaluation is saved. Ends that differ are evaluated again.
template <Integrand F>
[[nodiscard]] EosResult<double> integrate_32_panels(F&& f, double a, double b) {
  if (!eos::is_finite(a) || !eos::is_finite(b)) {
    return std::unexpected(EosError::invalid_state("integration bounds", eos::kMustBeFinite));
  }
  if (a == b) return 0.0;
  if (a > b) {
    const EosResult<double> reversed = integrate_32_panels(f, b, a);
    if (!reversed) return reversed;
    return -*reversed;
  }

  const double h = (b - a) * kQuadraturePanelFraction;
  QuadratureAccount account;
  double sum = 0.0;
  bool have_previous_end = false;
  std::uint64_t previous_end_bits = 0;
  double previous_end_value = 0.0;
  for (int i = 0; i < kQuadraturePanels; ++i) {
    const double lo = a + i * h;
    const double hi = i == kQuadraturePanels - 1 ? b : lo + h;
    const double w = hi - lo;
    const double mid = lo + w / 2.0;

    double f_lo;
    if (have_previous_end && std::bit_cast<std::uint64_t>(lo) == previous_end_bits) {
      f_lo = previous_end_value;
    } else {
      const EosResult<double> value = counted_evaluation(f, lo, account);
      if (!value) return value;
      f_lo = *value;
    }
    const EosResult<double> f_mid = counted_evaluation(f, mid, account);
    if (!f_mid) return f_mid;
    const EosResult<double> f_hi = counted_evaluation(f, hi, account);
    if (!f_hi) return f_hi;

    const double whole = w * ((f_lo + 4.0 * *f_mid) + *f_hi) / 6.0;
    const double tol = (std::fabs(whole) * kQuadratureRelativeTolerance +
                        kQuadratureAbsoluteTolerance) *
                       kQuadraturePanelFraction;
    account.panel_tolerance = tol;
    account.depth_zero_error = 0.0;
    const EosResult<double> panel = adaptive_simpson(f, lo, hi, f_lo, *f_mid, *f_hi, whole, tol,
                                                     kQuadratureDepth, account);
    if (!panel) return panel;
    sum += *panel;

    have_previous_end = true;
    previous_end_bits = std::bit_cast<std::uint64_t>(hi);
    previous_end_value = *f_hi;
  }
  return eos::finite_result(sum);
}

}  // namespace quandorix::thermal
