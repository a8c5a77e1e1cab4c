#include "fit/eos/eos_fit.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "eos/rt_eos.hpp"

namespace quandorix::fit {
namespace {

using eos::RtEos;
using eos::RtEosVariant;

// A BM3 rebuild that ignores the names: values are V0, K0, K0_prime.
struct Bm3Values {
  FitResult<RtEos> operator()(const RtEos&, std::span<const std::string_view>,
                              std::span<const double> values) const {
    auto built = RtEos::build(RtEosVariant::BM3, values);
    if (!built) return std::unexpected(FitFailure::from_eos(built.error()));
    return *built;
  }
};

// Only V0 and K0 vary; K0_prime stays 4.
struct Bm3V0K0 {
  FitResult<RtEos> operator()(const RtEos&, std::span<const std::string_view>,
                              std::span<const double> values) const {
    const double supplied[] = {values[0], values[1], 4.0};
    return *RtEos::build(RtEosVariant::BM3, supplied);
  }
};

TEST(WhitenResiduals, ForwardSubstitutionPerObservation) {
  // Two observations with d = 3: components are blocks of n = 2 values.
  // Observation 0: L = [[2,0,0],[1,4,0],[-1,2,5]], e = (4, 6, 7):
  //   w0 = 4/2 = 2, w1 = (6 - 1*2)/4 = 1, w2 = (7 + 1*2 - 2*1)/5 = 1.4.
  // Observation 1: the identity, e = (1, 2, 3) unchanged.
  std::vector<double> residuals{4.0, 1.0, 6.0, 2.0, 7.0, 3.0};
  const std::vector<double> factors{2, 0, 0, 1, 4, 0, -1, 2, 5, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  whiten_residuals(residuals, factors, 2);
  const std::vector<double> expected{2.0, 1.0, 1.0, 2.0, 1.4, 3.0};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(residuals[i], expected[i]);
}

TEST(AssembleEosParameters, LatentGroupsFollowTheModelParameters) {
  const double initial[] = {1.0, 2.0};
  const double lower[] = {0.0, 0.5};
  const double upper[] = {3.0, 4.0};
  const double volumes[] = {10.0, 11.0};
  const double temperatures[] = {300.0, 400.0};
  const std::span<const double> groups[] = {volumes, temperatures};
  const auto v = assemble_eos_parameters(initial, lower, upper, groups);
  ASSERT_TRUE(v);
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(v->x0, (std::vector<double>{1.0, 2.0, 10.0, 11.0, 300.0, 400.0}));
  EXPECT_EQ(v->lower, (std::vector<double>{0.0, 0.5, kLatentLowerBound, kLatentLowerBound,
                                           kLatentLowerBound, kLatentLowerBound}));
  EXPECT_EQ(v->upper, (std::vector<double>{3.0, 4.0, inf, inf, inf, inf}));
}

// n = 3, k = 2 with latent volumes: 5 parameters, 6 residuals (3 pressure
// residuals, then 3 volume residuals), layout {2, 3, 1}.
TEST(RtEosResiduals, LatentVolumesFollowThePressureBlock) {
  const RtEos model = *RtEos::build(RtEosVariant::BM3, std::array{10.0, 100.0, 4.0});
  const std::vector<double> pressure{0.5, 1.0, 2.0}, volume{9.9, 9.8, 9.6},
      pressure_sigma{0.1, 0.2, 0.4}, volume_sigma{0.01, 0.02, 0.04};
  const EosObservations o{pressure, volume, {}, pressure_sigma, volume_sigma, {}, {}};
  const Bm3V0K0 rebuild;
  const EosResiduals<RtEos, Bm3V0K0> source{model, {}, rebuild, o, 2, {false, true, false}};
  const std::vector<double> x{10.0, 100.0, 9.95, 9.8, 9.5};
  std::vector<double> r;
  ASSERT_TRUE(source(x, r));
  ASSERT_EQ(r.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(r[i], (*model.pressure(x[2 + i]) - pressure[i]) / pressure_sigma[i]);
    EXPECT_DOUBLE_EQ(r[3 + i], (x[2 + i] - volume[i]) / volume_sigma[i]);
  }

  const std::vector<double> initial{9.0, 90.0}, lower{1.0, 1.0}, upper{20.0, 500.0};
  const auto fitted = fit_rt_eos(o, initial, lower, upper, SolverOptions{}, model, {}, rebuild);
  ASSERT_TRUE(fitted);
  const BlockArrowJacobian& jac = fitted->solution.jac;
  EXPECT_EQ(fitted->solution.x.size(), 5u);
  EXPECT_EQ((std::array{jac.rows, jac.globals, jac.points, jac.latents}),
            (std::array<std::size_t, 4>{6, 2, 3, 1}));
  EXPECT_EQ(fitted->covariance.size(), 4u);
  EXPECT_EQ(fitted->predicted_pressure.size(), 3u);
}

// Factors diag(pressure_sigma[i], volume_sigma[i]) give the unwhitened
// residuals.
TEST(RtEosResiduals, DiagonalFactorsAreTheStandardDeviations) {
  const RtEos model = *RtEos::build(RtEosVariant::BM3, std::array{10.0, 100.0, 4.0});
  const std::vector<double> pressure{0.5, 1.0}, volume{9.9, 9.8}, pressure_sigma{0.1, 0.25},
      volume_sigma{0.01, 0.03}, factors{0.1, 0.0, 0.0, 0.01, 0.25, 0.0, 0.0, 0.03};
  const EosObservations plain{pressure, volume, {}, pressure_sigma, volume_sigma, {}, {}};
  EosObservations whitened = plain;
  whitened.observation_cholesky = factors;
  const Bm3Values rebuild;
  const std::vector<double> x{10.0, 100.0, 4.0, 9.95, 9.7};
  std::vector<double> a, b;
  ASSERT_TRUE((EosResiduals<RtEos, Bm3Values>{model, {}, rebuild, plain, 3, {false, true, false}}(x, a)));
  ASSERT_TRUE((EosResiduals<RtEos, Bm3Values>{model, {}, rebuild, whitened, 3, {false, true, false}}(x, b)));
  EXPECT_EQ(a, b);
}

// A thermal fit with latent temperatures only: x = [k | n temperatures],
// residuals [pressure | temperature], layout {k, n, 1}.
TEST(ThermalEosResiduals, LatentTemperaturesAlone) {
  const RtEos iso = *RtEos::build(RtEosVariant::BM3, std::array{10.0, 100.0, 4.0});
  const thermal::ThermalEos model(*thermal::LinearThermalPressure::create(iso, 300.0, 0.01));
  struct Alpha {
    FitResult<thermal::ThermalEos> operator()(const thermal::ThermalEos& t,
                                              std::span<const std::string_view>,
                                              std::span<const double> v) const {
      const auto& r = std::get<thermal::LinearThermalPressure>(t.model());
      return thermal::ThermalEos(*thermal::LinearThermalPressure::create(r.rt_eos, r.Tr, v[0]));
    }
  } rebuild;
  const std::vector<double> pressure{1.0, 2.0, 3.0}, volume{9.9, 9.8, 9.7},
      temperature{500.0, 700.0, 900.0}, pressure_sigma{0.1, 0.1, 0.1}, t_sigma{5.0, 5.0, 5.0};
  const EosObservations o{pressure, volume, temperature, pressure_sigma, {}, t_sigma, {}};
  const EosResiduals<thermal::ThermalEos, Alpha> source{model, {}, rebuild, o, 1,
                                                        {true, false, true}};
  const std::vector<double> x{0.02, 510.0, 700.0, 880.0};
  std::vector<double> r;
  ASSERT_TRUE(source(x, r));
  ASSERT_EQ(r.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    const double p = *iso.pressure(volume[i]) + 0.02 * (x[1 + i] - 300.0);
    EXPECT_NEAR(r[i], (p - pressure[i]) / 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(r[3 + i], (x[1 + i] - temperature[i]) / 5.0);
  }
  const std::vector<double> initial{0.01}, lower{-1.0}, upper{1.0};
  const auto fitted =
      fit_thermal_eos(o, initial, lower, upper, SolverOptions{}, model, {}, rebuild);
  ASSERT_TRUE(fitted);
  const BlockArrowJacobian& jac = fitted->solution.jac;
  EXPECT_EQ((std::array{jac.rows, jac.globals, jac.points, jac.latents}),
            (std::array<std::size_t, 4>{6, 1, 3, 1}));
}

// A rebuild failure surfaces at the first residual evaluation: after the
// observation checks and the solver's own input checks.
TEST(FitRtEos, RebuildFailuresComeAfterTheInputChecks) {
  struct Refuses {
    FitResult<RtEos> operator()(const RtEos&, std::span<const std::string_view>,
                                std::span<const double>) const {
      return std::unexpected(FitFailure::invalid_input("refused"));
    }
  } rebuild;
  const RtEos model = *RtEos::build(RtEosVariant::BM3, std::array{10.0, 100.0, 4.0});
  const std::vector<double> pressure{1.0}, volume{9.5}, sigma{0.1}, bad_volume{-9.5};
  const std::vector<double> initial{1.0}, lower{0.0}, upper{2.0}, above{0.5};
  const auto message = [](const FitResult<FitStatistics>& r) {
    return std::get<FitFailure::InvalidInput>(r.error().value).message;
  };
  const EosObservations good{pressure, volume, {}, sigma, {}, {}, {}};
  const EosObservations bad{pressure, bad_volume, {}, sigma, {}, {}, {}};
  EXPECT_EQ(message(fit_rt_eos(good, initial, lower, upper, {}, model, {}, rebuild)), "refused");
  EXPECT_EQ(message(fit_rt_eos(bad, initial, lower, upper, {}, model, {}, rebuild)),
            "EOS observations and uncertainties must be finite and valid");
  // The start above its upper bound is the solver's check, made first.
  EXPECT_NE(message(fit_rt_eos(good, initial, lower, above, {}, model, {}, rebuild)), "refused");
}

}  // namespace
}  // namespace quandorix::fit
