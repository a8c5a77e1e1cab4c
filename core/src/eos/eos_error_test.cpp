/*
 * Checks the EosError factories and value predicates from eos_error.hpp. For each error kind it
 * checks the display text and its code string. It probes the positive, finite and non-negative
 * tests at signed zeros, subnormals, infinities and NaN. It also checks that finite_result passes
 * finite values through and turns non-finite ones into a NonFiniteResult error.
 */
#include "eos/eos_error.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quandorix::eos {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSubnormal = 4.9406564584124654e-324;

// Each row pairs a factory call with its exact display text and code. Parameter errors read
// "invalid parameter <field>: <message>" and state errors read "invalid state variable <field>:
// <message>". The kinds without arguments carry fixed text.
TEST(EosError, DisplayTextByKind) {
  struct Case {
    EosError error;
    const char* text;
    const char* code;
  };
  const Case cases[] = {
      {EosError::invalid_parameter("K0", kMustBePositiveAndFinite),
       "invalid parameter K0: must be positive and finite", "eos.invalid_parameter"},
      {EosError::invalid_parameter("K0_prime/K0_double_prime", "produce a singular modified Tait EOS"),
       "invalid parameter K0_prime/K0_double_prime: produce a singular modified Tait EOS",
       "eos.invalid_parameter"},
      {EosError::invalid_state("volume", "is outside the Baonza EOS pseudospinodal domain"),
       "invalid state variable volume: is outside the Baonza EOS pseudospinodal domain",
       "eos.invalid_state"},
      {EosError::outside_invertible_range(), "state is outside the model's invertible range",
       "eos.outside_invertible_range"},
      {EosError::bracketing_failed(), "failed to bracket a root", "eos.bracketing_failed"},
      {EosError::convergence_failed(), "numerical solver failed to converge",
       "eos.convergence_failed"},
      {EosError::non_finite_result(), "model returned a non-finite result",
       "eos.non_finite_result"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.display_text(), c.text);
    EXPECT_EQ(c.error.code(), c.code);
  }
  // The factories without arguments leave field and message empty, so their display text cannot
  // come from those members.
  EXPECT_TRUE(EosError::non_finite_result().field.empty());
  EXPECT_TRUE(EosError::non_finite_result().message.empty());
}

TEST(EosError, ValuePredicates) {
  // A subnormal still counts as positive and finite, so the check accepts values below the normal
  // range.
  EXPECT_TRUE(is_positive_finite(kSubnormal));
  EXPECT_TRUE(is_positive_finite(std::numeric_limits<double>::max()));
  // Negative zero fails just as 0.0 does, so positivity here is strict.
  for (double x : {0.0, -0.0, -1.0, kNaN, kInf, -kInf}) EXPECT_FALSE(is_positive_finite(x)) << x;

  for (double x : {0.0, -0.0, -1e300, kSubnormal}) EXPECT_TRUE(is_finite(x)) << x;
  for (double x : {kNaN, kInf, -kInf}) EXPECT_FALSE(is_finite(x)) << x;

  // Negative zero counts as non-negative, but the smallest negative subnormal does not, so the
  // test behaves as x >= 0.0 rather than as a sign-bit check.
  EXPECT_TRUE(is_non_negative(-0.0));
  EXPECT_TRUE(is_non_negative(0.0));
  EXPECT_FALSE(is_non_negative(-kSubnormal));
}

TEST(EosError, FiniteResultRule) {
  EXPECT_EQ(finite_result(1.5).value(), 1.5);
  // NaN and both infinities all map to the same error kind.
  for (double x : {kNaN, kInf, -kInf}) {
    auto r = finite_result(x);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, EosErrorKind::NonFiniteResult);
  }
}

}  // namespace
}  // namespace quandorix::eos
