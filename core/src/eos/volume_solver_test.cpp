#include "eos/volume_solver.hpp"

#include <gtest/gtest.h>

#include "eos/recording_closure.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <limits>
#include <vector>

namespace quandorix::eos {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using testing::recording;

// p = K (V0/V - 1): inverse V = V0 / (1 + p/K).
struct Hyperbolic {
  double v0;
  double k;
  double operator()(double v) const { return k * (v0 / v - 1.0); }
};

// Second-order Birch-Murnaghan, written out: p = 3K/2 (x^7 - x^5), x = (V0/V)^(1/3).
struct BirchMurnaghan2 {
  double v0;
  double k;
  double operator()(double v) const {
    const double x = std::cbrt(v0 / v);
    return 1.5 * k * (std::pow(x, 7) - std::pow(x, 5));
  }
};

double tolerance_of(double target) { return (std::fabs(target) > 1.0 ? std::fabs(target) : 1.0) * 1e-8; }

TEST(VolumeSolver, AcceptsStartVolumeAfterOneEvaluation) {
  std::vector<double> seen;
  const Hyperbolic p{10.0, 100.0};
  // p(V0) = 0; targets within 1e-10 * max(|p*|, |p(V0)|, 1) of it take the shortcut.
  for (double target : {0.0, 1e-10, -1e-10}) {
    seen.clear();
    const EosResult<double> v = solve_volume(recording(p, seen), target, 10.0);
    ASSERT_TRUE(v.has_value()) << target;
    EXPECT_EQ(*v, 10.0);
    EXPECT_EQ(seen.size(), 1u);
  }
  // A target just outside the acceptance band is solved for.
  seen.clear();
  const EosResult<double> v = solve_volume(recording(p, seen), 2e-10, 10.0);
  ASSERT_TRUE(v.has_value());
  EXPECT_GT(seen.size(), 1u);
}

TEST(VolumeSolver, RejectsTargetAndStartVolumeBeforeEvaluating) {
  std::vector<double> seen;
  const Hyperbolic p{1.0, 1.0};
  for (double target : {kNaN, kInf, -kInf}) {
    // The target is checked first, even with a bad start volume.
    for (double v0 : {1.0, kNaN}) {
      const EosResult<double> v = solve_volume(recording(p, seen), target, v0);
      ASSERT_FALSE(v.has_value());
      EXPECT_EQ(v.error(), EosError::invalid_state("pressure", "must be finite"));
    }
  }
  for (double v0 : {0.0, -0.0, -1.0, kInf, -kInf, kNaN}) {
    const EosResult<double> v = solve_volume(recording(p, seen), 0.5, v0);
    ASSERT_FALSE(v.has_value()) << v0;
    EXPECT_EQ(v.error(), EosError::invalid_state("reference volume", "must be positive and finite"));
  }
  EXPECT_TRUE(seen.empty());

  // A positive subnormal start volume passes the check.
  const double tiny = std::numeric_limits<double>::denorm_min();
  const EosResult<double> v = solve_volume(recording([](double) { return 3.0; }, seen), 3.0, tiny);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, tiny);
}

TEST(VolumeSolver, CompressionGivesUpAtTheVolumeFloor) {
  std::vector<double> seen;
  // The pressure never reaches the target: 144 trials lie above 1e-14*V0.
  const EosResult<double> v = solve_volume(recording([](double) { return 0.0; }, seen), 1.0, 1.0);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error(), EosError::bracketing_failed());
  ASSERT_EQ(seen.size(), 145u);
  // Trials are repeated products: the 144th is not pow(0.8, 144).
  EXPECT_EQ(seen.back(), 1.1090678776483354e-14);
  EXPECT_NE(seen.back(), std::pow(0.8, 144));
  EXPECT_GT(seen.back() * 0.8, 0.0);
  EXPECT_LT(seen.back() * 0.8, 1e-14);
}

TEST(VolumeSolver, ExpansionGivesUpAtTheTrialCap) {
  std::vector<double> seen;
  const EosResult<double> v = solve_volume(recording([](double) { return 0.0; }, seen), -1.0, 1.0);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error(), EosError::outside_invertible_range());
  ASSERT_EQ(seen.size(), 161u);
  // 1.05^160 by repeated multiplication, about 2456, short of the 1e4 ceiling.
  EXPECT_EQ(seen.back(), 2456.336440622113);
  EXPECT_NE(seen.back(), std::pow(1.05, 160));
}

