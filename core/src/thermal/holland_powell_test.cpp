#include "thermal/holland_powell.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "thermal/model_test_support.hpp"
#include "thermal/thermal_derived.hpp"
#include "thermal/thermal_eos.hpp"

namespace quandorix::thermal {
namespace {

using namespace testing;
constexpr double kTr = 298.15;

HollandPowellThermalPressure holland_powell(double alpha0 = 3e-5) {
  return HollandPowellThermalPressure::create(mgo_isotherm(), kTr, 540.0, alpha0, 2.0).value();
}

// The Tait isotherm with the Holland-Powell K0'' = -K0'/K0 (so a > 1 and every
// volume is in its domain), or with a given K0''.
eos::RtEos tait(double k0_double_prime = -3.99 / 160.2) {
  return eos::RtEos::new_modified_tait(1.1248, 160.2, 3.99, k0_double_prime).value();
}

ThermalModifiedTait modified_tait(double k0_double_prime = -3.99 / 160.2) {
  return ThermalModifiedTait::create(tait(k0_double_prime).slots, kTr, 540.0, 3e-5, 2.0).value();
}

// mpmath at 40 digits, outside the project: Cv_E(T) = 3nR*u^2*e^u/(e^u - 1)^2,
// E_E(T) = 3nR*theta/(e^(theta/T) - 1), P_th = alpha0*K0/Cv_E(Tr)*(E_E(T) - E_E(Tr))
// = 0.00012572783587142238055*(E_E(T) - E_E(Tr)), Cv_E(Tr) = 38.225425314048467273;
// P = P_BM3 + P_th; K_T, alpha by mpmath.diff; Cp = Cv + T*V*alpha^2*K_T*10000,
// K_S = K_T*Cp/Cv; gamma = coefficient*V*10000.
struct State {
  double v, t, p, p_th, cv, cp, ks, gamma, k, alpha;
};
constexpr State kStates[] = {
    {1.0, 2000.0, 34.092991601440785319, 10.265117248965227746, 49.584815020576059707,
     52.691050239955533717, 265.9157670803946181, 1.2572783587142238055, 250.23953900500357892,
     0.000024912895497690204526},
    {0.9, 1000.0, 59.844055520142549459, 4.0685244072737192168, 48.691999192052244663,
     49.624187205206986665, 368.76771167096002471, 1.131550522842801425, 361.84042762222294608,
     0.000016918893565595012907},
    {1.2, 1500.0, -1.9581446622576301129, 7.1543149384105149233, 49.351471933343193153,
     55.001876008177092087, 136.6889766236414281, 1.5087340304570685666, 122.6467655837075424,
     0.000050591254760922427586},
};

// The same thermal part over the modified Tait isotherm
// ((((V/V0 + a - 1)/a)^(-1/c) - 1)/b): P, Cp, K_S, K_T, alpha.
struct TaitState {
  double v, t, p, cp, ks, k, alpha;
};
constexpr TaitState kTaitStates[] = {
    {1.0, 2000.0, 34.065723955859417781, 52.702555181742302238, 264.9923446076496725,
     249.31611653225863332, 0.000025005168423659420449},
    {0.9, 1000.0, 59.46771770275834473, 49.642956336159751239, 361.62603298214830582,
     354.6987489334112272, 0.000017259546872038919493},
    {1.2, 1500.0, -1.9588465616430127781, 54.999430002361184078, 136.74209222723729808,
     122.69988118730341239, 0.000050569354291196651788},
};

TEST(HollandPowellThermalPressure, StatesAgreeWithTheEinsteinFormulas) {
  const HollandPowellThermalPressure m = holland_powell();
  EXPECT_LE(relative(m.reference_heat_capacity, 38.225425314048467273), 1e-15);
  EXPECT_LE(relative(m.thermal_pressure_coefficient, 0.00012572783587142238055), 1e-15);
  for (const State& s : kStates) {
    const double v = s.v;
    const double t = s.t;
    testing::expect_pressure_quantities(m, {v, t, s.p, s.k, s.alpha});
    EXPECT_LE(relative(m.thermal_pressure(v, t).value(), s.p_th), 1e-14) << v;
    EXPECT_LE(relative(m.heat_capacity_v(v, t).value(), s.cv), 1e-14) << v;
    EXPECT_LE(relative(m.gruneisen_parameter(v).value(), s.gamma), 1e-15) << v;
    EXPECT_LE(relative(heat_capacity_p_from_cv(m, v, t).value(), s.cp), 1e-9) << v;
    EXPECT_LE(relative(adiabatic_bulk_modulus_from_cv(m, v, t).value(), s.ks), 1e-9) << v;
  }
}

TEST(ThermalModifiedTait, StatesAgreeWithTheTaitAndEinsteinFormulas) {
  const ThermalModifiedTait m = modified_tait();
  const HollandPowellThermalPressure hp = holland_powell();
  EXPECT_EQ(m.reference_volume(), 1.1248);
  for (const TaitState& s : kTaitStates) {
    const double v = s.v;
    const double t = s.t;
    testing::expect_pressure_quantities(m, {v, t, s.p, s.k, s.alpha});
    // The thermal part is the Holland-Powell one to the last bit.
    EXPECT_EQ(m.thermal_pressure(v, t).value(), hp.thermal_pressure(v, t).value());
    EXPECT_EQ(m.heat_capacity_v(v, t).value(), hp.heat_capacity_v(v, t).value());
    EXPECT_EQ(m.gruneisen_parameter(v).value(), hp.gruneisen_parameter(v).value());
    EXPECT_LE(relative(heat_capacity_p_from_cv(m, v, t).value(), s.cp), 1e-9) << v;
    EXPECT_LE(relative(adiabatic_bulk_modulus_from_cv(m, v, t).value(), s.ks), 1e-9) << v;
  }
  // Over the same Tait isotherm, the two records give the same pressures.
  const ThermalEos over_isotherm =
      HollandPowellThermalPressure::create(tait(), kTr, 540.0, 3e-5, 2.0).value();
  EXPECT_EQ(ThermalEos::pressure(over_isotherm, 0.95, 1400.0).value(),
            ThermalEos::pressure(ThermalEos(m), 0.95, 1400.0).value());
}

// Volumes from the closed form V = V0*(1 - a*(1 - (1 + b*(P - P_th(T)))^-c)).
TEST(ThermalModifiedTait, VolumesAreTheClosedFormOfTheTaitEquation) {
  const ThermalModifiedTait m = modified_tait();
  const double a = m.modified_tait[4];
  const double b = m.modified_tait[5];
  const double c = m.modified_tait[6];
  for (double p : {0.0001, 5.0, 25.0}) {
    for (double t : {300.0, 1000.0, 1800.0}) {
      const double p_th = m.thermal_pressure(1.0, t).value();
      const double closed = 1.1248 * (1.0 - a * (1.0 - std::pow(1.0 + b * (p - p_th), -c)));
      EXPECT_LE(relative(invert_volume(m, p, t).value(), closed), 1e-13) << p << " " << t;
    }
  }
}

TEST(HollandPowellThermalPressure, ThermalPressureDependsOnTemperatureOnly) {
  const HollandPowellThermalPressure m = holland_powell();
  for (double v : {0.5, 1.0, 2.0}) {
    EXPECT_EQ(m.thermal_pressure(v, kTr).value(), 0.0) << v;
    EXPECT_EQ(m.thermal_pressure(v, 1500.0).value(), m.thermal_pressure(1.0, 1500.0).value());
    EXPECT_EQ(m.heat_capacity_v(v, kTr).value(), m.reference_heat_capacity);
    EXPECT_EQ(thermal_pressure_increment(m, v, 900.0).value(), m.thermal_pressure(v, 900.0).value());
  }
  // gamma = coefficient*V*10000: linear in V.
  EXPECT_EQ(m.gruneisen_parameter(2.0).value(), 2.0 * m.gruneisen_parameter(1.0).value());
  const EosError bad_v = EosError::invalid_state("volume", "must be positive and finite");
  const EosError bad_t = EosError::invalid_state("temperature", "must be positive and finite");
  EXPECT_EQ(m.thermal_pressure(-1.0, 1500.0).error(), bad_v);
  EXPECT_EQ(m.thermal_pressure(-1.0, -1.0).error(), bad_v);
  EXPECT_EQ(m.heat_capacity_v(0.0, kNaN).error(), bad_v);
  EXPECT_EQ(m.heat_capacity_v(1.0, 0.0).error(), bad_t);
  EXPECT_EQ(m.gruneisen_parameter(kInf).error(), bad_v);
  // alpha0 = 0: no thermal pressure; a negative alpha0 a negative one above Tr.
  EXPECT_EQ(holland_powell(0.0).thermal_pressure(1.0, 2000.0).value(), 0.0);
  EXPECT_LT(holland_powell(-1e-5).thermal_pressure(1.0, 2000.0).value(), 0.0);
}

TEST(ThermalModifiedTait, OutsideTheTaitDomainOnlyTheThermalPressureIsAnswered) {
  // K0'' > 0 puts a < 1: volumes below (1 - a)*V0 are outside the domain.
  const ThermalModifiedTait m = modified_tait(0.01);
  const EosError domain =
      EosError::invalid_state("volume", "is outside the modified Tait EOS domain");
  EXPECT_EQ(total_pressure(m, 0.2, 1000.0).error(), domain);
  EXPECT_EQ(finite_difference_bulk_modulus(m, 0.2, 1000.0, 1e-6).error(), domain);
  EXPECT_EQ(heat_capacity_p_from_cv(m, 0.2, 1000.0).error(), domain);
  EXPECT_EQ(invert_temperature(m, 10.0, 0.2).error(), domain);
  EXPECT_TRUE(m.thermal_pressure(0.2, 1000.0).has_value());
}

TEST(HollandPowellThermalPressure, ChecksComeInOrderThenTheDerivedFields) {
  const std::array<double, 4> good = {kTr, 540.0, 3e-5, 2.0};
  const auto checks = {testing::ParameterCheck{0, 0.0, "Tr", "must be positive and finite"},
                       testing::ParameterCheck{1, kNaN, "theta", "must be positive and finite"},
                       testing::ParameterCheck{2, kInf, "alpha0", "must be finite"},
                       testing::ParameterCheck{3, -2.0, "n", "must be positive and finite"}};
  testing::expect_checks_in_order(good, checks, [](const std::array<double, 4>& p) {
    return HollandPowellThermalPressure::create(mgo_isotherm(), p[0], p[1], p[2], p[3]);
  });
  testing::expect_checks_in_order(good, checks, [](const std::array<double, 4>& p) {
    return ThermalModifiedTait::create(tait().slots, p[0], p[1], p[2], p[3]);
  });
  // theta/Tr so large that e^-u underflows: Cv_E(Tr) = 0 and an infinite
  // coefficient; so small that 1 - e^-u is 0: an infinite Cv_E(Tr).
  for (double theta : {1e6, 1e-20}) {
    EXPECT_EQ(HollandPowellThermalPressure::create(mgo_isotherm(), 1.0, theta, 3e-5, 2.0).error(),
              EosError::non_finite_result())
        << theta;
    EXPECT_EQ(ThermalModifiedTait::create(tait().slots, 1.0, theta, 3e-5, 2.0).error(),
              EosError::non_finite_result())
        << theta;
  }
  const HollandPowellThermalPressure m = holland_powell();
  EXPECT_EQ(m.rt_eos, mgo_isotherm());
  EXPECT_EQ(m.reference_heat_capacity, einstein_heat_capacity(540.0, 2.0, kTr));
  EXPECT_EQ(m.thermal_pressure_coefficient, 160.2 * 3e-5 / m.reference_heat_capacity);
  EXPECT_EQ(modified_tait().modified_tait, tait().slots);
}

}  // namespace
}  // namespace quandorix::thermal
