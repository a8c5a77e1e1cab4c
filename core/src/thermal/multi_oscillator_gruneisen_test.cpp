#include "thermal/multi_oscillator_gruneisen.hpp"

#include <gtest/gtest.h>

#include "thermal/panel_quadrature.hpp"
#include "thermal/thermal_derived.hpp"
#include "thermal/model_test_support.hpp"
#include "thermal/parameter_order_testing.hpp"
#include "thermal/thermal_eos.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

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
// ConvergenceFailed within its bound of 2^24 evaluations. BM3 with K0' = 4
// has its spinodal at V/V0 = 1.656502. Short of it the rounding noise of K',
// which grows as 1/K, drives halves to depth 0 too, but their errors stay
// within the panel tolerance: 1.65 and 1.655 V0, where K is below 0.5 GPa,
// give their value.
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
  for (double x : {1.6570, 1.6665, 1.70, 1.8}) {
    evaluations = 0;
    const auto past = integrate_32_panels(counted, x, 1.0);
    ASSERT_FALSE(past) << x;
    EXPECT_EQ(past.error().kind, eos::EosErrorKind::ConvergenceFailed) << x;
    EXPECT_LE(evaluations, kQuadratureEvaluationLimit) << x;
    EXPECT_EQ(m.thermal_pressure(x * v0, 1000.0).error().kind,
              eos::EosErrorKind::ConvergenceFailed)
        << x;
  }
  for (double x : {0.05, 0.3, 0.7, 1.0, 1.3, 1.6, 1.64, 1.65, 1.655}) {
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

}  // namespace
}  // namespace quandorix::thermal
