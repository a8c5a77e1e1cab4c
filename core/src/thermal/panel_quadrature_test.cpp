#include "thermal/panel_quadrature.hpp"

#include <gtest/gtest.h>

#include "thermal/debye_function.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace quandorix::thermal {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An integrand that counts its evaluations (test-only; std::function is fine here).
struct Counting {
  std::function<double(double)> f;
  int* count;
  EosResult<double> operator()(double t) const {
    ++*count;
    return eos::finite_result(f(t));
  }
};

// The quadrature written out independently, as plain arithmetic: every panel
// evaluates its own left end, and a half that reaches depth 0 is accepted
// whatever its error. Beside the result it keeps what the depth-0 rule
// judges: the halves that reach depth 0 (and those of them that fail their
// test), and for each panel the sum of |d|/15 over them against the panel's
// tolerance. It never stops early and has no bound on its work.
struct Transliteration {
  std::function<double(double)> f;
  int evaluations = 0;
  int reached_depth_zero = 0;
  int failed_at_depth_zero = 0;
  // The largest ratio of a panel's depth-0 error sum to its tolerance.
  double worst_panel_ratio = 0.0;
  double panel_error = 0.0;
  double value = 0.0;  // of the last integral

  double eval(double t) {
    ++evaluations;
    return f(t);
  }
  double simpson(double a, double b, double fa, double fm, double fb, double s, double tol,
                 int depth) {
    const double m = a + (b - a) / 2.0;
    const double lm = a + (m - a) / 2.0;
    const double rm = m + (b - m) / 2.0;
    const double flm = eval(lm);
    const double frm = eval(rm);
    const double sl = (m - a) * ((fa + 4.0 * flm) + fm) / 6.0;
    const double sr = (b - m) * ((fm + 4.0 * frm) + fb) / 6.0;
    const double s2 = sl + sr;
    const double d = s2 - s;
    if (depth == 0) {
      ++reached_depth_zero;
      if (!(15.0 * tol >= std::fabs(d))) ++failed_at_depth_zero;
      panel_error += std::fabs(d) / 15.0;
    }
    if (15.0 * tol >= std::fabs(d) || depth == 0) return s2 + d / 15.0;
    const double left = simpson(a, m, fa, flm, fm, sl, tol / 2.0, depth - 1);
    const double right = simpson(m, b, fm, frm, fb, sr, tol / 2.0, depth - 1);
    return left + right;
  }
  double integrate(double a, double b) {
    const double h = (b - a) * 0.03125;
    double sum = 0.0;
    for (int i = 0; i < 32; ++i) {
      const double lo = a + i * h;
      const double hi = i == 31 ? b : lo + h;
      const double w = hi - lo;
      const double mid = lo + w / 2.0;
      const double flo = eval(lo);
      const double fmid = eval(mid);
      const double fhi = eval(hi);
      const double s = w * ((flo + 4.0 * fmid) + fhi) / 6.0;
      const double tol = (std::fabs(s) * 1e-10 + 1e-10) * 0.03125;
      panel_error = 0.0;
      sum += simpson(lo, hi, flo, fmid, fhi, s, tol, 24);
      worst_panel_ratio = std::max(worst_panel_ratio, panel_error / tol);
    }
    value = sum;
    return sum;
  }
};

// Panel ends hi = lo + h and the next lo = a + (i + 1)*h that are the same double.
int shared_ends(double a, double b) {
  const double h = (b - a) * 0.03125;
  int shared = 0;
  for (int i = 0; i < 31; ++i) {
    const double hi = (a + i * h) + h;
    const double next_lo = a + (i + 1) * h;
    if (std::bit_cast<std::uint64_t>(hi) == std::bit_cast<std::uint64_t>(next_lo)) ++shared;
  }
  return shared;
}

// Integrates f by integrate_32_panels and by the transliteration, and checks
// that both give the same double, the former with one evaluation fewer for
// every shared panel end. Returns the transliteration with its accounts.
Transliteration expect_same_doubles(const char* name, const std::function<double(double)>& f,
                                    double a, double b) {
  Transliteration reference{f};
  const double expected = reference.integrate(a, b);
  int count = 0;
  const EosResult<double> value = integrate_32_panels(Counting{f, &count}, a, b);
  EXPECT_TRUE(value.has_value()) << name;
  if (value) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(expected))
        << name;
  }
  EXPECT_EQ(count, reference.evaluations - shared_ends(a, b)) << name;
  return reference;
}

