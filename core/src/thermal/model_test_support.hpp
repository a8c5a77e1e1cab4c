// Test support for the thermal model records: an MgO-like isotherm, the
// relative error, the non-finite values, the checks of the pressure and
// energy quantities at a state, and a check that a constructor's parameter
// checks come in their stated order.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "eos/rt_eos.hpp"
#include "thermal/state_checks.hpp"
#include "thermal/thermal_derived.hpp"

namespace quandorix::thermal::testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Third-order Birch-Murnaghan, V0 = 1.1248 J/bar per mole (MgO's 11.248
// cm^3/mol), K0 = 160.2 GPa, K0' = 3.99.
inline eos::RtEos mgo_isotherm() {
  const double supplied[] = {1.1248, 160.2, 3.99};
  return eos::RtEos::build(eos::RtEosVariant::BM3, supplied).value();
}

inline double relative(double value, double reference) {
  return std::fabs(value - reference) / std::fabs(reference);
}

// The pressure and what every model derives from it at one state, against
// independent values: P, K_T (the model's own or the central difference),
// alpha and beta_T = 1/K_T, and the two inversions back to the state. The
// central differences carry truncation and rounding of order 1e-10.
struct PressureState {
  double v, t, p, k, alpha;
};

template <ThermalModel M>
void expect_pressure_quantities(const M& m, const PressureState& s, double p_tolerance = 1e-13) {
  SCOPED_TRACE(::testing::Message() << "V = " << s.v << ", T = " << s.t);
  EXPECT_LE(relative(total_pressure(m, s.v, s.t).value(), s.p), p_tolerance);
  EXPECT_LE(relative(isothermal_bulk_modulus(m, s.v, s.t).value(), s.k), 1e-9);
  EXPECT_LE(relative(finite_difference_thermal_expansivity(m, s.v, s.t, 1e-5).value(), s.alpha),
            1e-7);
  EXPECT_LE(relative(compressibility_from_bulk_modulus(m, s.v, s.t).value(), 1.0 / s.k), 1e-9);
  EXPECT_LE(relative(invert_volume(m, s.p, s.t).value(), s.v), 1e-12);
  EXPECT_LE(relative(invert_temperature(m, s.p, s.v).value(), s.t), 1e-8);
}

// The thermal pressure, energies, vibrational pressure, gamma and theta of a
// Mie-Gruneisen-type model at one state (a record with v, t, p_th, e, s, f,
// h, g, p_vib, gamma, theta) against independent values: closed formulas and
// D3 to a few ulps; G = F + PV loses a digit to cancellation.
template <class M, class State>
void expect_energy_quantities(const M& m, const State& s) {
  const double v = s.v;
  const double t = s.t;
  EXPECT_LE(relative(m.thermal_pressure(v, t).value(), s.p_th), 1e-13) << v;
  EXPECT_LE(relative(m.thermal_energy(v, t).value(), s.e), 1e-13) << v;
  EXPECT_LE(relative(m.thermal_entropy(v, t).value(), s.s), 1e-13) << v;
  EXPECT_LE(relative(m.thermal_helmholtz_free_energy(v, t).value(), s.f), 1e-13) << v;
  EXPECT_LE(relative(m.thermal_enthalpy(v, t).value(), s.h), 1e-13) << v;
  EXPECT_LE(relative(m.thermal_gibbs_free_energy(v, t).value(), s.g), 1e-12) << v;
  EXPECT_LE(relative(m.vibrational_pressure(v, t).value(), s.p_vib), 1e-13) << v;
  EXPECT_LE(relative(m.gruneisen_parameter(v).value(), s.gamma), 1e-14) << v;
  EXPECT_LE(relative(m.characteristic_temperature(v).value(), s.theta), 1e-14) << v;
}

// A model's own isochore at V gives, at every temperature, the very double or
// failure of its thermal pressure at (V, T); at a volume it refuses, the
// thermal pressure at a valid temperature fails the same way.
template <HasOwnIsochore M>
void expect_isochore_is_thermal_pressure(const M& m, std::initializer_list<double> volumes,
                                         std::initializer_list<double> temperatures) {
  for (double v : volumes) {
    const auto along = m.isochore(v);
    if (!along) {
      EXPECT_EQ(along.error(), m.thermal_pressure(v, 1000.0).error()) << "V = " << v;
      continue;
    }
    for (double t : temperatures) {
      const EosResult<double> expected = m.thermal_pressure(v, t);
      const EosResult<double> actual = (*along)(t);
      ASSERT_EQ(actual.has_value(), expected.has_value()) << "V = " << v << ", T = " << t;
      if (expected) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*actual), std::bit_cast<std::uint64_t>(*expected))
            << "V = " << v << ", T = " << t;
      } else {
        EXPECT_EQ(actual.error(), expected.error()) << "V = " << v << ", T = " << t;
      }
    }
  }
}

// One parameter check: the parameter at `index` set to `bad` fails as
// InvalidParameter `field` `message`.
struct ParameterCheck {
  std::size_t index;
  double bad;
  std::string_view field;
  std::string_view message;
};

// For each check k in order, every parameter takes the bad value of its
// first check at or after k (the good value once none is left), so all later
// checks would fail too: the constructor must report check k.
template <std::size_t N, class Build>
void expect_checks_in_order(const std::array<double, N>& good,
                            std::initializer_list<ParameterCheck> checks, Build build) {
  const ParameterCheck* begin = checks.begin();
  for (const ParameterCheck* k = begin; k != checks.end(); ++k) {
    std::array<double, N> values = good;
    std::array<bool, N> set{};
    for (const ParameterCheck* c = k; c != checks.end(); ++c) {
      if (!set[c->index]) {
        values[c->index] = c->bad;
        set[c->index] = true;
      }
    }
    const auto result = build(values);
    ASSERT_FALSE(result.has_value()) << "check " << (k - begin);
    EXPECT_EQ(result.error(), EosError::invalid_parameter(k->field, k->message))
        << "check " << (k - begin) << " reported " << result.error().field << ": "
        << result.error().message;
  }
  EXPECT_TRUE(build(good).has_value());
}

}  // namespace quandorix::thermal::testing
