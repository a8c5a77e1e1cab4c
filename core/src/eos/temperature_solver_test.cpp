#include "eos/temperature_solver.hpp"

#include <gtest/gtest.h>

#include "eos/recording_closure.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quandorix::eos {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using testing::recording;

// 0.8^k * t0 and 1.25^k * t0 as the walkers form them.
double walked(double t0, double factor, int steps) {
  double t = t0;
  for (int i = 0; i < steps; ++i) t = factor * t;
  return t;
}

bool contains(const std::vector<double>& values, double x) {
  return std::find(values.begin(), values.end(), x) != values.end();
}

TEST(TemperatureSolver, AcceptsStartTemperatureAfterOneEvaluation) {
  std::vector<double> seen;
  const auto linear = [](double t) { return 0.004 * (t - 300.0); };
  for (double target : {0.0, 1e-10, -1e-10}) {
    seen.clear();
    const EosResult<double> t = solve_temperature(recording(linear, seen), target, 300.0);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, 300.0);
    EXPECT_EQ(seen.size(), 1u);
  }
}

TEST(TemperatureSolver, RejectsTargetAndStartTemperatureBeforeEvaluating) {
  std::vector<double> seen;
  const auto linear = [](double t) { return t; };
  for (double target : {kNaN, kInf, -kInf}) {
    const EosResult<double> t = solve_temperature(recording(linear, seen), target, kNaN);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error(), EosError::invalid_state("pressure", "must be finite"));
  }
  for (double t0 : {0.0, -0.0, -300.0, kInf, kNaN}) {
    const EosResult<double> t = solve_temperature(recording(linear, seen), 1.0, t0);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error(), EosError::invalid_state("temperature", "must be positive and finite"));
  }
  EXPECT_TRUE(seen.empty());
}

TEST(TemperatureSolver, OneSidedRootIsFoundByEitherWalker) {
  // F = 0.01 (T - 300) at T0 = 300. The up walker crosses 500 at its third
  // step (585.9375), the down walker crosses 100 at its fifth (98.304); the
  // other walker still takes its step of that iteration and no further one.
  struct Case {
    double root;
    int iterations;
  };
  const auto linear = [](double t) { return 0.01 * (t - 300.0); };
  for (const Case c : {Case{500.0, 3}, Case{100.0, 5}}) {
    std::vector<double> seen;
    const double target = linear(c.root);
    const EosResult<double> t = solve_temperature(recording(linear, seen), target, 300.0);
    ASSERT_TRUE(t.has_value()) << c.root;
    EXPECT_NEAR(*t, c.root, 1e-9);
    EXPECT_LE(std::fabs(linear(*t) - target), 1e-8);
    EXPECT_TRUE(contains(seen, walked(300.0, 0.8, c.iterations)));
    EXPECT_TRUE(contains(seen, walked(300.0, 1.25, c.iterations)));
    EXPECT_FALSE(contains(seen, walked(300.0, 0.8, c.iterations + 1)));
    EXPECT_FALSE(contains(seen, walked(300.0, 1.25, c.iterations + 1)));
    // Start, two steps per iteration, the bisection, the final check.
    EXPECT_EQ(seen.back(), *t);
    EXPECT_LE(seen.size(), 1u + 2u * c.iterations + 256u + 1u);
  }
}

TEST(TemperatureSolver, RootsOnBothSidesGiveTheNearerOnALogScale) {
  // F = u^2 + d u with u = ln(T/T0): roots at u = (-d +- sqrt(d^2 + 4c))/2,
  // both crossed in the third iteration (2 ln 1.25 < |u| < 3 ln 1.25). The
  // sign of d decides which one lies nearer T0.
  const double t0 = 1000.0;
  const double c = 0.558 * 0.558;
  for (double d : {0.02, -0.02}) {
    const auto f = [=](double t) {
      const double u = std::log(t / t0);
      return u * u + d * u;
    };
    const double u_up = (-d + std::sqrt(d * d + 4.0 * c)) / 2.0;
    const double u_down = (-d - std::sqrt(d * d + 4.0 * c)) / 2.0;
    const double nearer = std::fabs(u_up) < std::fabs(u_down) ? u_up : u_down;
    std::vector<double> seen;
    const EosResult<double> t = solve_temperature(recording(f, seen), c, t0);
    ASSERT_TRUE(t.has_value()) << d;
    EXPECT_NEAR(std::log(*t / t0), nearer, 1e-9) << d;
    EXPECT_FALSE(contains(seen, walked(t0, 0.8, 4)));
    EXPECT_FALSE(contains(seen, walked(t0, 1.25, 4)));
    // Both brackets were bisected: midpoints on both sides of T0 beyond the
    // walkers' six steps.
    const auto below = std::count_if(seen.begin(), seen.end(), [=](double x) { return x < t0; });
    const auto above = std::count_if(seen.begin(), seen.end(), [=](double x) { return x > t0; });
    EXPECT_GT(below, 3);
    EXPECT_GT(above, 3);
  }
}

