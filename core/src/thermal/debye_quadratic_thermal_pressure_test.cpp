#include "thermal/debye_quadratic_thermal_pressure.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "thermal/model_test_support.hpp"
#include "thermal/thermal_constants.hpp"
#include "thermal/thermal_derived.hpp"
#include "thermal/thermal_eos.hpp"

namespace quandorix::thermal {
namespace {

using namespace testing;

DebyeQuadraticThermalPressure model(double A = 2e-7, double m = 1.5) {
  return DebyeQuadraticThermalPressure::create(mgo_isotherm(), 300.0, 773.0, 1.524, 1.65, 2.0, A,
                                               m)
      .value();
}

MieGruneisenDebye plain_debye() {
  return MieGruneisenDebye::create(mgo_isotherm(), 300.0, 773.0, 1.524, 1.65, 2.0,
                                   DebyeTemperatureLaw::IntegratedGruneisen,
                                   ThermalPressureReference::ReferenceTemperature, std::nullopt)
      .value();
}

// mpmath at 40 digits, outside the project: P_th = gamma0*x^q*(E(T) - E(Tr))/V/10000
// + A*x^m*(T^2 - Tr^2), E = 3nRT*D3(theta/T), theta = theta0*exp(-(gamma0/q)*(x^q - 1)),
// P = P_BM3 + P_th; K_T = -V dP/dV and alpha = (dP/dT)_V/K_T by mpmath.diff.
struct State {
  double v, t, p, p_th, k, alpha, beta;
};
constexpr State kStates[] = {
    {1.0, 2000.0, 34.474849414745294781, 10.646975062269737209, 241.29495417571486945,
     0.000028463373142371460803, 0.0041443054763249790307},
    {0.9, 1000.0, 59.393639655874041662, 3.61810854300521142, 358.29977769652261559,
     0.000016289011764755114688, 0.0027909590299745955925},
    {1.2, 1500.0, -0.59999502096026085014, 8.512464579707884186, 115.37603406411941135,
     0.000066177721624880166339, 0.0086673112671237867613},
};

TEST(DebyeQuadraticThermalPressure, StatesAgreeWithTextbookFormulas) {
  const DebyeQuadraticThermalPressure m = model();
  for (const State& s : kStates) {
    const double v = s.v;
    const double t = s.t;
    testing::expect_pressure_quantities(m, {v, t, s.p, s.k, s.alpha});
    EXPECT_LE(relative(m.thermal_pressure(v, t).value(), s.p_th), 1e-13) << v;
  }
}

TEST(DebyeQuadraticThermalPressure, HoldsACompleteDefaultMieGruneisenDebyeRecord) {
  const DebyeQuadraticThermalPressure m = model();
  EXPECT_EQ(m.rt_eos, mgo_isotherm());
  EXPECT_EQ(m.mie_gruneisen_debye, plain_debye());
  EXPECT_EQ(m.mie_gruneisen_debye.Cvmax, 3.0 * 2.0 * kGasConstant);
  EXPECT_EQ(m.reference_temperature(), 300.0);
  EXPECT_EQ(m.reference_volume(), 1.1248);
  EXPECT_EQ(m.A, 2e-7);
  EXPECT_EQ(m.m, 1.5);
}

// With A = 0 every quantity is the Mie-Gruneisen-Debye one, bit for bit:
// the quadratic term is an exact zero added to the same thermal pressure.
TEST(DebyeQuadraticThermalPressure, WithoutTheQuadraticTermItIsTheMieGruneisenDebyeModel) {
  const ThermalEos quadratic = model(0.0, 1.5);
  const ThermalEos debye = plain_debye();
  const auto& q = std::get<DebyeQuadraticThermalPressure>(quadratic.model());
  const MieGruneisenDebye d = plain_debye();
  for (double v : {0.8, 1.0, 1.1248, 1.3}) {
    for (double t : {150.0, 300.0, 1800.0}) {
      EXPECT_EQ(ThermalEos::pressure(quadratic, v, t).value(),
                ThermalEos::pressure(debye, v, t).value());
      EXPECT_EQ(q.thermal_pressure(v, t).value(), d.thermal_pressure(v, t).value());
      EXPECT_EQ(finite_difference_bulk_modulus(q, v, t, 1e-6).value(),
                finite_difference_bulk_modulus(d, v, t, 1e-6).value());
      EXPECT_EQ(finite_difference_thermal_expansivity(q, v, t, 1e-5).value(),
                finite_difference_thermal_expansivity(d, v, t, 1e-5).value());
    }
    EXPECT_EQ(invert_volume(q, 20.0, 1500.0).value(), invert_volume(d, 20.0, 1500.0).value());
  }
}

TEST(DebyeQuadraticThermalPressure, ZeroAtTrAndAVolumeFreeTermForMZero) {
  const DebyeQuadraticThermalPressure m = model(-3e-7, 0.0);  // a negative A is accepted
  for (double v : {0.8, 1.0, 1.3}) {
    EXPECT_EQ(m.thermal_pressure(v, 300.0).value(), 0.0) << v;
    EXPECT_EQ(invert_temperature(m, mgo_isotherm().pressure(v).value(), v).value(), 300.0);
    // m = 0: the extra term is A*(T^2 - Tr^2) at every volume (to the
    // rounding of the sum it was added into).
    EXPECT_NEAR(m.thermal_pressure(v, 1000.0).value() -
                    plain_debye().thermal_pressure(v, 1000.0).value(),
                (1000.0 * 1000.0 - 300.0 * 300.0) * -3e-7, 1e-15)
        << v;
  }
  // The Debye part tests V first, before the quadratic term exists.
  EXPECT_EQ(m.thermal_pressure(0.0, -1.0).error(),
            EosError::invalid_state("volume", "must be positive and finite"));
  // An infinite x^m makes the term at Tr 0*inf.
  EXPECT_EQ(model(2e-7, 1e6).thermal_pressure(1.3, 300.0).error(), EosError::non_finite_result());
}

TEST(DebyeQuadraticThermalPressure, ChecksComeInOrder) {
  const std::array<double, 7> good = {300.0, 773.0, 1.524, 1.65, 2.0, 2e-7, 1.5};
  testing::expect_checks_in_order(
      good,
      {{0, 0.0, "Tr", "must be positive and finite"},
       {1, kInf, "theta0", "must be positive and finite"},
       {2, kNaN, "gamma0", "must be finite"},
       {3, -kInf, "q", "must be finite"},
       {4, 0.0, "n", "must be positive and finite"},
       {5, kNaN, "A", "must be finite"},
       {6, kInf, "m", "must be finite"}},
      [](const std::array<double, 7>& p) {
        return DebyeQuadraticThermalPressure::create(mgo_isotherm(), p[0], p[1], p[2], p[3], p[4],
                                                     p[5], p[6]);
      });
  // Negative gamma0 and q pass.
  EXPECT_TRUE(DebyeQuadraticThermalPressure::create(mgo_isotherm(), 300.0, 773.0, -0.5, -1.0, 2.0,
                                                    1e-7, 1.0));
}

TEST(DebyeQuadraticThermalPressure, UnreachablePressureEndsAtTheDebyeArgument) {
  EXPECT_EQ(invert_volume(model(), -50.0, 1000.0).error(),
            EosError::invalid_state("Debye-function argument", "must be positive and finite"));
}

// The temperature inversion evaluates the isochore: it is the thermal pressure
// bit for bit, failures included (a temperature so small that theta/T
// overflows, theta underflowing far out, a gamma or volume factor overflowing).
TEST(DebyeQuadraticThermalPressure, IsochoreIsTheThermalPressure) {
  for (const auto& m : {model(), model(2e-7, 1e6)}) {
    testing::expect_isochore_is_thermal_pressure(
        m, {0.0, -1.0, kNaN, 0.5, 0.9, 1.1248, 1.3, 60.0},
        {1e-310, 1.0, 150.0, 300.0, 1234.5, 3000.0, 2e6, 0.0, kNaN});
  }
}

}  // namespace
}  // namespace quandorix::thermal
