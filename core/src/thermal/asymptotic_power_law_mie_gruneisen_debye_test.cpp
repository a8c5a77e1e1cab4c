#include "thermal/asymptotic_power_law_mie_gruneisen_debye.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "thermal/mie_gruneisen.hpp"
#include "thermal/model_test_support.hpp"
#include "thermal/thermal_constants.hpp"
#include "thermal/thermal_derived.hpp"

namespace quandorix::thermal {
namespace {

using namespace testing;
constexpr double kV0 = 1.1248;

AsymptoticPowerLawMieGruneisenDebye model(double a = 0.6, double b = 2.5) {
  return AsymptoticPowerLawMieGruneisenDebye::create(mgo_isotherm(), 300.0, 773.0, 1.524, a, b,
                                                     2.0)
      .value();
}

// mpmath at 40 digits, outside the project, from the textbook formulas:
// gamma = gamma0*(1 + a*(x^b - 1)), theta = theta0*exp(-gamma0*(a*(x^b - 1)/b +
// (1 - a)*ln x)), E = 3nRT*D3(theta/T) with D3 by mpmath.quad, S = nR*(4*D3(u) -
// 3*ln(1 - e^-u)), F = E - TS, P_vib = gamma*E/V/10000, H = E + V*P_vib*10000,
// G = F + V*P_vib*10000, P_th = gamma*(E(T) - E(Tr))/V/10000, P = P_BM3 + P_th;
// K_T = -V dP/dV, alpha = (dP/dT)_V/K_T, Cv = dE/dT by mpmath.diff,
// Cp = Cv + T*V*alpha^2*K_T*10000, K_S = K_T*Cp/Cv.
struct State {
  double v, t, p, p_th, e, s, f, h, g, p_vib, gamma, theta, k, alpha, beta, cv, cp, ks;
};
constexpr State kStates[] = {
    {1.0, 2000.0, 34.102563769791539566, 10.274689417315981994, 83754.501775228722195,
     105.97285100760144531, -128191.20023997416843, 191887.58492119910728,
     -20058.117094003783343, 10.813308314597038509, 1.2910718929015453306,
     911.54635357557811144, 245.39916823437438565, 0.00002597538563980351499,
     0.0040749934369986369174, 49.372448316950465292, 52.683966087803436388,
     261.8586255686316629},
    {0.9, 1000.0, 59.513750451566102924, 3.7382193386972726812, 33158.300955928953533,
     66.094623536759928114, -32936.32258083097458, 70735.469824501549935,
     4640.8462877416218212, 4.1752409853969551557, 1.133265812338117284,
     1035.3477603122053058, 360.00217748631706011, 0.00001654839957269245886,
     0.002777760976287450196, 47.312058951222725903, 48.199336790027796439,
     366.75356309679097772},
    {1.2, 1500.0, -1.1292389602701395091, 7.9832206403980055271, 62598.960466040312445,
     105.02830165561647183, -94943.492017384395306, 168052.02250287886918,
     10509.570019454161428, 8.7877551697365463945, 1.684581680778012668,
     696.86751293690094937, 116.57774031717226002, 0.000059429856380440117339,
     0.008577966919579216802, 49.352537380124300097, 56.763890387803405656,
     134.08441438487816393},
};

TEST(AsymptoticPowerLawMieGruneisenDebye, StatesAgreeWithTextbookFormulas) {
  const AsymptoticPowerLawMieGruneisenDebye m = model();
  for (const State& s : kStates) {
    const double v = s.v;
    const double t = s.t;
    testing::expect_pressure_quantities(m, {v, t, s.p, s.k, s.alpha});
    testing::expect_energy_quantities(m, s);
    EXPECT_LE(relative(finite_difference_heat_capacity_v(m, v, t).value(), s.cv), 1e-8) << v;
    EXPECT_LE(relative(heat_capacity_p_from_cv(m, v, t).value(), s.cp), 1e-8) << v;
    EXPECT_LE(relative(adiabatic_bulk_modulus_from_cv(m, v, t).value(), s.ks), 1e-8) << v;
  }
}

TEST(AsymptoticPowerLawMieGruneisenDebye, ChecksComeInOrder) {
  const std::array<double, 6> good = {300.0, 773.0, 1.524, 0.6, 2.5, 2.0};
  const auto build = [](const std::array<double, 6>& p) {
    return AsymptoticPowerLawMieGruneisenDebye::create(mgo_isotherm(), p[0], p[1], p[2], p[3],
                                                       p[4], p[5]);
  };
  testing::expect_checks_in_order(good,
                                  {{3, kNaN, "a", "must be finite"},
                                   {3, 1.5, "a", "must lie between zero and one"},
                                   {0, -1.0, "Tr", "must be positive and finite"},
                                   {1, 0.0, "theta0", "must be positive and finite"},
                                   {2, kInf, "gamma0", "must be finite"},
                                   {4, kNaN, "b", "must be finite"},
                                   {5, 0.0, "n", "must be positive and finite"}},
                                  build);
  const EosError outside = EosError::invalid_parameter("a", "must lie between zero and one");
  for (double a : {-1e-300, std::nextafter(1.0, 2.0), -0.5}) {
    EXPECT_EQ(build({300.0, 773.0, 1.524, a, 2.5, 2.0}).error(), outside) << a;
  }
  EXPECT_EQ(build({300.0, 773.0, 1.524, kInf, 2.5, 2.0}).error(),
            EosError::invalid_parameter("a", "must be finite"));
  for (double a : {0.0, -0.0, 1.0}) EXPECT_TRUE(build({300.0, 773.0, 1.524, a, 2.5, 2.0})) << a;
  const AsymptoticPowerLawMieGruneisenDebye m = build(good).value();
  EXPECT_EQ(m.rt_eos, mgo_isotherm());
  EXPECT_EQ(m.Tr, 300.0);
  EXPECT_EQ(m.a, 0.6);
  EXPECT_EQ(m.b, 2.5);
  EXPECT_EQ(m.n, 2.0);
}

TEST(AsymptoticPowerLawMieGruneisenDebye, LimitingLawsOfTheGruneisenParameter) {
  for (double v : {0.7, 0.95, 1.3}) {
    const double x = v / kV0;
    // a = 0 and b = 0: a constant gamma and theta0*x^-gamma0.
    for (const AsymptoticPowerLawMieGruneisenDebye& m : {model(0.0, 2.5), model(0.6, 0.0)}) {
      EXPECT_EQ(m.gruneisen_parameter(v).value(), 1.524) << v;
      EXPECT_LE(relative(m.characteristic_temperature(v).value(), 773.0 * std::pow(x, -1.524)),
                4e-16)
          << v;
    }
    // a = 1: gamma0*x^b, and the theta of the integrated Mie-Gruneisen law
    // with q = b.
    const AsymptoticPowerLawMieGruneisenDebye pure = model(1.0, 2.5);
    const MieGruneisenDebye mgd =
        MieGruneisenDebye::create(mgo_isotherm(), 300.0, 773.0, 1.524, 2.5, 2.0,
                                  DebyeTemperatureLaw::IntegratedGruneisen,
                                  ThermalPressureReference::ReferenceTemperature, std::nullopt)
            .value();
    EXPECT_LE(relative(pure.gruneisen_parameter(v).value(), 1.524 * std::pow(x, 2.5)), 4e-16);
    EXPECT_LE(relative(pure.characteristic_temperature(v).value(),
                       mgd.characteristic_temperature(v).value()),
              4e-16);
    EXPECT_LE(relative(pure.thermal_pressure(v, 1700.0).value(),
                       mgd.thermal_pressure(v, 1700.0).value()),
              1e-14);
  }
  // At V0 gamma0 and theta0 exactly, for every a and b.
  for (double a : {0.0, 0.3, 1.0}) {
    for (double b : {-1.5, 0.0, 2.5}) {
      EXPECT_EQ(model(a, b).gruneisen_parameter(kV0).value(), 1.524);
      EXPECT_EQ(model(a, b).characteristic_temperature(kV0).value(), 773.0);
    }
  }
}

TEST(AsymptoticPowerLawMieGruneisenDebye, ThermalPressureIsMeasuredFromTr) {
  const AsymptoticPowerLawMieGruneisenDebye m = model();
  for (double v : {0.7, 1.0, kV0, 1.3}) {
    EXPECT_EQ(m.thermal_pressure(v, 300.0).value(), 0.0) << v;
    EXPECT_EQ(thermal_pressure_increment(m, v, 1234.0).value(),
              m.thermal_pressure(v, 1234.0).value());
    // The inversion at the isotherm pressure returns Tr itself.
    EXPECT_EQ(invert_temperature(m, mgo_isotherm().pressure(v).value(), v).value(), 300.0);
  }
  // At high temperature (theta/T < 0.001, the series of D3) the energy is
  // 3nR*(T - 3*theta/8 + theta^2/(20T)).
  const double theta = m.characteristic_temperature(1.0).value();
  const double t = 2e6;
  const double expected = 3.0 * 2.0 * kGasConstant * (t - 3.0 * theta / 8.0 + theta * theta / (20.0 * t));
  EXPECT_LE(relative(m.thermal_energy(1.0, t).value(), expected), 1e-15);
}

TEST(AsymptoticPowerLawMieGruneisenDebye, StateTestsComeInTheirOrder) {
  const AsymptoticPowerLawMieGruneisenDebye m = model();
  const EosError bad_t = EosError::invalid_state("temperature", "must be positive and finite");
  const EosError bad_v = EosError::invalid_state("volume", "must be positive and finite");
  // Temperature before volume ...
  EXPECT_EQ(m.thermal_pressure(0.0, 0.0).error(), bad_t);
  EXPECT_EQ(m.thermal_energy(0.0, 0.0).error(), bad_t);
  EXPECT_EQ(m.thermal_entropy(-1.0, kNaN).error(), bad_t);
  EXPECT_EQ(m.thermal_helmholtz_free_energy(0.0, -1.0).error(), bad_t);
  EXPECT_EQ(m.thermal_enthalpy(0.0, kInf).error(), bad_t);
  EXPECT_EQ(m.thermal_gibbs_free_energy(0.0, 0.0).error(), bad_t);
  EXPECT_EQ(total_pressure(m, 0.0, -1.0).error(), bad_t);
  EXPECT_EQ(m.thermal_energy(0.0, 300.0).error(), bad_v);
  // ... except in the vibrational pressure, gamma and theta.
  EXPECT_EQ(m.vibrational_pressure(0.0, 0.0).error(), bad_v);
  EXPECT_EQ(m.gruneisen_parameter(-1.0).error(), bad_v);
  EXPECT_EQ(m.characteristic_temperature(kNaN).error(), bad_v);
  // A gamma that overflows fails before T is looked at.
  EXPECT_EQ(model(0.6, 6000.0).vibrational_pressure(1.3, 0.0).error(),
            EosError::non_finite_result());
}

// A pressure the model cannot reach on expansion: the search walks out until
// theta(V) underflows to 0, and the Debye function refuses theta/T = 0
// before the walk runs out of trials.
TEST(AsymptoticPowerLawMieGruneisenDebye, UnreachablePressureEndsAtTheDebyeArgument) {
  const AsymptoticPowerLawMieGruneisenDebye m = model();
  EXPECT_EQ(invert_volume(m, -50.0, 1000.0).error(),
            EosError::invalid_state("Debye-function argument", "must be positive and finite"));
}

// The temperature inversion evaluates the isochore: it is the thermal pressure
// bit for bit, failures included (a temperature so small that theta/T
// overflows, theta underflowing far out, a gamma or volume factor overflowing).
TEST(AsymptoticPowerLawMieGruneisenDebye, IsochoreIsTheThermalPressure) {
  for (const auto& m : {model(), model(0.6, 6000.0)}) {
    testing::expect_isochore_is_thermal_pressure(
        m, {0.0, -1.0, kNaN, 0.5, 0.9, 1.1248, 1.3, 60.0},
        {1e-310, 1.0, 150.0, 300.0, 1234.5, 3000.0, 2e6, 0.0, kNaN});
  }
}

}  // namespace
}  // namespace quandorix::thermal
