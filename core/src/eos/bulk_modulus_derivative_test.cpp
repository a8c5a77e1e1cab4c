#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string_view>

#include "eos/rt_eos.hpp"
#include "eos/rt_eos_test_models.hpp"

namespace quandorix::eos {
namespace {

using test_models::kAllVariants;
using test_models::kInf;
using test_models::kNaN;
using test_models::reference_k0_prime;
using test_models::reference_model;
using test_models::relative_error;

constexpr std::string_view kPositive = "must be positive and finite";
constexpr std::string_view kSmaller = "must be smaller than one";

TEST(BulkModulusDerivative, EqualsK0PrimeAtReferenceVolume) {
  for (RtEosVariant variant : kAllVariants) {
    const RtEos eos = reference_model(variant);
    const double kp = eos.bulk_modulus_derivative(eos.reference_volume(), 1e-6).value();
    EXPECT_LT(relative_error(kp, reference_k0_prime(variant)), 1e-8) << eos.model_name();
  }
  const RtEos bm2 = RtEos::build(RtEosVariant::BM2, std::vector<double>{3.0, 250.0}).value();
  EXPECT_NEAR(bm2.bulk_modulus_derivative(3.0, 1e-6).value(), 4.0, 1e-7);
}

// dK/dP = (dK/dV)/(dP/dV) with K = -V P', from mpmath (40 digits, mp.diff of
// the textbook closed forms listed with the reference values of the model
// tests; same parameters: V0 = 10, K0 = 160, K' = 4.5, K'' = -0.03,
// Kinf' = 2.75, n = 2, Z = 13).
TEST(BulkModulusDerivative, AgreesWithIndependentReferenceValues) {
  struct Case {
    RtEosVariant variant;
    std::array<double, 3> at_6_8_10_5;
  };
  const Case cases[] = {
      {RtEosVariant::Baonza, {3.2013530656121832, 3.8226227218730859, 4.6813807057553593}},
      {RtEosVariant::BM2, {3.0220317713125207, 3.4007581418612989, 4.2102358780160373}},
      {RtEosVariant::BM3, {3.4208161328369469, 3.8152759851323924, 4.7542390931867255}},
      {RtEosVariant::BM4, {3.3529034720642258, 3.7851113330281162, 4.7627509030617195}},
      {RtEosVariant::Morse3, {2.9159363310198981, 3.5351205619715439, 4.8540414317674972}},
      {RtEosVariant::Murnaghan, {4.5, 4.5, 4.5}},
      {RtEosVariant::ModifiedTait, {2.4770114942528736, 3.5149253731343284, 4.7384823848238482}},
      {RtEosVariant::NaturalStrain2, {1.6618897537012441, 1.8175655252611579, 2.0512927456504168}},
      {RtEosVariant::NaturalStrain3, {2.5340267919950533, 3.2014771029777661, 5.0591010512246262}},
      {RtEosVariant::NaturalStrain4, {3.0547155570468373, 3.6754042189990047, 4.7498602143902193}},
      {RtEosVariant::RydbergStacey, {3.3900404414859498, 3.8019857928492578, 4.7573829496886184}},
      {RtEosVariant::SunMorse3, {2.8008858966537375, 3.4760347466010156, 4.8736346966153007}},
      {RtEosVariant::SunMorse4, {2.9627112580500919, 3.5675493626186476, 4.8401600321007705}},
      {RtEosVariant::Vinet, {2.8427099258328333, 3.488299921360243, 4.8734297304812834}},
      {RtEosVariant::Holzapfel, {2.2532494941798813, 2.9252563959260439, 5.2741442399804703}},
  };
  const std::array<double, 3> volumes = {6.0, 8.0, 10.5};
  for (const Case& c : cases) {
    const RtEos eos = reference_model(c.variant);
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      const double kp = eos.bulk_modulus_derivative(volumes[i], 1e-6).value();
      EXPECT_LT(relative_error(kp, c.at_6_8_10_5[i]), 1e-7)
          << eos.model_name() << " at " << volumes[i] << ": " << kp;
    }
  }
}

TEST(BulkModulusDerivative, ChecksVolumeThenStep) {
  struct Case {
    double volume;
    double relative_step;
    EosError error;
  };
  const Case cases[] = {
      {0.0, 1.0, EosError::invalid_state("volume", kPositive)},
      {kNaN, kNaN, EosError::invalid_state("volume", kPositive)},
      {-1.0, 1e-6, EosError::invalid_state("volume", kPositive)},
      {1.0, 0.0, EosError::invalid_state("relative_step", kPositive)},
      {1.0, -1e-6, EosError::invalid_state("relative_step", kPositive)},
      {1.0, kNaN, EosError::invalid_state("relative_step", kPositive)},
      {1.0, kInf, EosError::invalid_state("relative_step", kPositive)},
      {1.0, 1.0, EosError::invalid_state("relative_step", kSmaller)},
      {1.0, 2.5, EosError::invalid_state("relative_step", kSmaller)},
  };
  const RtEos eos = reference_model(RtEosVariant::BM3);
  for (const Case& c : cases) {
    EXPECT_EQ(eos.bulk_modulus_derivative(c.volume, c.relative_step).error(), c.error)
        << c.volume << " " << c.relative_step;
  }
  EXPECT_TRUE(eos.bulk_modulus_derivative(1.0, 0.999));
}

TEST(BulkModulusDerivative, PassesModelFailuresOnUnchanged) {
  // a = 1/3, V0 = 1: the domain ends at 2/3. At V just above it the lower
  // probe V - h lies outside.
  const RtEos tait = RtEos::new_modified_tait(1.0, 100.0, 4.0, 0.1).value();
  const double v = (2.0 / 3.0) * (1.0 + 1e-7);
  ASSERT_TRUE(tait.pressure(v));
  EXPECT_EQ(tait.bulk_modulus_derivative(v, 1e-6).error(),
            EosError::invalid_state("volume", "is outside the modified Tait EOS domain"));

  // Natural strain past the overflow of V0/V.
  const RtEos ns = reference_model(RtEosVariant::NaturalStrain3);
  EXPECT_EQ(ns.bulk_modulus_derivative(1e-310, 1e-6).error(), EosError::non_finite_result());
}

TEST(BulkModulusDerivative, EqualPressuresAreOutsideTheInvertibleRange) {
  // A step below half an ulp of V leaves V + h == V - h == V.
  const RtEos bm3 = reference_model(RtEosVariant::BM3);
  EXPECT_EQ(bm3.bulk_modulus_derivative(8.0, 1e-17).error(),
            EosError::outside_invertible_range());
  // Pressures that underflow to zero on both sides of V0.
  const RtEos tiny = RtEos::build(RtEosVariant::BM2, std::vector<double>{1.0, 4.9e-324}).value();
  EXPECT_EQ(tiny.bulk_modulus_derivative(1.0, 1e-6).error(), EosError::outside_invertible_range());
}

// The Holzapfel forms below use the reference Holzapfel model unless stated.
class HolzapfelDerivative : public ::testing::Test {
 protected:
  const RtEos holz = reference_model(RtEosVariant::Holzapfel);
};

TEST_F(HolzapfelDerivative, NumericalChecksVolumeThenStep) {
  struct Case {
    double volume;
    double eps;
    EosError error;
  };
  const Case cases[] = {
      {0.0, 1.0, EosError::invalid_state("volume", kPositive)},
      {-kInf, 1e-5, EosError::invalid_state("volume", kPositive)},
      {8.0, 0.0, EosError::invalid_parameter("eps", kPositive)},
      {8.0, kNaN, EosError::invalid_parameter("eps", kPositive)},
      {8.0, -1e-5, EosError::invalid_parameter("eps", kPositive)},
      {8.0, 1.0, EosError::invalid_parameter("eps", kSmaller)},
      {8.0, 3.0, EosError::invalid_parameter("eps", kSmaller)},
      // (1 + eps)*V overflows to infinity.
      {1e308, 0.9, EosError::invalid_state("volume", kPositive)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holzapfel_bulk_modulus_derivative(holz.slots, c.volume, c.eps).error(), c.error)
        << c.volume << " " << c.eps;
  }
}

TEST_F(HolzapfelDerivative, NumericalProbesMultiplicatively) {
  // eps = 0.5 at V0 is the secant between 1.5*V0 and 0.5*V0.
  const double v0 = holz.reference_volume();
  const double secant =
      (holz.bulk_modulus(1.5 * v0).value() - holz.bulk_modulus(0.5 * v0).value()) /
      (holz.pressure(1.5 * v0).value() - holz.pressure(0.5 * v0).value());
  EXPECT_EQ(holzapfel_bulk_modulus_derivative(holz.slots, v0, 0.5).value(), secant);

  // Equal pressures are a non-finite quotient here, where the general form
  // reports a state outside the invertible range.
  EXPECT_EQ(holzapfel_bulk_modulus_derivative(holz.slots, 8.0, 1e-17).error(),
            EosError::non_finite_result());
  EXPECT_EQ(holz.bulk_modulus_derivative(8.0, 1e-17).error(), EosError::outside_invertible_range());
}

TEST_F(HolzapfelDerivative, AnalyticalChecksInOrder) {
  struct Case {
    std::array<double, 6> args;  // V0, V, KT, K0, c0, c2
    EosError error;
  };
  const Case cases[] = {
      {{0.0, 0.0, kNaN, 0.0, kNaN, kNaN}, EosError::invalid_parameter("V0", kPositive)},
      {{kNaN, 1.0, 1.0, 1.0, 1.0, 1.0}, EosError::invalid_parameter("V0", kPositive)},
      {{1.0, -1.0, kNaN, 0.0, kNaN, kNaN}, EosError::invalid_state("volume", kPositive)},
      {{1.0, 1.0, kNaN, 0.0, kNaN, kNaN}, EosError::invalid_parameter("KT", "must be finite")},
      {{1.0, 1.0, -kInf, 1.0, 1.0, 1.0}, EosError::invalid_parameter("KT", "must be finite")},
      {{1.0, 1.0, -5.0, 0.0, kNaN, kNaN}, EosError::invalid_parameter("K0", kPositive)},
      {{1.0, 1.0, 1.0, 1.0, kInf, kNaN}, EosError::invalid_parameter("c0", "must be finite")},
      {{1.0, 1.0, 1.0, 1.0, -1.0, kNaN}, EosError::invalid_parameter("c2", "must be finite")},
      // KT = 0 passes its check and makes the quotient infinite.
      {{1.0, 1.0, 0.0, 1.0, 1.0, 1.0}, EosError::non_finite_result()},
  };
  for (const Case& c : cases) {
    const auto [v0, v, kt, k0, c0, c2] = c.args;
    EXPECT_EQ(holzapfel_analytical_bulk_modulus_derivative(v0, v, kt, k0, c0, c2).error(),
              c.error)
        << c.error.display_text();
  }
  // A negative KT is a value like any other.
  EXPECT_TRUE(holzapfel_analytical_bulk_modulus_derivative(1.0, 1.0, -5.0, 1.0, 1.0, 1.0));
}

TEST_F(HolzapfelDerivative, AnalyticalAtReferenceVolume) {
  // At x = 1 the closed form is (2*(c0 + c2) + 9)*K0/(3*KT) = K0_prime when
  // KT = K0 and c0, c2 come from the construction.
  const RtEos model = RtEos::new_holzapfel(1.0, 100.0, 4.5, 1.0, 10.0).value();
  const double kp = holzapfel_analytical_bulk_modulus_derivative(
                        1.0, 1.0, 100.0, 100.0, model.slots[5], model.slots[6])
                        .value();
  EXPECT_NEAR(kp, 4.5, 1e-14);
  // The caller's KT is used as given: doubling it halves the result.
  const double halved = holzapfel_analytical_bulk_modulus_derivative(
                            1.0, 1.0, 200.0, 100.0, model.slots[5], model.slots[6])
                            .value();
  EXPECT_NEAR(halved, 2.25, 1e-14);
}

TEST_F(HolzapfelDerivative, ThreeFormsAgree) {
  // mpmath dK/dP of the AP2 form (see the general reference test).
  struct Case {
    double volume;
    double reference;
  };
  const Case cases[] = {
      {6.0, 2.2532494941798813},
      {8.0, 2.9252563959260439},
      {10.0, 4.5},
      {10.5, 5.2741442399804703},
  };
  const double v0 = holz.reference_volume();
  const double k0 = holz.slots[1];
  for (const Case& c : cases) {
    const double kt = holz.bulk_modulus(c.volume).value();
    const double analytical = holzapfel_analytical_bulk_modulus_derivative(
                                  v0, c.volume, kt, k0, holz.slots[5], holz.slots[6])
                                  .value();
    const double numerical = holzapfel_bulk_modulus_derivative(holz.slots, c.volume, 1e-5).value();
    const double general = holz.bulk_modulus_derivative(c.volume, 1e-6).value();
    EXPECT_LT(relative_error(analytical, c.reference), 1e-13) << c.volume;
    EXPECT_LT(relative_error(numerical, analytical), 1e-8) << c.volume;
    EXPECT_LT(relative_error(general, analytical), 1e-8) << c.volume;
  }
}

}  // namespace
}  // namespace quandorix::eos