TEST(VolumeSolver, ClosureFailureAtEveryEvaluationIsPassedThrough) {
  const EosError domain = EosError::invalid_state("volume", "is outside the modified Tait EOS domain");

  // A model that fails below half its reference volume: the compression
  // search meets the failure before any sign change.
  {
    std::vector<double> seen;
    const auto tait_like = [&](double v) -> EosResult<double> {
      seen.push_back(v);
      if (v < 0.5) return std::unexpected(domain);
      return 100.0 * (1.0 / v - 1.0);
    };
    const EosResult<double> v = solve_volume(tait_like, 1e6, 1.0);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error(), domain);
    EXPECT_LT(seen.back(), 0.5);
  }

  // For a solve that succeeds in n evaluations, a failure at the k-th
  // evaluation (start, search, bisection or final check) ends it at once.
  for (double target : {50.0, -20.0}) {
    std::vector<double> seen;
    const Hyperbolic p{1.0, 100.0};
    ASSERT_TRUE(solve_volume(recording(p, seen), target, 1.0).has_value());
    const std::size_t n = seen.size();
    for (std::size_t k = 1; k <= n; ++k) {
      std::size_t calls = 0;
      const auto failing = [&](double v) -> EosResult<double> {
        if (++calls == k) return std::unexpected(EosError::non_finite_result());
        return p(v);
      };
      const EosResult<double> v = solve_volume(failing, target, 1.0);
      ASSERT_FALSE(v.has_value()) << target << " " << k;
      EXPECT_EQ(v.error(), EosError::non_finite_result());
      EXPECT_EQ(calls, k);
    }
  }
}

TEST(VolumeSolver, ExactZeroAtATrialEndsTheSearch) {
  struct Case {
    double factor;
    int trials;
  };
  for (const Case c : {Case{0.8, 3}, Case{1.05, 2}}) {
    double root = 1.0;
    for (int i = 0; i < c.trials; ++i) root *= c.factor;
    // Linear in V with a residual of exactly zero at the trial volume.
    const auto p = [root](double v) { return 50.0 * (root - v); };
    std::vector<double> seen;
    const EosResult<double> v = solve_volume(recording(p, seen), 0.0, 1.0);
    ASSERT_TRUE(v.has_value()) << c.factor;
    EXPECT_NEAR(*v, root, 5e-14);
    ASSERT_GT(seen.size(), static_cast<std::size_t>(c.trials + 1));
    EXPECT_EQ(seen[c.trials], root);
    // The bisection starts between V0 and that trial: no further trial.
    const double lo = c.factor < 1.0 ? root : 1.0;
    const double hi = c.factor < 1.0 ? 1.0 : root;
    EXPECT_EQ(seen[c.trials + 1], lo + (hi - lo) * 0.5);
  }
}

TEST(VolumeSolver, JumpWithoutRootBisectsToTheJumpAndFailsTheFinalCheck) {
  // The pressure steps from +1 to -1 at 0.9: no root, but a sign change
  // inside the first bracket [0.8, 1]. The residual test can never pass, so
  // the width test ends the bisection: 0.2 * 2^-k <= ~0.9e-14 + 1e-14 first
  // at k = 44.
  std::vector<double> seen;
  const auto step = [](double v) { return v < 0.9 ? 1.0 : -1.0; };
  const EosResult<double> v = solve_volume(recording(step, seen), 0.0, 1.0);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error(), EosError::convergence_failed());
  // Start, one trial, 44 midpoints, the final check.
  ASSERT_EQ(seen.size(), 47u);
  EXPECT_EQ(seen[1], 0.8);
  EXPECT_EQ(seen[45], seen[46]);
  EXPECT_NEAR(seen[46], 0.9, 1e-13);
}

TEST(VolumeSolver, ReturnedRootsMeetTheFinalTolerance) {
  struct Case {
    double v0;
    double k;
  };
  for (const Case c : {Case{1.0, 100.0}, Case{10.0, 160.0}, Case{0.5, 5.0}, Case{250.0, 0.3}}) {
    for (double target : {-0.2, -1e-3, 0.7, 1.0, 7.5, 160.0, 3e3, 1e5}) {
      if (target < -0.9 * c.k) continue;
      std::vector<double> seen;
      const Hyperbolic p{c.v0, c.k};
      const EosResult<double> v = solve_volume(recording(p, seen), target, c.v0);
      ASSERT_TRUE(v.has_value()) << c.v0 << " " << c.k << " " << target;
      EXPECT_LE(std::fabs(p(*v) - target), tolerance_of(target));
      EXPECT_NEAR(*v, c.v0 / (1.0 + target / c.k), 1e-9 * c.v0);
      EXPECT_LE(seen.size(), 418u);
      // The final check evaluates the accepted midpoint once more.
      EXPECT_EQ(seen.back(), *v);

      // BM2 has a pressure minimum near -0.185 K in expansion.
      if (target < -0.15 * c.k) continue;
      std::vector<double> seen_bm;
      const BirchMurnaghan2 bm{c.v0, c.k};
      const EosResult<double> w = solve_volume(recording(bm, seen_bm), target, c.v0);
      ASSERT_TRUE(w.has_value()) << c.v0 << " " << c.k << " " << target;
      EXPECT_LE(std::fabs(bm(*w) - target), tolerance_of(target));
      EXPECT_EQ(*w < c.v0, target > 0.0);
    }
  }
}