struct SmoothCase {
  const char* name;
  std::function<double(double)> f;
  double a;
  double b;
};

TEST(PanelQuadrature, RegularIntegrandsGiveTheSameDoublesWithFewerEvaluations) {
  const auto debye = [](double t) { return DebyeIntegrand{}(t).value(); };
  const SmoothCase cases[] = {
      {"exp", [](double t) { return std::exp(t); }, 0.0, 1.0},
      {"runge", [](double t) { return 1.0 / (1.0 + t * t); }, -5.0, 7.0},
      {"oscillating", [](double t) { return std::cos(10.0 * t); }, 0.1, 3.3},
      {"debye 0.7", debye, 0.0, 0.7},
      {"debye 37", debye, 0.0, 37.0},
      {"debye 150", debye, 0.0, 150.0},
  };
  for (const SmoothCase& c : cases) {
    // Regular integrands pass the tolerance test before depth 0.
    EXPECT_EQ(expect_same_doubles(c.name, c.f, c.a, c.b).reached_depth_zero, 0) << c.name;
  }
  // Not every pair of ends is shared: here some hi and next lo differ by an ulp.
  EXPECT_LT(shared_ends(0.1, 3.3), 31);
}

struct ReferenceCase {
  const char* name;
  std::function<double(double)> f;
  double a;
  double b;
  double integral;  // worked by hand
};

// Bounded integrands with a cusp or a kink of infinite slope between sample
// points: next to it the halves fail their test down to depth 0, but the
// errors that the recursion estimates for them there add up to far less
// than their panel's tolerance. The depth-0 estimates are accepted, and the
// integral is the plain algorithm's, bit for bit, to about 1e-13 of the
// exact value.
TEST(PanelQuadrature, DepthZeroHalvesWithinThePanelToleranceAreAccepted) {
  const ReferenceCase cases[] = {
      {"|t - 0.3|^(1/2)", [](double t) { return std::sqrt(std::fabs(t - 0.3)); }, 0.0, 1.0,
       (std::pow(0.3, 1.5) + std::pow(0.7, 1.5)) / 1.5},
      {"|t - 0.3|^(1/4)", [](double t) { return std::pow(std::fabs(t - 0.3), 0.25); }, 0.0, 1.0,
       (std::pow(0.3, 1.25) + std::pow(0.7, 1.25)) / 1.25},
      {"|t - 0.3|^(3/4)", [](double t) { return std::pow(std::fabs(t - 0.3), 0.75); }, 0.0, 1.0,
       (std::pow(0.3, 1.75) + std::pow(0.7, 1.75)) / 1.75},
      {"cbrt(t - 0.3)", [](double t) { return std::cbrt(t - 0.3); }, 0.0, 1.0,
       0.75 * (std::pow(0.7, 4.0 / 3.0) - std::pow(0.3, 4.0 / 3.0))},
      {"sqrt(t)", [](double t) { return std::sqrt(t); }, 0.0, 1.0, 2.0 / 3.0},
  };
  for (const ReferenceCase& c : cases) {
    const Transliteration reference = expect_same_doubles(c.name, c.f, c.a, c.b);
    EXPECT_GT(reference.failed_at_depth_zero, 0) << c.name;
    EXPECT_LT(reference.worst_panel_ratio, 0.05) << c.name;
    EXPECT_LT(std::fabs(reference.value - c.integral), 1e-12 * c.integral) << c.name;
  }
}

