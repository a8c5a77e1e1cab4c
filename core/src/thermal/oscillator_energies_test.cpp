#include "thermal/oscillator_energies.hpp"

#include <gtest/gtest.h>

#include "thermal/thermal_constants.hpp"

#include <cmath>
#include <limits>

namespace quandorix::thermal {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kE = std::exp(1.0);

double relative(double value, double reference) {
  return std::fabs(value - reference) / std::fabs(reference);
}

TEST(OscillatorEnergies, EinsteinThermalEnergyAndItsLimits) {
  // theta = T: 3R*theta/(e - 1).
  EXPECT_LE(relative(einstein_thermal_energy(300.0, 1.0, 300.0).value(),
                     3.0 * kGasConstant * 300.0 / (kE - 1.0)),
            1e-12);
  // theta/T so large that e^(-theta/T) underflows: no thermal energy.
  EXPECT_EQ(einstein_thermal_energy(500.0, 1.0, 1e-300).value(), 0.0);
  // High temperature: 3nR*(T - theta/2 + theta^2/(12T) - ...).
  const double t = 1e6;
  EXPECT_LE(relative(einstein_thermal_energy(300.0, 2.0, t).value(),
                     6.0 * kGasConstant * (t - 150.0 + 300.0 * 300.0 / (12.0 * t))),
            1e-13);
  // theta = 0 is 0/0; an energy past the largest double overflows.
  EXPECT_EQ(einstein_thermal_energy(0.0, 1.0, 300.0).error(), EosError::non_finite_result());
  EXPECT_EQ(einstein_thermal_energy(1.0, 1e10, 1e305).error(), EosError::non_finite_result());
}

TEST(OscillatorEnergies, EinsteinOscillatorEnergyCarriesItsZeroPoint) {
  // theta/2 + theta/(e - 1) = 324.59...
  const double e = einstein_oscillator_energy(300.0, 300.0).value();
  EXPECT_LE(relative(e, 150.0 + 300.0 / (kE - 1.0)), 1e-14);
  EXPECT_NEAR(e, 324.593012, 1e-6);
  // Far below theta only the zero point is left.
  EXPECT_EQ(einstein_oscillator_energy(300.0, 1.0).value(), 150.0);
}

TEST(OscillatorEnergies, BOscillatorEnergyBetweenItsShapes) {
  EXPECT_NEAR(b_oscillator_energy(300.0, 300.0, 1.0).value(), 150.0, 1e-12);
  // d = 1: T^2/(T + theta), no zero point.
  for (const double t : {10.0, 300.0, 2500.0}) {
    EXPECT_LE(relative(b_oscillator_energy(700.0, t, 1.0).value(), t * t / (t + 700.0)), 1e-13)
        << t;
  }
  // Large d: the Einstein oscillator with zero point, to O(1/d).
  for (const double t : {50.0, 300.0, 2500.0}) {
    EXPECT_LE(relative(b_oscillator_energy(700.0, t, 1e6).value(),
                       einstein_oscillator_energy(700.0, t).value()),
              1e-5)
        << t;
  }
}

TEST(OscillatorEnergies, TemperatureIsTestedFirst) {
  const EosError expected = EosError::invalid_state("temperature", "must be positive and finite");
  for (const double t : {0.0, -0.0, -1.0, kNaN, kInf}) {
    EXPECT_EQ(einstein_thermal_energy(kNaN, kNaN, t).error(), expected) << t;
    EXPECT_EQ(einstein_oscillator_energy(kNaN, t).error(), expected) << t;
    EXPECT_EQ(b_oscillator_energy(kNaN, t, kNaN).error(), expected) << t;
  }
}

}  // namespace
}  // namespace quandorix::thermal
