// Test support for the thermal model records: an MgO-like isotherm, the
// relative error, and a check that a constructor's parameter checks come in
// their stated order.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "eos/rt_eos.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal::testing {

// Third-order Birch-Murnaghan, V0 = 1.1248, K0 = 160.2, K0' = 3.99.
inline eos::RtEos mgo_isotherm() {
  const double supplied[] = {1.1248, 160.2, 3.99};
  return eos::RtEos::build(eos::RtEosVariant::BM3, supplied).value();
}

inline double relative(double value, double reference) {
  return std::fabs(value - reference) / std::fabs(reference);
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
