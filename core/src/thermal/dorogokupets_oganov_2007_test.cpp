#include "thermal/dorogokupets_oganov_2007.hpp"

#include <gtest/gtest.h>

#include "thermal/oscillator_energies.hpp"
#include "thermal/thermal_constants.hpp"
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

// The parameters after rt_eos, in the order of create.
using Parameters = std::array<double, 21>;
constexpr Parameters kParameters = {300.0, 700.0, 1.5,  1.5, 300.0, 2.5, 1.5,
                                    600.0, 1.5,   900.0, 1.5, 1.5,   0.5, 2.5,
                                    10.0,  5.0,   20.0,  1.5, 30000.0, 5.0, 2.0};
constexpr std::string_view kFields[] = {
    "Tr",       "theta_B1", "d_B1",      "m_B1",         "theta_B2",     "d_B2",
    "m_B2",     "theta_E1", "m_E1",      "theta_E2",     "m_E2",         "gamma0",
    "gamma_inf", "beta",    "anharmonic_a", "anharmonic_m", "electronic_e", "electronic_g",
    "defect_H", "defect_S", "n"};

EosResult<DorogokupetsOganov2007> build(const Parameters& p) {
  return DorogokupetsOganov2007::create(mgo_isotherm(), p[0], p[1], p[2], p[3], p[4], p[5], p[6],
                                        p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14],
                                        p[15], p[16], p[17], p[18], p[19], p[20]);
}

DorogokupetsOganov2007 model(const Parameters& p = kParameters) { return build(p).value(); }

// Index of the fields that must be positive and finite; the others finite.
constexpr bool must_be_positive(std::size_t i) { return i <= 13 || i == 18 || i == 20; }

TEST(DorogokupetsOganov2007, ChecksEveryParameterInOrder) {
  for (std::size_t i = 0; i < kParameters.size(); ++i) {
    SCOPED_TRACE(kFields[i]);
    testing::expect_first_failure(kParameters, i, kFields[i], must_be_positive(i),
                                  [](const Parameters& p) { return build(p); });
    Parameters p = kParameters;
    for (double bad : {kInf, -kInf}) {
      p = kParameters;
      p[i] = bad;
      EXPECT_EQ(build(p).error().field, kFields[i]);
    }
    p = kParameters;
    p[i] = 0.0;
    EXPECT_EQ(build(p).has_value(), !must_be_positive(i));
  }
}

TEST(DorogokupetsOganov2007, MultiplicitiesMustSumToThreeTimesTheAtomCount) {
  Parameters p = kParameters;
  p[10] = 1.5 + 0.004;
  EXPECT_TRUE(build(p));
  p[10] = 1.5 - 0.004;
  EXPECT_TRUE(build(p));
  p[10] = 1.5 + 0.006;
  const auto built = build(p);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().field, "oscillator multiplicities");
  EXPECT_EQ(built.error().message, "must sum to three times the atom count");
  // The tolerance is absolute whatever n is.
  p = kParameters;
  p[3] = p[6] = p[8] = p[10] = 25.0;
  p[20] = 100.0 / 3.0;
  EXPECT_TRUE(build(p));
  p[20] = 100.0 / 3.0 + 0.01;
  EXPECT_FALSE(build(p));
  // The multiplicity test comes last: a bad n is reported as "n".
  p = kParameters;
  p[20] = -1.0;
  EXPECT_EQ(build(p).error().field, "n");
}

TEST(DorogokupetsOganov2007, AcceptsUnorderedGammaAndNegativeCoefficients) {
  Parameters p = kParameters;
  p[12] = 3.0;  // gamma_inf above gamma0
  p[14] = -10.0;
  p[16] = -20.0;
  p[19] = -5.0;
  EXPECT_TRUE(build(p));
}

// Worked with mpmath at 40 digits outside the project from the free energy
// alone: F = sum of the quasi-harmonic F_i (B: w((d-1)th/2d + T ln(1 - (1 +
// th/dT)^-d)), Einstein: w(th/2 + T ln(1 - e^-th/T))), the anharmonic
// k_i(3A^2 - 1/2)th^2, -c_e T^2 and -c_n T exp(S/x - H/(T x^2)); S = -dF/dT,
// E = F + TS, Cv = -T d2F/dT2, P_abs = -dF/dV/10000 by mpmath.diff.
struct State {
  double v, t, f, e, s, cv, p_abs, p_th, h, g;
};
constexpr State kStates[] = {
    {1.0, 1500.0, -6.6179031036562473e+4, 7.0752661490089787e+4, 9.1287795017768173e+1,
     4.8618586286324699e+1, 8.7174738769227688, 6.4576868450772775, 1.5792740025931748e+5,
     2.0995707732665215e+4},
    {1.15, 2500.0, -1.9410243009869823e+5, 1.2186066869528663e+5, 1.2638523951759394e+2,
     5.4967876672624119e+1, 1.5962449916348672e+1, 1.3721090281074061e+1, 3.0542884273329634e+5,
     -1.0534256060688516e+4},
    {0.9, 400.0, 1.0551950579324741e+4, 2.2429289833170126e+4, 2.969334813461346e+1,
     3.2657507471226402e+1, 2.6697197450219952, 3.5226918763780821e-1, 4.6456767538368083e+4,
     3.4579428284522699e+4},
};

