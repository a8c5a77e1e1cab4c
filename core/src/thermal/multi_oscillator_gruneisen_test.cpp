#include "thermal/multi_oscillator_gruneisen.hpp"

#include <gtest/gtest.h>

#include "thermal/panel_quadrature.hpp"
#include "thermal/thermal_derived.hpp"
#include "thermal/model_test_support.hpp"
#include "thermal/parameter_order_testing.hpp"
#include "thermal/thermal_eos.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace quandorix::thermal {
namespace {

using namespace testing;

eos::RtEos bm3(double k0_prime = 3.99) {
  const double supplied[] = {1.1248, 160.2, k0_prime};
  return eos::RtEos::build(eos::RtEosVariant::BM3, supplied).value();
}

// The parameters after rt_eos, in the order of create.
using Parameters = std::array<double, 19>;
constexpr Parameters kParameters = {300.0, 350.0, 3.0, 750.0, 2.0,   0.05, 1.0, 8.0, 3.0, 1.5,
                                    15.0,  0.3,   500.0, 2.0, 0.5, 900.0, 1.5, 0.5, 2.0};
constexpr std::string_view kFields[] = {"Tr", "QE1o", "mE1", "QE2o", "mE2", "delta", "t",
                                        "a_0", "m",   "g",   "e_0",  "beta", "QBo",  "d",
                                        "mb",  "QB1o", "d1", "mb1",  "n"};
enum Rule { Positive, Finite, Multiplicity };
constexpr Rule kRules[] = {Positive, Positive, Multiplicity, Positive, Multiplicity,
                           Finite,   Finite,   Finite,       Finite,   Finite,
                           Finite,   Finite,   Positive,     Positive, Multiplicity,
                           Positive, Positive, Multiplicity, Positive};

EosResult<MultiOscillatorGruneisenThermalEOS> build(const Parameters& p,
                                                    const eos::RtEos& rt = bm3()) {
  return MultiOscillatorGruneisenThermalEOS::create(rt, p[0], p[1], p[2], p[3], p[4], p[5], p[6],
                                                    p[7], p[8], p[9], p[10], p[11], p[12],
                                                    p[13], p[14], p[15], p[16], p[17], p[18]);
}

MultiOscillatorGruneisenThermalEOS model(const Parameters& p = kParameters) {
  return build(p).value();
}

TEST(MultiOscillatorGruneisen, ChecksEveryParameterInOrder) {
  for (std::size_t i = 0; i < kParameters.size(); ++i) {
    SCOPED_TRACE(kFields[i]);
    testing::expect_first_failure(kParameters, i, kFields[i], kRules[i] == Positive,
                                  [](const Parameters& p) { return build(p); });
    Parameters p = kParameters;
    p = kParameters;
    p[i] = -kInf;
    EXPECT_EQ(build(p).error().field, kFields[i]);
    // Negative but finite: refused by the positive and multiplicity rules.
    p[i] = -1.0;
    const auto negative = build(p);
    EXPECT_EQ(negative.has_value(), kRules[i] == Finite);
    if (kRules[i] == Multiplicity) {
      EXPECT_EQ(negative.error().message, "must not be negative");
    }
    p[i] = 0.0;
    EXPECT_EQ(build(p).has_value(), kRules[i] != Positive);
    p[i] = -0.0;
    EXPECT_EQ(build(p).has_value(), kRules[i] != Positive);
  }
}

// Worked with mpmath at 40 digits outside the project: P, K = -V dP/dV and
// K' = (dK/dV)/(dP/dV) of the BM3 isotherm in closed form and by
// mpmath.diff, gamma from the free-volume expression, r = exp of
// mpmath.quad(gamma/x, [x, 1]), the oscillator energies theta/2 +
// theta/(e^(theta/T) - 1) and theta(d - 1)/2d + T theta d/(dT + theta) *
// u/(1 - u), P_th = ((T^2 - Tr^2) C2 + R gamma/V sum m_i (E_i(T) -
// E_i(Tr)))/10000.
struct State {
  double v, t, ratio, gamma, p_th, p;
};
constexpr State kStates[] = {
    {1.0, 1500.0, 1.2048656557534345, 1.5308661688154901, 8.4937396111486027, 3.232161396362416e+1},
    {1.15, 2500.0, 9.6392964024236434e-1, 1.671417838871444, 1.5928657092523521e+1,
     1.2532605852076929e+1},
    {0.9, 400.0, 1.4098832723461746, 1.455343599390374, 5.4572604937394875e-1,
     5.632125716224277e+1},
};

TEST(MultiOscillatorGruneisen, StateAndPressureAgreeWithAnIndependentIntegration) {
  const MultiOscillatorGruneisenThermalEOS m = model();
  for (const State& s : kStates) {
    SCOPED_TRACE(s.v);
    const MultiOscillatorState state = m.state_at(s.v).value();
    EXPECT_EQ(state.volume, s.v);
    // K' is a central difference with relative step 1e-6.
    EXPECT_LT(relative(state.gamma, s.gamma), 1e-9);
    EXPECT_LT(relative(state.theta_E1, 350.0 * s.ratio), 1e-10);
    EXPECT_LT(relative(state.theta_E2, 750.0 * s.ratio), 1e-10);
    EXPECT_LT(relative(state.theta_B, 500.0 * s.ratio), 1e-10);
    EXPECT_LT(relative(state.theta_B1, 900.0 * s.ratio), 1e-10);
    EXPECT_LT(relative(m.thermal_pressure(s.v, s.t).value(), s.p_th), 1e-9);
    EXPECT_LT(relative(total_pressure(m, s.v, s.t).value(), s.p), 1e-9);
    EXPECT_EQ(m.thermal_pressure_from_state(state, s.t).value(),
              m.thermal_pressure(s.v, s.t).value());
    EXPECT_EQ(ThermalEos::pressure(ThermalEos(m), s.v, s.t).value(),
              total_pressure(m, s.v, s.t).value());
  }
}

TEST(MultiOscillatorGruneisen, ReferenceVolumeAndReferenceTemperature) {
  const MultiOscillatorGruneisenThermalEOS m = model();
  const MultiOscillatorState at_v0 = m.state_at(1.1248).value();
  EXPECT_EQ(at_v0.theta_B, 500.0);
  EXPECT_EQ(at_v0.theta_B1, 900.0);
  EXPECT_EQ(at_v0.theta_E1, 350.0);
  EXPECT_EQ(at_v0.theta_E2, 750.0);
  for (double v : {0.6, 0.9, 1.1248, 1.2, 1.4}) {
    EXPECT_EQ(m.thermal_pressure(v, 300.0).value(), 0.0) << v;
  }
  // With a_0 = e_0 = 0 there is no quadratic term.
  Parameters p = kParameters;
  p[7] = 0.0;
  p[10] = 0.0;
  EXPECT_EQ(model(p).state_at(1.0).value().C2, 0.0);
}

// Zero multiplicities are accepted, and the oscillators they weight are still
// evaluated: a B oscillator whose energy is not finite (d so small that its
// zero point overflows) fails the call although it adds nothing.
TEST(MultiOscillatorGruneisen, ZeroWeightOscillatorsAreStillEvaluated) {
  Parameters p = kParameters;
  p[14] = 0.0;  // mb
  p[17] = 0.0;  // mb1
  EXPECT_TRUE(model(p).thermal_pressure(1.0, 1500.0));
  p[13] = 1e-310;  // d, subnormal: theta*(d - 1)/(2d) overflows
  const auto failed = model(p).thermal_pressure(1.0, 1500.0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, eos::EosErrorKind::NonFiniteResult);
  EXPECT_EQ(model(p).state_at(1.0).error().kind, eos::EosErrorKind::NonFiniteResult);
}

TEST(MultiOscillatorGruneisen, TemperatureInversionUsesOneStatePerVolume) {
  const MultiOscillatorGruneisenThermalEOS m = model();
  const double target = total_pressure(m, 1.0, 1800.0).value();
  EXPECT_LT(relative(invert_temperature(m, target, 1.0).value(), 1800.0), 1e-9);
  const auto isochore = m.isochore(1.0).value();
  EXPECT_EQ(isochore(1800.0).value(), m.thermal_pressure(1.0, 1800.0).value());
  EXPECT_EQ(m.isochore(-1.0).error().field, "volume");
}

TEST(MultiOscillatorGruneisen, FailureOrder) {
  const MultiOscillatorGruneisenThermalEOS m = model();
  for (double bad : {0.0, -1.0, kNaN, kInf}) {
    EXPECT_EQ(m.state_at(bad).error().field, "volume");
    // The state is computed before the temperature is tested.
    EXPECT_EQ(m.thermal_pressure(bad, kNaN).error().field, "volume");
    EXPECT_EQ(m.thermal_pressure(1.0, bad).error().field, "temperature");
  }
  // A volume at which the isotherm fails reports the isotherm's failure.
  const double supplied[] = {1.1248, 160.2, 3.99, 2.0};
  const auto vinet = eos::RtEos::build(eos::RtEosVariant::Vinet,
                                       std::span<const double>(supplied, 3)).value();
  const auto vm = build(kParameters, vinet).value();
  const double huge = 1e300;
  const auto p = vinet.pressure(huge);
  const auto k = vinet.bulk_modulus(huge);
  const auto k_prime = vinet.bulk_modulus_derivative(huge, 1e-6);
  const eos::EosError first = !p ? p.error() : !k ? k.error() : k_prime.error();
  ASSERT_FALSE(p && k && k_prime);
  EXPECT_EQ(vm.state_at(huge).error(), first);
}

// Past the isotherm's spinodal the central-difference K' has a pole where its
// pressure difference vanishes, and with it the Gruneisen integrand. The
// quadrature refines towards the pole to depth 0, where the error it
// estimates exceeds the panel's tolerance, and ends the integral with
// ConvergenceFailed within its bound of evaluations. BM3 with K0' = 4 has
// its spinodal at V/V0 = 1.656502.
TEST(MultiOscillatorGruneisen, PastTheSpinodalTheIntegralFails) {
  Parameters p = kParameters;
  p[6] = 0.5;   // t
  p[11] = 0.0;  // beta
  const auto m = build(p, bm3(4.0)).value();
  const double v0 = 1.1248;

  int evaluations = 0;
  auto counted = [&](double x) {
    ++evaluations;
    return gruneisen_integrand(m, x);
  };
  // 1.65 and 1.655 V0, within 0.4 % short of it where K is below 0.5 GPa,
  // fail too: there the integral chases the rounding noise of K' to its
  // bound of evaluations.
  for (double x : {1.65, 1.655, 1.6570, 1.6665, 1.70, 1.8}) {
    evaluations = 0;
    const auto past = integrate_32_panels(counted, x, 1.0);
    ASSERT_FALSE(past) << x;
    EXPECT_EQ(past.error().kind, eos::EosErrorKind::ConvergenceFailed) << x;
    EXPECT_LE(evaluations, kQuadratureEvaluationLimit) << x;
    EXPECT_EQ(m.thermal_pressure(x * v0, 1000.0).error().kind,
              eos::EosErrorKind::ConvergenceFailed)
        << x;
  }
  for (double x : {0.05, 0.3, 0.7, 1.0, 1.3, 1.6, 1.64}) {
    EXPECT_TRUE(m.thermal_pressure(x * v0, 1000.0)) << x;
  }

  // A pressure below the isotherm's minimum sends the volume search past the
  // spinodal: it ends with ConvergenceFailed instead of a value.
  const auto volume = invert_volume(m, -40.0, 1000.0);
  ASSERT_FALSE(volume);
  EXPECT_EQ(volume.error().kind, eos::EosErrorKind::ConvergenceFailed);
  // Regular states invert as before.
  const double target = total_pressure(m, 1.3 * v0, 1000.0).value();
  EXPECT_LT(relative(invert_volume(m, target, 1000.0).value(), 1.3 * v0), 1e-9);
}

// Within a few percent of an isotherm's spinodal the rounding noise of the
// central-difference K', which grows as 1/K, drives halves of the Gruneisen
// integral to depth 0. Where the integral still meets its tolerance within
// 2^15 evaluations it is the same computation as with any larger bound: the
// values and evaluation counts below were recorded with a bound of 2^24.
// Closer to the spinodal, and past it where K' has a pole, the integral
// ends with ConvergenceFailed having made at most 2^15 evaluations.
TEST(MultiOscillatorGruneisen, NearTheSpinodalIntegralsEndWithinTheirBound) {
  const auto isotherm = [](eos::RtEosVariant variant, std::vector<double> p) {
    return eos::RtEos::build(variant, p).value();
  };
  // Volumes in J/bar per mole, K0 in GPa: V0 near 11 is ten times an MgO-like
  // molar volume (MgO's 11.248 cm^3/mol is 1.1248 J/bar).
  const eos::RtEos bm3_399 = isotherm(eos::RtEosVariant::BM3, {11.248, 160.2, 3.99});
  const eos::RtEos bm3_4 = isotherm(eos::RtEosVariant::BM3, {11.248, 160.2, 4.0});
  const eos::RtEos vinet = isotherm(eos::RtEosVariant::Vinet, {11.0, 160.0, 4.5});
  const eos::RtEos ns3 = isotherm(eos::RtEosVariant::NaturalStrain3, {11.0, 160.0, 4.5});
  const eos::RtEos holzapfel = eos::RtEos::new_holzapfel(11.0, 160.0, 4.5, 2.0, 12.0).value();
  // No delta and no quadratic term; t and beta are set per case.
  constexpr Parameters kEinsteinOnly = {300.0, 500.0, 3.0, 600.0, 3.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                                        0.0,   0.0,   1.0, 1.0,   0.0, 1.0, 1.0, 0.0, 2.0};
  constexpr Parameters kWithB = {300.0, 350.0, 1.5, 750.0, 1.5, 0.0, 0.0, 0.0, 0.0, 0.0,
                                 0.0,   0.0,   500.0, 2.0, 1.5, 900.0, 1.5, 1.5, 2.0};
  constexpr double kFails = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const eos::RtEos* rt;
    double t;
    double beta;
    bool b_oscillators;  // else two Einstein oscillators only
    double x;            // V/V0
    double thermal_pressure;  // at 1000 K; kFails for ConvergenceFailed
    int evaluations;          // of a value
  };
  const Case cases[] = {
      {&bm3_399, 0.0, 0.2, false, 1.576, 7.358964349272214, 1749},
      {&bm3_399, 0.5, 0.0, false, 1.6432, 0.9881267756624067, 2358},
      {&vinet, 0.5, 0.2, true, 1.472, 2.7211479484501737, 849},
      {&vinet, 0.0, 0.0, false, 1.4615, 5.3334804901783111, 2853},
      {&ns3, 0.5, 0.2, false, 1.3703, 5.5044521488550933, 1490},
      {&bm3_4, 0.0, 0.0, false, 1.6565 * 0.97, 3.3250297942989082, 1095},
      // Within 0.3 % of the spinodal for t > 0 and 2 % for t = 0, where
      // 52,597 to 73,003 evaluations gave values limited by the noise.
      {&bm3_4, 1.0, 0.2, false, 1.6516, kFails, 0},
      {&ns3, 1.0, 0.0, true, 1.3785, kFails, 0},
      {&bm3_4, 0.0, 0.0, false, 1.6565 * 0.98, kFails, 0},
      {&bm3_4, 0.0, 0.2, false, 1.6565 * 0.97, kFails, 0},
      // Past the spinodals.
      {&bm3_4, 0.5, 0.0, false, 1.6665, kFails, 0},
      {&bm3_4, 0.5, 0.0, false, 1.75, kFails, 0},
      {&holzapfel, 0.5, 0.0, false, 1.3325, kFails, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.t << " " << c.beta << " " << c.x);
    Parameters p = c.b_oscillators ? kWithB : kEinsteinOnly;
    p[6] = c.t;
    p[11] = c.beta;
    const auto m = build(p, *c.rt);
    ASSERT_TRUE(m);
    int evaluations = 0;
    auto counted = [&](double x) {
      ++evaluations;
      return gruneisen_integrand(*m, x);
    };
    const EosResult<double> integral = integrate_32_panels(counted, c.x, 1.0);
    const EosResult<double> pressure = m->thermal_pressure(c.x * c.rt->reference_volume(), 1000.0);
    EXPECT_LE(evaluations, 1 << 15);
    if (std::isnan(c.thermal_pressure)) {
      ASSERT_FALSE(integral);
      EXPECT_EQ(integral.error().kind, eos::EosErrorKind::ConvergenceFailed);
      ASSERT_FALSE(pressure);
      EXPECT_EQ(pressure.error().kind, eos::EosErrorKind::ConvergenceFailed);
    } else {
      ASSERT_TRUE(pressure);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*pressure),
                std::bit_cast<std::uint64_t>(c.thermal_pressure))
          << *pressure;
      EXPECT_EQ(evaluations, c.evaluations);
    }
  }
}

}  // namespace
}  // namespace quandorix::thermal
