#include "thermal/closed_form_thermal_pressures.hpp"

#include <gtest/gtest.h>

#include "thermal/thermal_derived.hpp"

#include <cmath>
#include <limits>

namespace quandorix::thermal {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const EosError kBadVolume = EosError::invalid_state("volume", "must be positive and finite");

eos::RtEos isotherm() {
  const double supplied[] = {10.0, 160.0, 4.5};
  return eos::RtEos::build(eos::RtEosVariant::Vinet, supplied).value();
}

TEST(LinearThermalPressure, ConstantAlphaKt) {
  const LinearThermalPressure m = LinearThermalPressure::create(isotherm(), 300.0, 0.004).value();
  for (const double v : {7.0, 10.0, 12.5}) {
    EXPECT_EQ(m.thermal_pressure(v, 300.0).value(), 0.0);
    EXPECT_EQ(total_pressure(m, v, 300.0).value(), isotherm().pressure(v).value());
    EXPECT_EQ(m.thermal_pressure(v, 1300.0).value(), 4.0);
    EXPECT_EQ(thermal_pressure_increment(m, v, 1300.0).value(), 4.0);
    // alpha = alpha_KT/K_T, K_T the isotherm's: the thermal part does not depend on V.
    const double k = isotherm().bulk_modulus(v).value();
    EXPECT_NEAR(finite_difference_bulk_modulus(m, v, 900.0, 1e-6).value() / k, 1.0, 1e-9);
    EXPECT_NEAR(finite_difference_thermal_expansivity(m, v, 900.0, 1e-5).value() * k / 0.004, 1.0,
                1e-9);
  }
  // The volume is tested first, although the formula does not use it.
  EXPECT_EQ(m.thermal_pressure(0.0, -1.0).error(), kBadVolume);
  EXPECT_EQ(m.thermal_pressure(-1.0, 400.0).error(), kBadVolume);

  // No thermal pressure coefficient, no expansion, exactly.
  const LinearThermalPressure rigid = LinearThermalPressure::create(isotherm(), 300.0, 0.0).value();
  EXPECT_EQ(finite_difference_thermal_expansivity(rigid, 9.0, 800.0, 1e-5).value(), 0.0);

  EXPECT_EQ(LinearThermalPressure::create(isotherm(), 0.0, kNaN).error(),
            EosError::invalid_parameter("Tr", "must be positive and finite"));
  EXPECT_EQ(LinearThermalPressure::create(isotherm(), 300.0, kInf).error(),
            EosError::invalid_parameter("alpha_KT", "must be finite"));
}

TEST(LogVolumeThermalPressure, AlphaKtLinearInLogVolume) {
  const LogVolumeThermalPressure m =
      LogVolumeThermalPressure::create(isotherm(), 300.0, 0.004, -0.002).value();
  EXPECT_EQ(m.thermal_pressure(10.0, 1300.0).value(), 4.0);  // at V0: alpha_KT_ref*(T - Tr)
  EXPECT_EQ(m.thermal_pressure(7.0, 300.0).value(), 0.0);
  EXPECT_EQ(total_pressure(m, 7.0, 300.0).value(), isotherm().pressure(7.0).value());
  // (alpha_KT_ref + dK_dT_V*ln(V0/V))*(T - Tr) by hand at V = V0/e.
  const double v = 10.0 / std::exp(1.0);
  EXPECT_NEAR(m.thermal_pressure(v, 800.0).value(), (0.004 - 0.002) * 500.0, 1e-15);
  EXPECT_EQ(thermal_pressure_increment(m, v, 800.0).value(), m.thermal_pressure(v, 800.0).value());

  // With dK_dT_V = 0 it is the linear model.
  const LogVolumeThermalPressure flat =
      LogVolumeThermalPressure::create(isotherm(), 300.0, 0.004, 0.0).value();
  const LinearThermalPressure linear = LinearThermalPressure::create(isotherm(), 300.0, 0.004).value();
  for (const double t : {100.0, 300.0, 2345.6}) {
    EXPECT_EQ(flat.thermal_pressure(8.5, t).value(), linear.thermal_pressure(8.5, t).value());
  }
  EXPECT_EQ(m.thermal_pressure(0.0, -1.0).error(), kBadVolume);

  EXPECT_EQ(LogVolumeThermalPressure::create(isotherm(), -300.0, kNaN, kNaN).error(),
            EosError::invalid_parameter("Tr", "must be positive and finite"));
  EXPECT_EQ(LogVolumeThermalPressure::create(isotherm(), 300.0, kNaN, kNaN).error(),
            EosError::invalid_parameter("alpha_KT_ref", "must be finite"));
  EXPECT_EQ(LogVolumeThermalPressure::create(isotherm(), 300.0, 0.0, -kInf).error(),
            EosError::invalid_parameter("dK_dT_V", "must be finite"));
}

SecondOrderTaylorThermalPressure taylor(double eta0, double c0, double c1, double c2, double c3,
                                        double c4, double c5) {
  return SecondOrderTaylorThermalPressure::create(isotherm(), 300.0, eta0, c0, c1, c2, c3, c4, c5)
      .value();
}

TEST(SecondOrderTaylorThermalPressure, ExpansionAboutTheReferenceState) {
  // Only the cross term: 0.5*c5*(T - Tr)*(1 - V/V0 - eta0), half of c5.
  const SecondOrderTaylorThermalPressure cross = taylor(0.05, 0.0, 0.0, 0.0, 0.0, 0.0, 0.02);
  EXPECT_NEAR(cross.thermal_pressure(8.0, 800.0).value(), 0.5 * 0.02 * 500.0 * (0.2 - 0.05), 1e-15);

  // Only c0: the same thermal pressure everywhere, no increment.
  const SecondOrderTaylorThermalPressure offset = taylor(0.0, 1.5, 0.0, 0.0, 0.0, 0.0, 0.0);
  for (const double t : {10.0, 300.0, 3000.0}) {
    EXPECT_EQ(offset.thermal_pressure(9.0, t).value(), 1.5);
    EXPECT_EQ(offset.thermal_pressure_increment(9.0, t).value(), 0.0);
    EXPECT_EQ(total_pressure(offset, 9.0, t).value(), isotherm().pressure(9.0).value() + 1.5);
  }

  // At Tr the thermal pressure is c0 + c1*deta + 0.5*c3*deta^2, the increment 0.
  const SecondOrderTaylorThermalPressure full = taylor(0.1, 0.5, 20.0, 0.003, 40.0, 1e-6, 0.01);
  const double deta = (1.0 - 9.0 / 10.0) - 0.1;  // 0 up to rounding
  EXPECT_NEAR(full.thermal_pressure(9.0, 300.0).value(), 0.5 + 20.0 * deta + 20.0 * deta * deta,
              1e-15);
  const double deta2 = 0.2 - 0.1;
  EXPECT_NEAR(full.thermal_pressure(8.0, 300.0).value(), 0.5 + 20.0 * deta2 + 20.0 * deta2 * deta2,
              1e-14);
  EXPECT_EQ(full.thermal_pressure_increment(8.0, 300.0).value(), 0.0);
  // Away from Tr the increment is c2*dT + 0.5*c4*dT^2 + 0.5*c5*dT*deta.
  EXPECT_NEAR(full.thermal_pressure_increment(8.0, 1300.0).value(),
              0.003 * 1000.0 + 0.5e-6 * 1e6 + 0.005 * 1000.0 * deta2, 1e-13);
  EXPECT_EQ(full.thermal_pressure(0.0, -1.0).error(), kBadVolume);
  EXPECT_EQ(full.thermal_pressure_increment(0.0, -1.0).error(), kBadVolume);
}

TEST(SecondOrderTaylorThermalPressure, ConstructionChecksInOrder) {
  const auto fails_on = [](double tr, double eta0, double c0, double c1, double c2, double c3,
                           double c4, double c5) {
    return SecondOrderTaylorThermalPressure::create(isotherm(), tr, eta0, c0, c1, c2, c3, c4, c5)
        .error();
  };
  EXPECT_EQ(fails_on(kInf, kNaN, 0, 0, 0, 0, 0, 0),
            EosError::invalid_parameter("Tr", "must be positive and finite"));
  EXPECT_EQ(fails_on(300, kNaN, kNaN, 0, 0, 0, 0, 0),
            EosError::invalid_parameter("eta0", "must be finite"));
  EXPECT_EQ(fails_on(300, 0, 0, kInf, 0, kNaN, 0, 0),
            EosError::invalid_parameter("c1", "must be finite"));
  EXPECT_EQ(fails_on(300, 0, 0, 0, 0, 0, 0, -kInf),
            EosError::invalid_parameter("c5", "must be finite"));
  const SecondOrderTaylorThermalPressure m = taylor(0.1, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(m.c3, 4.0);
  EXPECT_EQ(m.eta0, 0.1);
}

}  // namespace
}  // namespace quandorix::thermal
