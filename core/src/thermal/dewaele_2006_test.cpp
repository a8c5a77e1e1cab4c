#include "thermal/dewaele_2006.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "thermal/model_test_support.hpp"
#include "thermal/thermal_derived.hpp"

namespace quandorix::thermal {
namespace {

using namespace testing;
constexpr double kV0 = 1.1248;

Dewaele2006 model(double gamma0 = 1.5, double gamma_inf = 0.8, double a = 2e-5, double e = 3e-5) {
  return Dewaele2006::create(mgo_isotherm(), 300.0, 800.0, gamma0, gamma_inf, 2.0, a, 3.0, e, 1.5,
                             2.0)
      .value();
}

// mpmath at 40 digits, outside the project: gamma = gamma_inf + (gamma0 -
// gamma_inf)*x^beta, theta = theta0*x^-gamma_inf*exp((gamma0 - gamma_inf)/beta*
// (1 - x^beta)), P_vib = gamma*(E(T) - E(Tr))/V/10000 with E = 3nRT*D3(theta/T),
// P_k = a*k*1.5nR*x^k*(T^2 - Tr^2)/V/10000 for (3, 2e-5) and (1.5, 3e-5),
// P = P_BM3 + P_vib + P_anh + P_el; K_T, alpha by mpmath.diff.
struct State {
  double v, t, p, p_th, p_vib, p_anh, p_el, gamma, theta, k, alpha, beta;
};
constexpr State kStates[] = {
    {1.0, 2000.0, 35.328721403563589402, 11.50084705108803183, 10.721741205759427281,
     0.41120418360416520854, 0.36790166172443934004, 1.3532831251555515986,
     945.82196980809266396, 249.37484744770884636, 0.000029967893632371537973,
     0.0040100275157449027209},
    {0.9, 1000.0, 59.992904596855753857, 4.2173734839869236151, 4.058624437701663957,
     0.077518824484560147113, 0.081230221800699510976, 1.2481593313759967949,
     1084.5329019501948376, 361.16332125889172195, 0.000019041316179869468281,
     0.0027688304463319870679},
    {1.2, 1500.0, -1.0248165985559921141, 8.0876430021121529221, 7.5378925618397047428,
     0.32711240222056149991, 0.22263803805188667937, 1.596727700223994302,
     723.77084205138032926, 120.63474378233758595, 0.00006071944048305902469,
     0.008289485836719722292},
};

TEST(Dewaele2006, StatesAgreeWithTextbookFormulas) {
  const Dewaele2006 m = model();
  for (const State& s : kStates) {
    const double v = s.v;
    const double t = s.t;
    testing::expect_pressure_quantities(m, {v, t, s.p, s.k, s.alpha});
    EXPECT_LE(relative(m.thermal_pressure(v, t).value(), s.p_th), 1e-13) << v;
    EXPECT_LE(relative(m.vibrational_pressure_increment(v, t).value(), s.p_vib), 1e-13) << v;
    EXPECT_LE(relative(m.anharmonic_pressure_increment(v, t).value(), s.p_anh), 1e-14) << v;
    EXPECT_LE(relative(m.electronic_pressure_increment(v, t).value(), s.p_el), 1e-14) << v;
    EXPECT_LE(relative(m.gruneisen_parameter(v).value(), s.gamma), 1e-15) << v;
    EXPECT_LE(relative(m.characteristic_temperature(v).value(), s.theta), 1e-14) << v;
  }
}

TEST(Dewaele2006, EveryPartVanishesAtTr) {
  const Dewaele2006 m = model();
  for (double v : {0.6, 0.9, kV0, 1.4}) {
    EXPECT_EQ(m.thermal_pressure(v, 300.0).value(), 0.0) << v;
    EXPECT_EQ(m.vibrational_pressure_increment(v, 300.0).value(), 0.0) << v;
    EXPECT_EQ(m.anharmonic_pressure_increment(v, 300.0).value(), 0.0) << v;
    EXPECT_EQ(m.electronic_pressure_increment(v, 300.0).value(), 0.0) << v;
    EXPECT_EQ(thermal_pressure_increment(m, v, 1700.0).value(), m.thermal_pressure(v, 1700.0).value());
  }
  // Zero coefficients (a negative zero too) make the quadratic parts exactly 0.
  const Dewaele2006 harmonic = model(1.5, 0.8, 0.0, -0.0);
  EXPECT_EQ(harmonic.anharmonic_pressure_increment(1.0, 2000.0).value(), 0.0);
  EXPECT_EQ(harmonic.electronic_pressure_increment(1.0, 2000.0).value(), 0.0);
  EXPECT_EQ(harmonic.thermal_pressure(1.0, 2000.0).value(),
            harmonic.vibrational_pressure_increment(1.0, 2000.0).value());
}

TEST(Dewaele2006, GruneisenParameterAndThetaAtAndAwayFromV0) {
  // theta0 at V0 exactly; gamma0 exactly while gamma0 - gamma_inf is exact
  // (gamma0 <= 2*gamma_inf) ...
  EXPECT_EQ(model().characteristic_temperature(kV0).value(), 800.0);
  EXPECT_EQ(model().gruneisen_parameter(kV0).value(), 1.5);
  // ... and within an ulp once it is not: 0.6 + (1.7 - 0.6) rounds up.
  const Dewaele2006 wide = model(1.7, 0.6);
  EXPECT_EQ(wide.characteristic_temperature(kV0).value(), 800.0);
  EXPECT_EQ(wide.gruneisen_parameter(kV0).value(), std::nextafter(1.7, 2.0));
  // gamma_inf = gamma0: a constant gamma and theta0*x^-gamma0.
  const Dewaele2006 constant = model(1.5, 1.5);
  for (double v : {0.7, 1.3}) {
    EXPECT_EQ(constant.gruneisen_parameter(v).value(), 1.5);
    EXPECT_LE(relative(constant.characteristic_temperature(v).value(),
                       800.0 * std::pow(v / kV0, -1.5)),
              4e-16);
  }
  // gamma ignores nothing but needs a valid volume; gamma_inf = 0 is accepted.
  EXPECT_EQ(model(1.5, 0.0).gruneisen_parameter(-1.0).error(),
            EosError::invalid_state("volume", "must be positive and finite"));
}

TEST(Dewaele2006, StateTestsAndDebyeFailures) {
  const Dewaele2006 m = model();
  const EosError bad_v = EosError::invalid_state("volume", "must be positive and finite");
  const EosError bad_t = EosError::invalid_state("temperature", "must be positive and finite");
  EXPECT_EQ(m.thermal_pressure(0.0, -1.0).error(), bad_v);
  EXPECT_EQ(m.anharmonic_pressure_increment(-1.0, kNaN).error(), bad_v);
  EXPECT_EQ(m.electronic_pressure_increment(1.0, 0.0).error(), bad_t);
  EXPECT_EQ(m.vibrational_pressure_increment(1.0, kInf).error(), bad_t);
  // theta/T overflows for a subnormal temperature.
  const EosError debye = EosError::invalid_state("Debye-function argument", "must be positive and finite");
  EXPECT_EQ(m.thermal_pressure(1.0, 1e-310).error(), debye);
  // An unreachable pressure: theta underflows on the expansion search.
  EXPECT_EQ(invert_volume(m, -50.0, 1000.0).error(), debye);
}

TEST(Dewaele2006, ChecksComeInOrder) {
  // Tr, theta0, gamma0, gamma_inf, beta, anharmonic_a, anharmonic_m,
  // electronic_e, electronic_g, n
  const std::array<double, 10> good = {300.0, 800.0, 1.5, 0.8, 2.0, 2e-5, 3.0, 3e-5, 1.5, 2.0};
  testing::expect_checks_in_order(
      good,
      {{2, 0.0, "gamma0", "must be positive and finite"},
       {3, kNaN, "gamma_inf", "must be finite"},
       {3, -0.1, "gamma_inf", "must not be negative"},
       {3, std::nextafter(1.5, 2.0), "gamma_inf", "must not exceed gamma0"},
       {0, -300.0, "Tr", "must be positive and finite"},
       {1, kInf, "theta0", "must be positive and finite"},
       {4, 0.0, "beta", "must be positive and finite"},
       {5, kInf, "anharmonic_a", "must be finite"},
       {5, -1e-9, "anharmonic_a", "must not be negative"},
       {6, 0.0, "anharmonic_m", "must be positive and finite"},
       {7, kNaN, "electronic_e", "must be finite"},
       {7, -1e-9, "electronic_e", "must not be negative"},
       {8, -1.0, "electronic_g", "must be positive and finite"},
       {9, kNaN, "n", "must be positive and finite"}},
      [](const std::array<double, 10>& p) {
        return Dewaele2006::create(mgo_isotherm(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7],
                                   p[8], p[9]);
      });
}

// The temperature inversion evaluates the isochore: it is the thermal pressure
// bit for bit, failures included (a temperature so small that theta/T
// overflows, theta underflowing far out, a gamma or volume factor overflowing).
TEST(Dewaele2006, IsochoreIsTheThermalPressure) {
  for (const auto& m : {model(), model(1.7, 0.6)}) {
    testing::expect_isochore_is_thermal_pressure(
        m, {0.0, -1.0, kNaN, 0.5, 0.9, 1.1248, 1.3, 60.0},
        {1e-310, 1.0, 150.0, 300.0, 1234.5, 3000.0, 2e6, 0.0, kNaN});
  }
}

}  // namespace
}  // namespace quandorix::thermal
