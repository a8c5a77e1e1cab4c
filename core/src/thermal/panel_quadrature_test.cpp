#include "thermal/panel_quadrature.hpp"

#include <gtest/gtest.h>

#include "thermal/debye_function.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
// whatever its error. For a regular integrand it must give the same doubles.
struct Transliteration {
  std::function<double(double)> f;
  int evaluations = 0;
  int accepted_at_depth_zero = 0;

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
    if (15.0 * tol >= std::fabs(d) || depth == 0) {
      if (!(15.0 * tol >= std::fabs(d))) ++accepted_at_depth_zero;
      return s2 + d / 15.0;
    }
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
      sum += simpson(lo, hi, flo, fmid, fhi, s, tol, 24);
    }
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
    Transliteration reference{c.f};
    const double expected = reference.integrate(c.a, c.b);
    // Regular integrands pass the tolerance test before depth 0.
    EXPECT_EQ(reference.accepted_at_depth_zero, 0) << c.name;

    int count = 0;
    const EosResult<double> value = integrate_32_panels(Counting{c.f, &count}, c.a, c.b);
    ASSERT_TRUE(value.has_value()) << c.name;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(expected))
        << c.name;
    EXPECT_EQ(count, reference.evaluations - shared_ends(c.a, c.b)) << c.name;
  }
  // Not every pair of ends is shared: here some hi and next lo differ by an ulp.
  EXPECT_LT(shared_ends(0.1, 3.3), 31);
}

TEST(PanelQuadrature, PoleEndsTheIntegralWithConvergenceFailed) {
  // 1/(t - c) with c inside [0, 1] and never a sample point: the halves at
  // the pole fail their test at every depth.
  const auto pole = [](double t) { return 1.0 / (t - 0.3); };
  int count = 0;
  const EosResult<double> value = integrate_32_panels(Counting{pole, &count}, 0.0, 1.0);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), EosError::convergence_failed());

  // Accepting the depth-0 estimate instead reports a number for a divergent
  // integral, after accepting 1643 unconverged halves and 43580 evaluations;
  // the integral now ends at the first such half, after 18355.
  Transliteration accepting{pole};
  const double reported = accepting.integrate(0.0, 1.0);
  EXPECT_TRUE(std::isfinite(reported));
  EXPECT_GT(accepting.accepted_at_depth_zero, 1000);
  EXPECT_LT(count, accepting.evaluations / 2);
  std::printf("pole 1/(t - 0.3) on [0, 1]: %d evaluations to ConvergenceFailed, %d when depth 0 "
              "is accepted\n",
              count, accepting.evaluations);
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