TEST(VolumeSolver, AbsoluteWidthFloorCanAcceptAMidpointTheFinalCheckRejects) {
  // At V0 = 1e-12 the width tolerance is its 1e-14 floor, 1% of V0: with a
  // steep pressure the accepted midpoint misses the target by far more than
  // the final tolerance. Scaled up to V0 = 1 the same problem solves.
  const double root_fraction = 0.3;
  for (double v0 : {1e-12, 1.0}) {
    const Hyperbolic p{v0, 1e3};
    const double target = 1e3 * (1.0 / root_fraction - 1.0);
    std::vector<double> seen;
    const EosResult<double> v = solve_volume(recording(p, seen), target, v0);
    if (v0 < 1e-6) {
      ASSERT_FALSE(v.has_value());
      EXPECT_EQ(v.error(), EosError::convergence_failed());
    } else {
      ASSERT_TRUE(v.has_value());
      EXPECT_NEAR(*v, root_fraction * v0, 1e-12);
    }
  }
}

TEST(RootBracket, BisectionRefusesEndsOnOneSideWithoutEvaluating) {
  std::vector<double> seen;
  const auto p = [](double v) { return -v; };
  for (const RootBracket b : {RootBracket{1.0, 1.0, 2.0, 3.0}, RootBracket{1.0, -1.0, 2.0, -3.0}}) {
    const EosResult<double> x = bisect_root(recording(p, seen), 0.0, b, 1e-14, 1e-15);
    ASSERT_FALSE(x.has_value());
    EXPECT_EQ(x.error(), EosError::bracketing_failed());
  }
  EXPECT_TRUE(seen.empty());
}

TEST(RootBracket, FinalCheckIsInclusiveAtItsTolerance) {
  struct Case {
    double target;
    double value;
    bool passes;
  };
  const Case cases[] = {
      // Tolerance max(|target|, 1) * 1e-8.
      {0.0, 1e-8, true},
      {0.0, -1e-8, true},
      {0.0, std::nextafter(1e-8, 1.0), false},
      {1e3, 1e3 + 0x1p-20, true},
      {1e3, 1e3 - 0x1p-16, false},
  };
  for (const Case& c : cases) {
    const double value = c.value;
    const EosResult<double> x =
        verify_root([value](double) -> EosResult<double> { return value; }, c.target, 4.0);
    EXPECT_EQ(x.has_value(), c.passes) << c.target << " " << c.value;
    if (x) {
      EXPECT_EQ(*x, 4.0);
    } else {
      EXPECT_EQ(x.error(), EosError::convergence_failed());
    }
  }
}

// Interleaved solves give every target exactly solve_volume's outcome, the
// same value bits or the same failure, and report each target once, whatever
// the number of lanes and however the solves' lengths differ (a start that is
// accepted at once, long expansion searches, failures before any evaluation
// and after many).
TEST(VolumeSolverTest, InterleavedSolvesMatchOneAtATime) {
  // A Murnaghan-like isotherm with a domain failure below V = 1.
  const auto pressure = [](double v) -> EosResult<double> {
    if (!(v > 1.0)) return std::unexpected(EosError::non_finite_result());
    return 40.0 * (std::pow(10.0 / v, 4.0) - 1.0);
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> targets = {0.0,  50.0, -39.0, 1e9,  -1e6, nan,   300.0, inf,
                                       1e-12, -5.0, 2e5,   7.5,  -inf, 123.0, 0.0,   -39.99};
  std::vector<EosResult<double>> expected;
  for (const double t : targets) expected.push_back(solve_volume(pressure, t, 10.0));
  ASSERT_FALSE(expected[3].has_value());  // the failures above do occur
  ASSERT_FALSE(expected[4].has_value());

  const auto check = [&](auto lanes, std::size_t count) {
    std::vector<int> reports(count, 0);
    std::vector<EosResult<double>> got(count, 0.0);
    solve_volumes_interleaved<decltype(lanes)::value>(
        pressure, targets.data(), count, 10.0, [&](std::size_t i, EosResult<double>&& result) {
          ASSERT_LT(i, count);
          ++reports[i];
          got[i] = std::move(result);
        });
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE("lanes " + std::to_string(decltype(lanes)::value) + ", target " + std::to_string(i));
      EXPECT_EQ(reports[i], 1);
      ASSERT_EQ(got[i].has_value(), expected[i].has_value());
      if (got[i]) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*got[i]), std::bit_cast<std::uint64_t>(*expected[i]));
      } else {
        EXPECT_EQ(got[i].error(), expected[i].error());
      }
    }
  };
  for (std::size_t count = 0; count <= targets.size(); ++count) {
    check(std::integral_constant<std::size_t, 1>{}, count);
    check(std::integral_constant<std::size_t, 3>{}, count);
    check(std::integral_constant<std::size_t, 4>{}, count);
  }
}

}  // namespace
}  // namespace quandorix::eos
