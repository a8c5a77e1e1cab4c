/*
 * Tests LinearUsUpHugoniot through evaluate and direct calls. It uses hand-worked and
 * high-precision reference values, and checks the jump conditions that tie the volume and
 * particle-velocity forms together. It round-trips pressure to volume and checks the reference
 * state at v0. It checks the exact error and check order for bad volumes, particle velocities,
 * pressures, names and constructor arguments, and pins the text form. expect_table runs rows of
 * (name, input, expected) under a relative tolerance.
 */
#include "eos/linear_us_up_hugoniot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <span>
#include <string_view>

namespace quandorix::eos {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The names whose input is a volume. "volume" is left out because it takes a pressure. The list
// lets one bad volume be checked against every method at once.
constexpr std::string_view kVolumeQuantities[] = {
    "density",         "pressure",          "shock_velocity",
    "tangent_modulus", "particle_velocity", "specific_internal_energy_change",
};
// The names whose input is a particle velocity; all of them run through the same particle-velocity
// checks.
constexpr std::string_view kParticleVelocityQuantities[] = {
    "volume_from_particle_velocity",
    "pressure_from_particle_velocity",
    "shock_velocity_from_particle_velocity",
};

// A creation failure is recorded as a test failure. Callers pass only parameters that create
// accepts.
LinearUsUpHugoniot make(double v0, double rho0, double c0, double s, double p0) {
  const EosResult<LinearUsUpHugoniot> h = LinearUsUpHugoniot::create(v0, rho0, c0, s, p0);
  EXPECT_TRUE(h.has_value());
  return *h;
}

struct Expected {
  std::string_view quantity;
  double value;
  double result;
};

// The tolerance scales with |expected|. With relative = 0x1p-52 and an expected value in [1, 2),
// that is one to two units in the last place.
void expect_table(const LinearUsUpHugoniot& h, std::initializer_list<Expected> cases,
                  double relative) {
  for (const Expected& c : cases) {
    const EosResult<double> r = h.evaluate(c.quantity, c.value);
    // ASSERT ends the loop at the first failing row, so *r is read only when it holds a value.
    ASSERT_TRUE(r.has_value()) << c.quantity << " at " << c.value;
    EXPECT_NEAR(*r, c.result, relative * std::fabs(c.result)) << c.quantity << " at " << c.value;
  }
}

TEST(LinearUsUpHugoniot, UnitMaterialWorkedByHand) {
  // v0 = rho0 = c0 = 1, s = 2. At V = 0.75: eta = 1/4, 1 - s*eta = 1/2, so
  // Us = 2, up = 1/2, P_H = (1/4)/(1/4) + p0, -V dP/dV = 0.75*1.5/0.125 = 9,
  // rho = 4/3, E = (1 - 3/4)(p0 + P_H)/2. The particle-velocity forms at
  // up = 1/2 land on the same state.
  for (double p0 : {0.0, 0.5}) {
    // Running with two values of p0 shows that p0 shifts only the pressure rows, the energy row
    // and the "volume" input, not Us, up, the modulus or the density.
    const LinearUsUpHugoniot h = make(1.0, 1.0, 1.0, 2.0, p0);
    expect_table(h,
                 {
                     {"pressure", 0.75, 1.0 + p0},
                     {"shock_velocity", 0.75, 2.0},
                     {"particle_velocity", 0.75, 0.5},
                     {"tangent_modulus", 0.75, 9.0},
                     {"density", 0.75, 4.0 / 3.0},
                     {"specific_internal_energy_change", 0.75, 0.25 * (1.0 + 2.0 * p0) * 0.5},
                     {"volume", 1.0 + p0, 0.75},
                     {"volume_from_particle_velocity", 0.5, 0.75},
                     {"pressure_from_particle_velocity", 0.5, 1.0 + p0},
                     {"shock_velocity_from_particle_velocity", 0.5, 2.0},
                 },
                 0x1p-52);
    // Half the reference volume is the limit eta = 1/s of the linear law.
    for (std::string_view q : kVolumeQuantities) {
      // V = 0.5 is eta = 0.5 = 1/s, the limit itself. Every volume-based name rejects it in the
      // same way.
      const EosResult<double> r = h.evaluate(q, 0.5);
      ASSERT_FALSE(r.has_value()) << q;
      EXPECT_EQ(r.error(), EosError::outside_invertible_range()) << q;
    }
  }
}

TEST(LinearUsUpHugoniot, AluminiumLikeMaterialAgainstExactArithmetic) {
  // v0 = 1/2.7, rho0 = 2.7, c0 = 5.35, s = 1.34, p0 = 0. References: the
  // formulas in exact rational arithmetic (Python fractions) on the same
  // doubles, rounded once.
  const LinearUsUpHugoniot h = make(1.0 / 2.7, 2.7, 5.35, 1.34, 0.0);
  // The relative tolerance of 1e-14 leaves room for a few roundings in each formula.
  expect_table(h,
               {
                   {"shock_velocity", 0.3, 7.177354440568822},
                   {"particle_velocity", 0.3, 1.363697343708076},
                   {"pressure", 0.3, 26.42689580072868},
                   {"tangent_modulus", 0.3, 189.6240705237125},
                   {"density", 0.3, 3.3333333333333335},
                   {"specific_internal_energy_change", 0.3, 0.9298352226182311},
                   {"shock_velocity", 0.25, 9.477413640389724},
                   {"particle_velocity", 0.25, 3.08015943312666},
                   {"pressure", 0.25, 78.81825157044217},
                   {"tangent_modulus", 0.25, 416.2808753141627},
                   {"density", 0.25, 4.0},
                   {"specific_internal_energy_change", 0.25, 4.743691066739574},
               },
               1e-14);

  // Jump conditions across the shock: P - p0 = rho0 Us up, V = v0 (1 - up/Us),
  // and with p0 = 0 the energy jump is up^2 / 2 (to the rounding of rho0*v0).
  for (double v : {0.36, 0.3, 0.2, 0.1}) {
    const double us = *h.shock_velocity(v);
    const double up = *h.particle_velocity(v);
    // With p0 = 0 and rho0 = 2.7, the momentum jump reduces to P = rho0 Us up.
    EXPECT_NEAR(*h.pressure(v), 2.7 * us * up, 1e-13 * *h.pressure(v)) << v;
    EXPECT_NEAR(*h.volume_from_particle_velocity(up), v, 1e-14) << v;
    EXPECT_NEAR(*h.pressure_from_particle_velocity(up), *h.pressure(v), 1e-13 * *h.pressure(v));
    // (1/rho0 - 1/rho) is v0 eta, and P = rho0 Us up with up = eta Us, so E = up^2/2 times
    // rho0*v0, which is 1 up to rounding.
    EXPECT_NEAR(*h.specific_internal_energy_change(v), 0.5 * up * up, 1e-13 * up * up) << v;
    // K_H = -V dP_H/dV against a central difference.
    const double dv = 1e-7 * v;
    const double slope = (*h.pressure(v + dv) - *h.pressure(v - dv)) / (2.0 * dv);
    EXPECT_NEAR(*h.tangent_modulus(v), -v * slope, 1e-6 * *h.tangent_modulus(v)) << v;
  }
}

TEST(LinearUsUpHugoniot, ReferenceVolumeIsTheReferenceState) {
  const double v0 = 1.0 / 2.7;
  const LinearUsUpHugoniot h = make(v0, 2.7, 5.35, 1.34, 0.3);
  // At v0, eta is exactly 0, so pressure, Us, up and the modulus come out exact. Density goes
  // through v0*rho0/v0 and is only checked to be near.
  EXPECT_EQ(*h.pressure(v0), 0.3);
  EXPECT_EQ(*h.shock_velocity(v0), 5.35);
  EXPECT_EQ(*h.particle_velocity(v0), 0.0);
  EXPECT_EQ(*h.tangent_modulus(v0), 2.7 * 5.35 * 5.35);
  EXPECT_NEAR(*h.density(v0), 2.7, 0x1p-52 * 2.7);
  EXPECT_NEAR(*h.specific_internal_energy_change(v0), 0.0, 1e-16);
  // A pressure equal to p0 gives b = 0 and returns v0 exactly. One step below p0 is outside the
  // branch.
  EXPECT_EQ(*h.evaluate("volume", 0.3), v0);
  const EosResult<double> below = h.evaluate("volume", std::nextafter(0.3, 0.0));
  ASSERT_FALSE(below.has_value());
  EXPECT_EQ(below.error(), EosError::outside_invertible_range());
}

TEST(LinearUsUpHugoniot, VolumeInvertsPressureOnTheCompressionBranch) {
  struct Case {
    double v0, rho0, c0, s, p0;
  };
  for (const Case c : {Case{1.0 / 2.7, 2.7, 5.35, 1.34, 0.0}, Case{1.0, 1.0, 1.0, 2.0, 0.5},
                       Case{0.125, 8.0, 3.9, 1.6, -2.0}, Case{2.0, 0.5, 0.4, 0.9, 1e-3}}) {
    const LinearUsUpHugoniot h = make(c.v0, c.rho0, c.c0, c.s, c.p0);
    // (v0 (1 - 1/s), v0]; with s < 1 the whole of (0, v0].
    const double limit = c.s > 1.0 ? c.v0 * (1.0 - 1.0 / c.s) : 0.0;
    for (int i = 0; i <= 40; ++i) {
      // i/40.5 stays below 1, so the largest i = 40 reaches about 0.988 of the way and stays
      // strictly inside the limit.
      const double v = c.v0 - (c.v0 - limit) * (i / 40.5);
      const EosResult<double> p = h.evaluate("pressure", v);
      ASSERT_TRUE(p.has_value()) << v;
      const EosResult<double> back = h.evaluate("volume", *p);
      ASSERT_TRUE(back.has_value()) << v;
      // The tolerance is absolute and scaled by v0, because the volumes range down toward the
      // limit.
      EXPECT_NEAR(*back, v, 1e-13 * c.v0) << c.s << " " << v;
    }
  }
}

TEST(LinearUsUpHugoniot, StateChecksInOrder) {
  const LinearUsUpHugoniot h = make(1.0, 1.0, 1.0, 2.0, 0.0);
  // The messages are spelled out, so the test also pins the exact text of each error.
  const EosError volume_bad = EosError::invalid_state("volume", "must be positive and finite");
  const EosError volume_large =
      EosError::invalid_state("volume", "must not exceed V0 on a compression Hugoniot");
  const EosError up_finite = EosError::invalid_parameter("particle_velocity", "must be finite");
  const EosError up_negative = EosError::invalid_state("particle_velocity", "must be non-negative");
  const EosError range = EosError::outside_invertible_range();

  struct Case {
    std::span<const std::string_view> quantities;
    double value;
    EosError error;
  };
  // For volumes the order is positive and finite, then at most v0, then the limit. For particle
  // velocities, finiteness is checked before the sign, so -inf reports "must be finite".
  const Case cases[] = {
      {kVolumeQuantities, 0.0, volume_bad},
      {kVolumeQuantities, -1.0, volume_bad},
      {kVolumeQuantities, kNaN, volume_bad},
      {kVolumeQuantities, kInf, volume_bad},
      {kVolumeQuantities, 1.5, volume_large},
      {kVolumeQuantities, std::nextafter(1.0, 2.0), volume_large},
      // A positive subnormal volume passes its check but lies beyond 1/s.
      {kVolumeQuantities, std::numeric_limits<double>::denorm_min(), range},
      {kVolumeQuantities, 0.25, range},
      {kParticleVelocityQuantities, kNaN, up_finite},
      {kParticleVelocityQuantities, -kInf, up_finite},
      {kParticleVelocityQuantities, kInf, up_finite},
      {kParticleVelocityQuantities, -1.0, up_negative},
      {kParticleVelocityQuantities, -std::numeric_limits<double>::denorm_min(), up_negative},
      // Us = s*up + c0 overflows.
      {kParticleVelocityQuantities, 1e308, EosError::non_finite_result()},
  };
  // Every name in a group must give the same error, so any method that skips the shared checks
  // shows up.
  for (const Case& c : cases) {
    for (std::string_view q : c.quantities) {
      const EosResult<double> r = h.evaluate(q, c.value);
      ASSERT_FALSE(r.has_value()) << q << " at " << c.value;
      EXPECT_EQ(r.error(), c.error) << q << " at " << c.value;
    }
  }

  // Zero particle velocity, of either sign, is the reference state.
  for (double up : {0.0, -0.0}) {
    // -0.0 passes the non-negative check. Us = c0 = 1 gives V = (1 - 0/1)*1 exactly.
    EXPECT_EQ(*h.evaluate("volume_from_particle_velocity", up), 1.0);
    EXPECT_EQ(*h.evaluate("pressure_from_particle_velocity", up), 0.0);
    EXPECT_EQ(*h.evaluate("shock_velocity_from_particle_velocity", up), 1.0);
  }
  // P = up*Us*rho0 overflows although Us does not.
  EXPECT_EQ(h.evaluate("pressure_from_particle_velocity", 1e200).error(),
            EosError::non_finite_result());
  // With s < 1 the volume of a fast particle velocity turns negative.
  const LinearUsUpHugoniot soft = make(1.0, 1.0, 1.0, 0.5, 0.0);
  // With s = 0.5 and up = 10, Us = 6, so V = 1 - 10/6 < 0, which is outside the range.
  EXPECT_EQ(soft.evaluate("volume_from_particle_velocity", 10.0).error(), range);
  // With up = 1, Us = 1.5, which gives exactly the expression on the right.
  EXPECT_EQ(*soft.evaluate("volume_from_particle_velocity", 1.0), 1.0 - 1.0 / 1.5);

  // "volume" takes a pressure.
  EXPECT_EQ(h.evaluate("volume", kNaN).error(),
            EosError::invalid_parameter("pressure", "must be finite"));
  EXPECT_EQ(h.evaluate("volume", kInf).error(),
            EosError::invalid_parameter("pressure", "must be finite"));
  // A pressure of -1 is below p0 = 0, so it is outside the range.
  EXPECT_EQ(h.evaluate("volume", -1.0).error(), range);
  // Overflowing P - p0 has no volume.
  const LinearUsUpHugoniot shifted = make(1.0, 1.0, 1.0, 2.0, -1e308);
  // P - p0 overflows to infinity, which makes b infinite and eta NaN; the final volume check then
  // rejects it.
  EXPECT_EQ(shifted.evaluate("volume", 1e308).error(), range);
}

TEST(LinearUsUpHugoniot, UnknownQuantityNamesFailBeforeTheValue) {
  const LinearUsUpHugoniot h = make(1.0, 1.0, 1.0, 2.0, 0.0);
  const EosError unknown = EosError::invalid_state("quantity", "unknown shock Hugoniot quantity");
  // The names differ from valid ones by case, surrounding spaces, length or an embedded NUL. Each
  // is also tried with NaN, which shows the name is checked before the value.
  const std::string_view names[] = {
      "", "Pressure", "pressure ", " pressure", "VOLUME", "volumes", "densit",
      "Specific_internal_energy_change", "pressure_from_particle_velocitY",
      "shock_velocity_from_particle_velocity ", "temperature", std::string_view("volume\0", 7),
  };
  for (std::string_view name : names) {
    for (double value : {0.75, kNaN}) {
      const EosResult<double> r = h.evaluate(name, value);
      ASSERT_FALSE(r.has_value()) << "'" << name << "'";
      EXPECT_EQ(r.error(), unknown) << "'" << name << "'";
    }
  }
}

TEST(LinearUsUpHugoniot, ConstructorChecksInOrder) {
  struct Case {
    double v0, rho0, c0, s, p0;
    EosError error;
  };
  const EosError v0 = EosError::invalid_parameter("V0", "must be positive and finite");
  const EosError rho0 = EosError::invalid_parameter("rho0", "must be positive and finite");
  const EosError c0 = EosError::invalid_parameter("c0", "must be positive and finite");
  const EosError s = EosError::invalid_parameter("s", "must be positive and finite");
  const EosError p0 = EosError::invalid_parameter("P0", "must be finite");
  // Each row also has later arguments that would fail, so the reported field shows the order of
  // checks. For example, NaN in all five slots reports V0.
  const Case cases[] = {
      {0.0, 1.0, 1.0, 1.0, 0.0, v0},
      {-0.0, 1.0, 1.0, 1.0, 0.0, v0},
      {kInf, 1.0, 1.0, 1.0, 0.0, v0},
      {kNaN, kNaN, kNaN, kNaN, kNaN, v0},
      {1.0, -2.7, 1.0, 1.0, 0.0, rho0},
      {1.0, kNaN, 0.0, 0.0, kInf, rho0},
      {1.0, 1.0, 0.0, 1.0, 0.0, c0},
      {1.0, 1.0, kInf, -1.0, kNaN, c0},
      {1.0, 1.0, 1.0, 0.0, 0.0, s},
      {1.0, 1.0, 1.0, kNaN, kInf, s},
      {1.0, 1.0, 1.0, 1.0, kInf, p0},
      {1.0, 1.0, 1.0, 1.0, -kInf, p0},
      {1.0, 1.0, 1.0, 1.0, kNaN, p0},
  };
  for (const Case& c : cases) {
    const EosResult<LinearUsUpHugoniot> h = LinearUsUpHugoniot::create(c.v0, c.rho0, c.c0, c.s, c.p0);
    ASSERT_FALSE(h.has_value());
    EXPECT_EQ(h.error(), c.error) << c.error.field;
  }
  // Subnormal and negative values pass where allowed, and rho0 need not be 1/v0.
  const double tiny = std::numeric_limits<double>::denorm_min();
  // denorm_min passes the positive-finite check for v0, c0 and s, and a negative p0 passes the
  // finite check.
  const EosResult<LinearUsUpHugoniot> h = LinearUsUpHugoniot::create(tiny, 7.0, tiny, tiny, -3.0);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->v0, tiny);
  EXPECT_EQ(h->rho0, 7.0);
  EXPECT_EQ(h->p0, -3.0);
}

TEST(LinearUsUpHugoniot, StructureText) {
  // The expected strings show how shortest_repr prints values: whole numbers keep ".0", very large
  // or small values use an exponent, 1/3 gets its shortest round-trip digits, and -0.0 keeps its
  // sign.
  EXPECT_EQ(make(10.0, 2.7, 5.35, 1.34, 0.0).structure_text(),
            "LinearUsUpHugoniot { v0: 10.0, rho0: 2.7, c0: 5.35, s: 1.34, p0: 0.0 }");
  EXPECT_EQ(make(1e16, 12345.0, 0.0001, 2.5e-5, -1e-5).structure_text(),
            "LinearUsUpHugoniot { v0: 1e16, rho0: 12345.0, c0: 0.0001, s: 2.5e-5, p0: -1e-5 }");
  EXPECT_EQ(make(1.0 / 3.0, 1.0, 1.0, 1.0, -0.0).structure_text(),
            "LinearUsUpHugoniot { v0: 0.3333333333333333, rho0: 1.0, c0: 1.0, s: 1.0, p0: -0.0 }");
}

}  // namespace
}  // namespace quandorix::eos
