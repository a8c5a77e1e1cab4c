#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "eos/rt_eos.hpp"
#include "eos/rt_eos_test_models.hpp"

namespace quandorix::eos {
namespace {

using test_models::kAllVariants;
using test_models::kInf;
using test_models::kNaN;
using test_models::reference_model;

constexpr std::string_view kPositive = "must be positive and finite";
constexpr std::string_view kFinite = "must be finite";

const EosError kShiftRefused = EosError::invalid_parameter(
    "kprime_log_coefficient", "reference EOS does not support a pressure-derivative shift");

// The variants whose K0_prime can be shifted; every other one refuses.
bool accepts_shift(RtEosVariant v) {
  using enum RtEosVariant;
  return v == BM3 || v == Murnaghan || v == NaturalStrain3 || v == Vinet || v == Baonza ||
         v == Morse3 || v == SunMorse3 || v == SunMorse4;
}

std::vector<double> supplied_of(const RtEos& eos) {
  return {eos.supplied_parameters().begin(), eos.supplied_parameters().end()};
}

// The reference model of a variant with another K0_prime, where it has one.
RtEos model_with_k0_prime(RtEosVariant variant, double k0_prime) {
  std::vector<double> supplied = supplied_of(reference_model(variant));
  if (supplied.size() > 2) supplied[2] = k0_prime;
  return RtEos::build(variant, supplied).value();
}

TEST(RtEosK0PrimeShift, ShiftsOrRefusesByVariant) {
  for (RtEosVariant variant : kAllVariants) {
    const RtEos eos = reference_model(variant);
    const auto shifted = eos.with_k0_prime_shift(0.25);
    if (!accepts_shift(variant)) {
      ASSERT_FALSE(shifted) << eos.model_name();
      EXPECT_EQ(shifted.error(), kShiftRefused) << eos.model_name();
      continue;
    }
    ASSERT_TRUE(shifted) << eos.model_name();
    RtEos expected = eos;
    expected.slots[2] = 4.75;
    EXPECT_EQ(*shifted, expected) << eos.model_name();
  }
}

TEST(RtEosK0PrimeShift, ZeroShiftIsTheIdentityForEveryVariant) {
  for (RtEosVariant variant : kAllVariants) {
    const RtEos eos = reference_model(variant);
    EXPECT_EQ(eos.with_k0_prime_shift(0.0).value(), eos) << eos.model_name();
    EXPECT_EQ(eos.with_k0_prime_shift(-0.0).value(), eos) << eos.model_name();
  }
}

TEST(RtEosK0PrimeShift, ShiftedValuePassesTheConstructionRules) {
  struct Case {
    RtEosVariant variant;
    double k0_prime;
    double delta;
    EosError error;
  };
  using V = RtEosVariant;
  const Case cases[] = {
      {V::BM3, 4.0, kNaN, EosError::invalid_parameter("K0_prime", kFinite)},
      {V::BM3, 4.0, kInf, EosError::invalid_parameter("K0_prime", kFinite)},
      {V::Vinet, 4.0, -kInf, EosError::invalid_parameter("K0_prime", kFinite)},
      // delta + K0_prime overflows.
      {V::Murnaghan, 1e308, 1e308, EosError::invalid_parameter("K0_prime", kFinite)},
      {V::Baonza, 4.0, -4.0, EosError::invalid_parameter("K0_prime", kPositive)},
      {V::Baonza, 4.0, kNaN, EosError::invalid_parameter("K0_prime", kPositive)},
      {V::Morse3, 2.0, -1.0,
       EosError::invalid_parameter("K0_prime", "Morse3 requires K0_prime != 1")},
      {V::SunMorse3, 0.0, -1.0 / 3.0,
       EosError::invalid_parameter("K0_prime", "Sun-Morse requires (n*K0_prime+1)/3 != 0")},
      {V::SunMorse4, 0.75, -1.0,
       EosError::invalid_parameter("K0_prime", "Sun-Morse requires (n*K0_prime+1)/3 != 0")},
      // Refused before the shift is looked at, NaN included.
      {V::Holzapfel, 4.0, kNaN, kShiftRefused},
      {V::BM2, 4.0, 0.1, kShiftRefused},
  };
  for (const Case& c : cases) {
    const RtEos eos = model_with_k0_prime(c.variant, c.k0_prime);
    EXPECT_EQ(eos.with_k0_prime_shift(c.delta).error(), c.error)
        << eos.model_name() << " delta=" << c.delta;
  }

  // BM3 K0_prime = 4 shifted by 0.5: only K0_prime changes.
  const RtEos bm3 = RtEos::build(RtEosVariant::BM3, std::vector<double>{7.0, 90.0, 4.0}).value();
  const RtEos shifted = bm3.with_k0_prime_shift(0.5).value();
  EXPECT_EQ(shifted.slots, (RtEosSlots{7.0, 90.0, 4.5, 0.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(bm3.slots[2], 4.0);
}

TEST(RtEosWithV0K0, MatchesAFreshBuildForEveryVariant) {
  for (RtEosVariant variant : kAllVariants) {
    const RtEos eos = reference_model(variant);
    std::vector<double> supplied = supplied_of(eos);
    supplied[0] = 12.5;
    supplied[1] = 210.0;
    const RtEos fresh = RtEos::build(variant, supplied).value();
    EXPECT_EQ(eos.with_v0_k0(12.5, 210.0).value(), fresh) << eos.model_name();
  }
}

TEST(RtEosWithV0K0, RecomputesDerivedConstants) {
  // Holzapfel: c0 = -ln(3*K0/P_FG0) and P_FG0 depends on V0, so both constants move.
  const RtEos holz = RtEos::new_holzapfel(1.0, 100.0, 4.0, 1.0, 10.0).value();
  const RtEos moved = holz.with_v0_k0(2.0, 150.0).value();
  EXPECT_NE(moved.slots[5], holz.slots[5]);
  EXPECT_NE(moved.slots[6], holz.slots[6]);
  EXPECT_EQ(moved, RtEos::new_holzapfel(2.0, 150.0, 4.0, 1.0, 10.0).value());
  EXPECT_EQ(moved.pressure(2.0).value(), 0.0);
  EXPECT_DOUBLE_EQ(moved.bulk_modulus(2.0).value(), 150.0);

  // ModifiedTait: a, b, c follow the new K0.
  const RtEos tait = RtEos::new_modified_tait(1.0, 100.0, 4.0, -0.04).value();
  EXPECT_EQ(tait.with_v0_k0(1.0, 50.0).value(),
            RtEos::new_modified_tait(1.0, 50.0, 4.0, -0.04).value());
}

TEST(RtEosWithV0K0, FailsWithTheConstructionRules) {
  // K' = 4, K'' = 0.2 is valid with K0 = 50 (m = 16 + 4 - 10), singular with
  // K0 = 100 (m = 16 + 4 - 20 = 0).
  const RtEos tait = RtEos::new_modified_tait(1.0, 50.0, 4.0, 0.2).value();
  EXPECT_EQ(tait.with_v0_k0(1.0, 100.0).error(),
            EosError::invalid_parameter("K0_prime/K0_double_prime",
                                        "produce a singular modified Tait EOS"));

  const RtEos bm3 = reference_model(RtEosVariant::BM3);
  EXPECT_EQ(bm3.with_v0_k0(0.0, 0.0).error(), EosError::invalid_parameter("V0", kPositive));
  EXPECT_EQ(bm3.with_v0_k0(kNaN, 1.0).error(), EosError::invalid_parameter("V0", kPositive));
  EXPECT_EQ(bm3.with_v0_k0(1.0, -0.0).error(), EosError::invalid_parameter("K0", kPositive));
  EXPECT_EQ(bm3.with_v0_k0(1.0, kInf).error(), EosError::invalid_parameter("K0", kPositive));
  EXPECT_TRUE(bm3.with_v0_k0(1e-310, 1.0));
}

}  // namespace
}  // namespace quandorix::eos