TEST(TemperatureSolver, NearestRootPrefersTheEarlierOnATie) {
  const double t0 = 300.0;
  // |ln(1/2)| == ln 2 exactly: the earlier root stays.
  EXPECT_EQ(nearest_root({150.0, 600.0}, t0), 150.0);
  EXPECT_EQ(nearest_root({600.0, 150.0}, t0), 600.0);
  // Only a strictly nearer root replaces it.
  EXPECT_EQ(nearest_root({100.0, 400.0}, t0), 400.0);
  EXPECT_EQ(nearest_root({250.0, 400.0}, t0), 250.0);
  EXPECT_EQ(nearest_root({}, t0), std::nullopt);
}

TEST(TemperatureSolver, NoSignChangeEndsWhenBothWalkersMeetTheirBounds) {
  std::vector<double> seen;
  const double t0 = 300.0;
  const EosResult<double> t =
      solve_temperature(recording([](double) { return 0.0; }, seen), 1.0, t0);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error(), EosError::outside_invertible_range());
  // One at T0, 145 down steps and 83 up steps, each bound evaluated once.
  ASSERT_EQ(seen.size(), 1u + 228u);
  const auto below = std::count_if(seen.begin(), seen.end(), [=](double x) { return x < t0; });
  EXPECT_EQ(below, 145);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1e-14 * t0), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1e8 * t0), 1);
  EXPECT_EQ(seen.back(), 1e-14 * t0);
}

TEST(TemperatureSolver, ClosureFailureEndsTheSolveUnchanged) {
  const EosError rejected = EosError::invalid_state("temperature", "must be positive and finite");
  // The down walker passes below 50 in its ninth step, before the up walker
  // reaches the root at 5000 (its thirteenth): the failure wins.
  {
    std::vector<double> seen;
    const auto model = [&](double t) -> EosResult<double> {
      seen.push_back(t);
      if (t < 50.0) return std::unexpected(rejected);
      return 0.01 * (t - 300.0);
    };
    const EosResult<double> t = solve_temperature(model, 47.0, 300.0);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error(), rejected);
    EXPECT_EQ(seen.size(), 1u + 2u * 8u + 1u);
  }
  // A failure at the k-th evaluation of a solve that needs n ends it there,
  // whether at T0, in the search, in a bisection or in the final check.
  const auto linear = [](double t) { return 0.01 * (t - 300.0); };
  std::vector<double> seen;
  ASSERT_TRUE(solve_temperature(recording(linear, seen), 2.0, 300.0).has_value());
  for (std::size_t k = 1; k <= seen.size(); ++k) {
    std::size_t calls = 0;
    const auto failing = [&](double temperature) -> EosResult<double> {
      if (++calls == k) return std::unexpected(EosError::non_finite_result());
      return linear(temperature);
    };
    const EosResult<double> t = solve_temperature(failing, 2.0, 300.0);
    ASSERT_FALSE(t.has_value()) << k;
    EXPECT_EQ(t.error(), EosError::non_finite_result());
    EXPECT_EQ(calls, k);
  }
}

TEST(TemperatureSolver, WalkerLandingExactlyOnTheRootReturnsIt) {
  const double t0 = 300.0;
  struct Case {
    double factor;
    int steps;
  };
  for (const Case c : {Case{0.8, 1}, Case{0.8, 4}, Case{1.25, 2}}) {
    const double root = walked(t0, c.factor, c.steps);
    // Rising with T, so a zero met by the down walker has the positive
    // residual of its previous temperature at the other end of the bracket.
    const auto f = [root](double t) { return t - root; };
    std::vector<double> seen;
    const EosResult<double> t = solve_temperature(recording(f, seen), 0.0, t0);
    ASSERT_TRUE(t.has_value()) << c.factor << " " << c.steps;
    EXPECT_EQ(*t, root);
    // Start, the walkers' steps, the final check: no bisection.
    EXPECT_EQ(seen.size(), 1u + 2u * c.steps + 1u);

    if (c.factor < 1.0) {
      // The same bracket bisected as it stands drifts away from the zero.
      const double previous = walked(t0, c.factor, c.steps - 1);
      const auto closure = [f](double x) -> EosResult<double> { return f(x); };
      const RootBracket bracket{root, 0.0, previous, f(previous)};
      const EosResult<double> mid = bisect_root(closure, 0.0, bracket, t0 * 0x1p-52, 0x1p-49);
      ASSERT_TRUE(mid.has_value());
      EXPECT_EQ(verify_root(closure, 0.0, *mid).error(), EosError::convergence_failed());
    }
  }
}

}  // namespace
}  // namespace quandorix::eos