TEST(DorogokupetsOganov2007, ClosedFormsAgreeWithTheFreeEnergy) {
  const DorogokupetsOganov2007 m = model();
  for (const State& s : kStates) {
    SCOPED_TRACE(s.v);
    const auto functions = m.thermal_functions(s.v, s.t).value();
    EXPECT_LT(relative(functions.helmholtz_free_energy, s.f), 1e-13);
    EXPECT_LT(relative(functions.internal_energy, s.e), 1e-13);
    EXPECT_LT(relative(functions.entropy, s.s), 1e-13);
    EXPECT_LT(relative(functions.heat_capacity_v, s.cv), 1e-13);
    EXPECT_LT(relative(m.absolute_thermal_pressure(s.v, s.t).value(), s.p_abs), 1e-13);
    EXPECT_LT(relative(m.thermal_pressure(s.v, s.t).value(), s.p_th), 1e-13);
    EXPECT_LT(relative(m.thermal_enthalpy(s.v, s.t).value(), s.h), 1e-13);
    EXPECT_LT(relative(m.thermal_gibbs_free_energy(s.v, s.t).value(), s.g), 1e-13);
    // One pass gives each single function.
    EXPECT_EQ(m.thermal_energy(s.v, s.t).value(), functions.internal_energy);
    EXPECT_EQ(m.thermal_entropy(s.v, s.t).value(), functions.entropy);
    EXPECT_EQ(m.thermal_helmholtz_free_energy(s.v, s.t).value(), functions.helmholtz_free_energy);
    EXPECT_EQ(m.heat_capacity_v(s.v, s.t).value(), functions.heat_capacity_v);
  }
}

TEST(DorogokupetsOganov2007, ThermalPressureVanishesExactlyAtTr) {
  const DorogokupetsOganov2007 m = model();
  for (double v : {0.6, 0.9, 1.1248, 1.3}) {
    EXPECT_EQ(m.thermal_pressure(v, 300.0).value(), 0.0);
    EXPECT_NE(m.absolute_thermal_pressure(v, 300.0).value(), 0.0);
  }
  EXPECT_EQ(ThermalEos::pressure(ThermalEos(m), 1.0, 300.0).value(),
            mgo_isotherm().pressure(1.0).value());
}

// With no anharmonic or electronic term and a defect exponential that
// underflows, the pressure is gamma/V times the weighted oscillator energies
// (zero points included), and at low temperature the energy tends to the
// zero-point energies.
TEST(DorogokupetsOganov2007, ReducesToTheQuasiHarmonicOscillators) {
  Parameters p = kParameters;
  p[14] = 0.0;
  p[16] = 0.0;
  p[18] = 1e6;
  const DorogokupetsOganov2007 m = model(p);
  const double v = 1.0;
  const double x = v / 1.1248;
  const double gamma = 0.5 + 1.0 * std::pow(x, 2.5);
  const double scale = std::pow(x, -0.5) * std::exp(1.0 / 2.5 * (1.0 - std::pow(x, 2.5)));
  const double t = 300.0;
  const double sum = kGasConstant * 1.5 *
                     (b_oscillator_energy(700.0 * scale, t, 1.5).value() +
                      b_oscillator_energy(300.0 * scale, t, 2.5).value() +
                      einstein_oscillator_energy(600.0 * scale, t).value() +
                      einstein_oscillator_energy(900.0 * scale, t).value());
  EXPECT_LT(relative(m.absolute_thermal_pressure(v, t).value(), gamma / v * sum / 10000.0), 1e-14);

  const double zero_point = kGasConstant * 1.5 *
                            (700.0 * scale * 0.5 / 3.0 + 300.0 * scale * 1.5 / 5.0 +
                             600.0 * scale / 2.0 + 900.0 * scale / 2.0);
  EXPECT_LT(relative(m.thermal_energy(v, 1.0).value(), zero_point), 1e-3);
  // The anharmonic term adds k_i*th_i^2/4 per oscillator to that limit.
  p[14] = 10.0;
  const double k = 10.0 * 1e-6 * std::pow(x, 5.0) / 6.0 * (kGasConstant * 1.5);
  const double anharmonic_limit =
      k / 4.0 * scale * scale * (700.0 * 700.0 + 300.0 * 300.0 + 600.0 * 600.0 + 900.0 * 900.0);
  EXPECT_LT(relative(model(p).thermal_energy(v, 1.0).value(), zero_point + anharmonic_limit),
            1e-3);
}

TEST(DorogokupetsOganov2007, TestsVolumeThenTemperature) {
  const DorogokupetsOganov2007 m = model();
  for (double bad : {0.0, -1.0, kNaN, kInf}) {
    EXPECT_EQ(m.thermal_functions(bad, -1.0).error().field, "volume");
    EXPECT_EQ(m.absolute_thermal_pressure(bad, kNaN).error().field, "volume");
    EXPECT_EQ(m.thermal_pressure(1.0, bad).error().field, "temperature");
    EXPECT_EQ(m.thermal_enthalpy(1.0, bad).error().field, "temperature");
    EXPECT_EQ(m.gruneisen_parameter(bad, 1000.0).error().field, "volume");
  }
  EXPECT_EQ(m.thermal_functions(1.0, kInf).error().message, "must be positive and finite");
}

}  // namespace
}  // namespace quandorix::thermal