// A pole, jumps and unbounded integrable singularities leave errors at depth
// 0 that no halving reduces: one panel's sum exceeds its tolerance, and the
// integral ends with ConvergenceFailed where the plain algorithm reports a
// number (1.34 for the divergent integral of the pole).
TEST(PanelQuadrature, SingularIntegrandsEndWithConvergenceFailed) {
  const SmoothCase cases[] = {
      {"1/(t - 0.3)", [](double t) { return 1.0 / (t - 0.3); }, 0.0, 1.0},
      {"step at 0.3", [](double t) { return t < 0.3 ? 0.0 : 1.0; }, 0.0, 1.0},
      {"step at 0.5, a panel end", [](double t) { return t < 0.5 ? 0.0 : 1.0; }, 0.0, 1.0},
      {"log|t - 0.3|", [](double t) { return std::log(std::fabs(t - 0.3)); }, 0.0, 1.0},
      {"|t - 0.3|^(-1/2)", [](double t) { return 1.0 / std::sqrt(std::fabs(t - 0.3)); }, 0.0,
       1.0},
  };
  for (const SmoothCase& c : cases) {
    Transliteration plain{c.f};
    EXPECT_TRUE(std::isfinite(plain.integrate(c.a, c.b))) << c.name;
    EXPECT_GT(plain.worst_panel_ratio, 1.0) << c.name;

    int count = 0;
    const EosResult<double> value = integrate_32_panels(Counting{c.f, &count}, c.a, c.b);
    ASSERT_FALSE(value.has_value()) << c.name;
    EXPECT_EQ(value.error(), EosError::convergence_failed()) << c.name;
    EXPECT_LT(count, plain.evaluations) << c.name;
  }
}

// Rounding noise of relative size 2e-8 on a constant: at every depth the
// halves' differences are of the size of their tolerance, so most of them
// are refined again down to depth 0, where their small errors keep the
// panel's sum below its tolerance. Such an integral would cost hundreds of
// millions of evaluations; it ends with ConvergenceFailed after exactly
// 2^15, the bound on one integral's work.
TEST(PanelQuadrature, AnIntegralEndsAfterItsEvaluationBound) {
  const auto noise = [](double t) {
    std::uint64_t z = std::bit_cast<std::uint64_t>(t) + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    const double unit = static_cast<double>(z >> 11) * 0x1p-53;  // in [0, 1)
    return 1.0 + 2e-8 * (2.0 * unit - 1.0);
  };
  int count = 0;
  const EosResult<double> value = integrate_32_panels(Counting{noise, &count}, 0.0, 1.0);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), EosError::convergence_failed());
  EXPECT_EQ(count, 1 << 15);
}

TEST(PanelQuadrature, EqualBoundsGiveZeroWithoutEvaluating) {
  int count = 0;
  const EosResult<double> value =
      integrate_32_panels(Counting{[](double) { return kNaN; }, &count}, 2.0, 2.0);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 0.0);
  EXPECT_EQ(count, 0);
}

TEST(PanelQuadrature, ReversedBoundsGiveMinusTheIntegral) {
  int count = 0;
  const auto f = [](double t) { return std::exp(-t) * t; };
  const double forward = integrate_32_panels(Counting{f, &count}, 0.0, 1.0).value();
  const double backward = integrate_32_panels(Counting{f, &count}, 1.0, 0.0).value();
  EXPECT_EQ(backward, -forward);
  EXPECT_NEAR(forward, 1.0 - 2.0 / std::exp(1.0), 1e-14);
}

TEST(PanelQuadrature, BoundsThatAreNotFiniteFailBeforeEvaluating) {
  const EosError expected = EosError::invalid_state("integration bounds", "must be finite");
  int count = 0;
  const auto f = [](double t) { return t; };
  for (const auto& [a, b] : {std::pair{0.0, kInf}, std::pair{-kInf, 0.0}, std::pair{kNaN, 1.0},
                            std::pair{1.0, kNaN}}) {
    const EosResult<double> value = integrate_32_panels(Counting{f, &count}, a, b);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error(), expected);
  }
  EXPECT_EQ(count, 0);
}

TEST(PanelQuadrature, IntegrandFailureEndsTheIntegralUnchanged) {
  // Fails from t = 0.5 on: the first failing evaluation is the last one made.
  std::vector<double> seen;
  const auto failing = [&seen](double t) -> EosResult<double> {
    seen.push_back(t);
    if (t >= 0.5) return std::unexpected(EosError::invalid_state("volume", "must be positive and finite"));
    return t * t;
  };
  const EosResult<double> value = integrate_32_panels(failing, 0.0, 1.0);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), EosError::invalid_state("volume", "must be positive and finite"));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 0.5);
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i], 0.5);

  // A non-finite integrand value is the integrand's NonFiniteResult.
  int count = 0;
  const EosResult<double> overflow =
      integrate_32_panels(Counting{[](double t) { return 1.0 / (t - 0.5) / 0.0; }, &count}, 0.0, 1.0);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error(), EosError::non_finite_result());
}

}  // namespace
}  // namespace quandorix::thermal
