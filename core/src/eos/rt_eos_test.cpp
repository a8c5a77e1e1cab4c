#include "eos/rt_eos.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "eos/rt_eos_test_models.hpp"

namespace quandorix::eos {
namespace {

using test_models::kAllVariants;
using test_models::kInf;
using test_models::kNaN;
using test_models::reference_model;
using test_models::relative_error;

constexpr std::string_view kPositive = "must be positive and finite";
constexpr std::string_view kFinite = "must be finite";

TEST(RtEosVariantInfo, NamesAndParametersInTagOrder) {
  struct Row {
    std::string_view name;
    std::vector<std::string_view> parameters;
  };
  const Row rows[kRtEosVariantCount] = {
      {"Baonza", {"V0", "K0", "K0_prime"}},
      {"BM2", {"V0", "K0"}},
      {"BM3", {"V0", "K0", "K0_prime"}},
      {"BM4", {"V0", "K0", "K0_prime", "K0_double_prime"}},
      {"Morse3", {"V0", "K0", "K0_prime"}},
      {"Murnaghan", {"V0", "K0", "K0_prime"}},
      {"ModifiedTait", {"V0", "K0", "K0_prime", "K0_double_prime"}},
      {"NaturalStrain2", {"V0", "K0"}},
      {"NaturalStrain3", {"V0", "K0", "K0_prime"}},
      {"NaturalStrain4", {"V0", "K0", "K0_prime", "K0_double_prime"}},
      {"RydbergStacey", {"V0", "K0", "K0_prime", "K_infinity_prime"}},
      {"SunMorse3", {"V0", "K0", "K0_prime"}},
      {"SunMorse4", {"V0", "K0", "K0_prime"}},
      {"Vinet", {"V0", "K0", "K0_prime"}},
      {"Holzapfel", {"V0", "K0", "K0_prime", "n", "Z"}},
  };
  for (std::size_t tag = 0; tag < kRtEosVariantCount; ++tag) {
    const RtEosVariantInfo& info = variant_info(static_cast<RtEosVariant>(tag));
    EXPECT_EQ(info.name, rows[tag].name);
    EXPECT_EQ(std::vector<std::string_view>(info.parameters.begin(), info.parameters.end()),
              rows[tag].parameters)
        << rows[tag].name;
  }
  EXPECT_EQ(reference_model(RtEosVariant::NaturalStrain2).model_name(), "NaturalStrain2");
  EXPECT_EQ(reference_model(RtEosVariant::Vinet).reference_volume(), 10.0);
}

TEST(RtEosBuild, StoresSuppliedSlotsAndZeroesTheRest) {
  const RtEos bm2 = RtEos::build(RtEosVariant::BM2, std::vector<double>{3.0, 7.0}).value();
  EXPECT_EQ(bm2.slots, (RtEosSlots{3.0, 7.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
  const RtEos rs = reference_model(RtEosVariant::RydbergStacey);
  EXPECT_EQ(rs.slots, (RtEosSlots{10.0, 160.0, 4.5, 2.75, 0.0, 0.0, 0.0}));
  EXPECT_EQ(rs.supplied_parameters().size(), 4u);
}

// Every check in its order: the first failing parameter is reported, NaN
// with the first predicate of its field.
TEST(RtEosBuild, ParameterChecksInOrder) {
  struct Case {
    RtEosVariant variant;
    std::vector<double> supplied;
    std::string_view field;
    std::string_view message;
  };
  using V = RtEosVariant;
  const Case cases[] = {
      {V::BM2, {kNaN, kNaN}, "V0", kPositive},
      {V::BM2, {0.0, 1.0}, "V0", kPositive},
      {V::BM2, {-0.0, 1.0}, "V0", kPositive},
      {V::BM2, {-1.0, 1.0}, "V0", kPositive},
      {V::BM2, {kInf, 1.0}, "V0", kPositive},
      {V::NaturalStrain2, {1.0, 0.0}, "K0", kPositive},
      {V::BM3, {1.0, -kInf, kNaN}, "K0", kPositive},
      {V::BM3, {1.0, 1.0, kNaN}, "K0_prime", kFinite},
      {V::Vinet, {1.0, 1.0, -kInf}, "K0_prime", kFinite},
      {V::Murnaghan, {1.0, 1.0, kInf}, "K0_prime", kFinite},
      {V::NaturalStrain3, {1.0, 1.0, kNaN}, "K0_prime", kFinite},
      {V::Baonza, {1.0, 1.0, 0.0}, "K0_prime", kPositive},
      {V::Baonza, {1.0, 1.0, kNaN}, "K0_prime", kPositive},
      {V::BM4, {1.0, 1.0, kNaN, kNaN}, "K0_prime", kFinite},
      {V::BM4, {1.0, 1.0, 4.0, kInf}, "K0_double_prime", kFinite},
      {V::NaturalStrain4, {1.0, 1.0, 4.0, kNaN}, "K0_double_prime", kFinite},
      {V::RydbergStacey, {1.0, 1.0, 4.0, kNaN}, "K_infinity_prime", kFinite},
      {V::Morse3, {1.0, 1.0, kNaN}, "K0_prime", kFinite},
      {V::SunMorse3, {1.0, 1.0, kInf}, "K0_prime", kFinite},
      {V::ModifiedTait, {1.0, 1.0, 4.0, kNaN}, "K0_double_prime", kFinite},
      {V::Holzapfel, {1.0, 1.0, kNaN, 0.0, 0.0}, "K0_prime", kFinite},
      {V::Holzapfel, {1.0, 1.0, 4.0, 0.0, kNaN}, "n", kPositive},
      {V::Holzapfel, {1.0, 1.0, 4.0, 1.0, -10.0}, "Z", kPositive},
      {V::Holzapfel, {1.0, 1.0, 4.0, 1.0, kNaN}, "Z", kPositive},
  };
  for (const Case& c : cases) {
    const auto built = RtEos::build(c.variant, c.supplied);
    ASSERT_FALSE(built.has_value()) << variant_info(c.variant).name << " " << c.field;
    EXPECT_EQ(built.error(), EosError::invalid_parameter(c.field, c.message))
        << variant_info(c.variant).name << " got " << built.error().display_text();
  }
}

TEST(RtEosBuild, ValuePredicatesAsUsedByTheChecks) {
  // A positive subnormal V0 and K0 pass; BM3 allows K0_prime = 0 and
  // negative values, which only Baonza refuses.
  const double subnormal = 1e-310;
  EXPECT_TRUE(RtEos::build(RtEosVariant::BM2, std::vector<double>{subnormal, 4.9e-324}));
  EXPECT_TRUE(RtEos::build(RtEosVariant::BM3, std::vector<double>{1.0, 1.0, 0.0}));
  EXPECT_TRUE(RtEos::build(RtEosVariant::BM3, std::vector<double>{1.0, 1.0, -3.0}));
  EXPECT_TRUE(RtEos::build(RtEosVariant::BM4, std::vector<double>{1.0, 1.0, -0.0, -1e300}));
  EXPECT_TRUE(RtEos::build(RtEosVariant::Baonza, std::vector<double>{1.0, 1.0, subnormal}));
}

// The Morse-family "!=" conditions fail within 2^-52 of zero, inclusive.
// Boundary values worked in double arithmetic (Python floats): for SunMorse3
// K0_prime = -0.3333333333333331 gives a = 2^-52 exactly, the next double
// up gives a = 1.33*2^-52; for SunMorse4 -0.25 + 6*2^-55 gives a = 2^-52.
TEST(RtEosBuild, MorseToleranceTests) {
  struct Case {
    RtEosVariant variant;
    double k0_prime;
    bool built;
  };
  using V = RtEosVariant;
  const double eps = 0x1p-52;
  const Case cases[] = {
      {V::Morse3, 1.0, false},
      {V::Morse3, 1.0 + eps, false},
      {V::Morse3, 1.0 + 2 * eps, true},
      {V::Morse3, 1.0 - eps / 2, false},
      {V::Morse3, 1.0 - eps, false},
      {V::Morse3, 1.0 - 1.5 * eps, true},
      {V::SunMorse3, -1.0 / 3.0, false},
      {V::SunMorse3, -0.3333333333333331, false},
      {V::SunMorse3, -0.33333333333333304, true},
      {V::SunMorse3, -0.33333333333333354, false},
      {V::SunMorse3, -0.3333333333333336, true},
      {V::SunMorse4, -0.25, false},
      {V::SunMorse4, -0.25 + 6 * 0x1p-55, false},
      {V::SunMorse4, -0.25 + 7 * 0x1p-55, true},
  };
  for (const Case& c : cases) {
    const auto built = RtEos::build(c.variant, std::vector<double>{1.0, 100.0, c.k0_prime});
    EXPECT_EQ(built.has_value(), c.built)
        << variant_info(c.variant).name << " K0_prime=" << c.k0_prime;
    if (built || c.built) continue;
    const std::string_view message = c.variant == V::Morse3
                                         ? "Morse3 requires K0_prime != 1"
                                         : "Sun-Morse requires (n*K0_prime+1)/3 != 0";
    EXPECT_EQ(built.error(), EosError::invalid_parameter("K0_prime", message));
  }
  // The named builders are the same rules.
  EXPECT_FALSE(RtEos::new_morse3(1.0, 100.0, 1.0 + eps));
  EXPECT_TRUE(RtEos::new_morse3(1.0, 100.0, 1.0 + 2 * eps));
  EXPECT_FALSE(RtEos::new_sun_morse3(1.0, 100.0, -1.0 / 3.0));
  EXPECT_FALSE(RtEos::new_sun_morse4(1.0, 100.0, -0.25));
  EXPECT_EQ(RtEos::new_sun_morse4(1.0, 100.0, 4.0).value(),
            RtEos::build(RtEosVariant::SunMorse4, std::vector<double>{1.0, 100.0, 4.0}).value());
}

TEST(RtEosBuild, ModifiedTaitConstants) {
  // l = K0*K'' = -4, m = 16 + 4 + 4 = 24, o = 5, s = 1:
  // a = 5, b = 4/100 + 0.04/5 = 0.048, c = 1/24.
  const RtEos tait = RtEos::new_modified_tait(2.0, 100.0, 4.0, -0.04).value();
  EXPECT_EQ(tait.slots[4], 5.0);
  EXPECT_EQ(tait.slots[5], 0.048);
  EXPECT_EQ(tait.slots[6], 1.0 / 24.0);
  EXPECT_EQ(tait.supplied_parameters().size(), 4u);

  // One case per singular denominator (compared with exactly zero).
  const EosError singular = EosError::invalid_parameter("K0_prime/K0_double_prime",
                                                        "produce a singular modified Tait EOS");
  EXPECT_EQ(RtEos::new_modified_tait(1.0, 100.0, 4.0, 0.2).error(), singular);     // m = 0
  EXPECT_EQ(RtEos::new_modified_tait(1.0, 100.0, -1.0, 0.5).error(), singular);    // o = 0
  EXPECT_EQ(RtEos::new_modified_tait(1.0, 100.0, 4.0, -0.05).error(), singular);   // s = 0
  EXPECT_EQ(RtEos::new_modified_tait(1.0, 100.0, -1.0, kNaN).error(),
            EosError::invalid_parameter("K0_double_prime", kFinite));
  // Close to singular is still a model: no tolerance.
  EXPECT_TRUE(RtEos::new_modified_tait(1.0, 100.0, 4.0, 0.2000000000000001));
}

TEST(RtEosBuild, HolzapfelConstants) {
  // V0 = 1, n*Z = 10: P_FG0 = 1003.6*1^(5/3) = 1003.6, c0 = -ln(300/1003.6)
  // = 1.2075663398360661633 (mpmath, 40 digits), c2 = 1.5*(4 - 3) - c0.
  const RtEos holz = RtEos::new_holzapfel(1.0, 100.0, 4.0, 1.0, 10.0).value();
  EXPECT_DOUBLE_EQ(holz.slots[5], 1.2075663398360661633);
  EXPECT_DOUBLE_EQ(holz.slots[6], 1.5 - 1.2075663398360661633);
  EXPECT_EQ(holz.slots[6], 1.5 - holz.slots[5]);
  EXPECT_EQ(holz.supplied_parameters().size(), 5u);

  // V0 = 10, K0 = 160, K' = 4.5, n = 2, Z = 13 (mpmath).
  const RtEos ref = reference_model(RtEosVariant::Holzapfel);
  EXPECT_DOUBLE_EQ(ref.slots[5], -1.507560036020684928);
  EXPECT_DOUBLE_EQ(ref.slots[6], 3.757560036020684928);

  // An electron count that overflows gives non-finite constants: the model is
  // built, and its evaluations report a non-finite result.
  const RtEos overflowing = RtEos::new_holzapfel(1.0, 100.0, 4.0, 1e200, 1e200).value();
  EXPECT_FALSE(std::isfinite(overflowing.slots[5]));
  for (double v : {0.5, 1.0, 2.0}) {
    EXPECT_EQ(overflowing.pressure(v).error(), EosError::non_finite_result());
    EXPECT_EQ(overflowing.bulk_modulus(v).error(), EosError::non_finite_result());
  }
}

// P and K = -V dP/dV from textbook closed forms at 40 digits with mpmath:
// BM f = ((V0/V)^(2/3) - 1)/2, P = 3K0 f (1+2f)^(5/2) [1 + 3/2(K'-4) f
// + 3/2(K0K'' + (K'-4)(K'-3) + 35/9) f^2]; natural strain f = ln(V0/V)/3,
// P = 3K0 (V0/V) [f + 3/2(K'-2) f^2 + 3/2(1 + K0K'' + (K'-2) + (K'-2)^2) f^3];
// Murnaghan K0/K'((V0/V)^K' - 1); Vinet 3K0(1-x)/x^2 e^{3/2(K'-1)(1-x)};
// Rydberg-Stacey 3K0(1-x) x^{-3Kinf'} e^{(3/2K' - 3Kinf' + 1/2)(1-x)};
// Morse3 3K0/(a x^2)(e^{2a(1-x)} - e^{a(1-x)}), a = K'-1; Sun-Morse
// nK0/a(e^{2a(1-y)} - e^{a(1-y)}), y = (V/V0)^(1/n), a = (nK'+1)/3;
// modified Tait with Holland-Powell a, b, c; Baonza with beta = 3/20 exactly;
// Holzapfel AP2 with c0 = -ln(3K0/P_FG0). K by mp.diff of P. Parameters:
// V0 = 10, K0 = 160, K' = 4.5, K'' = -0.03, Kinf' = 2.75, n = 2, Z = 13.
TEST(RtEosEvaluation, AgreesWithIndependentReferenceValues) {
  struct Case {
    RtEosVariant variant;
    double volume;
    double pressure;
    double bulk_modulus;
  };
  using RtEosVariant::Baonza, RtEosVariant::BM2, RtEosVariant::BM3, RtEosVariant::BM4,
      RtEosVariant::Morse3, RtEosVariant::Murnaghan, RtEosVariant::ModifiedTait,
      RtEosVariant::NaturalStrain2, RtEosVariant::NaturalStrain3, RtEosVariant::NaturalStrain4,
      RtEosVariant::RydbergStacey, RtEosVariant::SunMorse3, RtEosVariant::SunMorse4,
      RtEosVariant::Vinet, RtEosVariant::Holzapfel;
  const Case cases[] = {
      {Baonza, 6.0, 262.31827560443057, 1101.7946112153754},
      {Baonza, 8.0, 59.451853034930854, 403.28253840111816},
      {Baonza, 10.5, -6.9993064332513858, 127.90036459514067},
      {BM2, 6.0, 228.13229079662557, 907.16764088179267},
      {BM2, 8.0, 55.837341860019781, 362.36657268735177},
      {BM2, 10.5, -7.0809708862381346, 130.98196778732784},
      {BM3, 6.0, 262.84157304038575, 1125.361633011386},
      {BM3, 8.0, 59.195899519645539, 400.36091659623893},
      {BM3, 10.5, -6.9959900222861498, 127.69642493606473},
      {BM4, 6.0, 260.57275989657124, 1105.8585494277434},
      {BM4, 8.0, 59.109108436795044, 398.96048071324104},
      {BM4, 10.5, -6.9955518512159676, 127.67064884049309},
      {Morse3, 6.0, 243.35633531321304, 969.30329476403303},
      {Morse3, 8.0, 58.322570523266733, 386.71724342576043},
      {Morse3, 10.5, -6.9909716839220329, 127.39901425552804},
      {Murnaghan, 6.0, 318.62673490694256, 1593.8203070812415},
      {Murnaghan, 8.0, 61.496005967872817, 436.73202685542768},
      {Murnaghan, 10.5, -7.0088744830458167, 128.46006482629383},
      {ModifiedTait, 6.0, 240.52842162206138, 918.11665045194412},
      {ModifiedTait, 8.0, 58.657480687967729, 390.04903795961886},
      {ModifiedTait, 10.5, -6.9961612528485479, 127.71935080889642},
      {NaturalStrain2, 6.0, 136.22016633759752, 402.88683300426418},
      {NaturalStrain2, 8.0, 44.628710262841951, 244.62871026284195},
      {NaturalStrain2, 10.5, -7.4346916829610671, 144.94626069799131},
      {NaturalStrain3, 6.0, 223.20110563623534, 830.41818814689579},
      {NaturalStrain3, 8.0, 57.076971386121292, 368.64874704322617},
      {NaturalStrain3, 10.5, -6.9812668982600907, 126.81295627528962},
      {NaturalStrain4, 6.0, 252.52628673440111, 1031.9656290563644},
      {NaturalStrain4, 8.0, 58.910285854646501, 395.12961853584447},
      {NaturalStrain4, 10.5, -6.9958678602515637, 127.69613638700608},
      {RydbergStacey, 6.0, 261.83646426630225, 1116.6099501001661},
      {RydbergStacey, 8.0, 59.159446519939591, 399.76286953875963},
      {RydbergStacey, 10.5, -6.995823967664926, 127.68674035528665},
      {SunMorse3, 6.0, 239.45801665306803, 938.4017926947733},
      {SunMorse3, 8.0, 58.146547503960808, 383.96197588515002},
      {SunMorse3, 10.5, -6.9899826415530588, 127.34053153955376},
      {SunMorse4, 6.0, 245.45633511427659, 984.98634920337374},
      {SunMorse4, 8.0, 58.430655993148858, 388.36024472749588},
      {SunMorse4, 10.5, -6.9916579361399072, 127.43989934827511},
      {Vinet, 6.0, 240.33791663544916, 946.53481862631916},
      {Vinet, 8.0, 58.169888525573178, 384.38907599341507},
      {Vinet, 10.5, -6.9900124701681847, 127.34189739375047},
      {Holzapfel, 6.0, 208.05188738222688, 733.06523219306687},
      {Holzapfel, 8.0, 55.996661910669443, 353.55137658823377},
      {Holzapfel, 10.5, -6.9714588063919781, 126.21483159202151},
  };
  double worst = 0.0;
  for (const Case& c : cases) {
    const RtEos eos = reference_model(c.variant);
    const double p = eos.pressure(c.volume).value();
    const double k = eos.bulk_modulus(c.volume).value();
    EXPECT_LT(relative_error(p, c.pressure), 1e-13)
        << eos.model_name() << " P at " << c.volume << ": " << p;
    EXPECT_LT(relative_error(k, c.bulk_modulus), 1e-13)
        << eos.model_name() << " K at " << c.volume << ": " << k;
    worst = std::fmax(worst, std::fmax(relative_error(p, c.pressure),
                                       relative_error(k, c.bulk_modulus)));
  }
  RecordProperty("worst_relative_error", std::to_string(worst));
}

TEST(RtEosEvaluation, ZeroPressureAndK0AtReferenceVolume) {
  for (RtEosVariant variant : kAllVariants) {
    const RtEos eos = reference_model(variant);
    const double v0 = eos.reference_volume();
    const double k0 = eos.slots[1];
    const double p = eos.pressure(v0).value();
    const double k = eos.bulk_modulus(v0).value();
    if (variant == RtEosVariant::ModifiedTait || variant == RtEosVariant::Baonza) {
      // Exact up to the rounding of X = (1 + a - 1)/a, or of the powers of B.
      EXPECT_LT(std::fabs(p), 1e-13 * k0) << eos.model_name();
      EXPECT_LT(relative_error(k, k0), 1e-13) << eos.model_name();
    } else {
      EXPECT_EQ(p, 0.0) << eos.model_name();
      EXPECT_EQ(k, k0) << eos.model_name();
    }
  }
}

// K against -V*(P(V(1+h)) - P(V(1-h)))/(2Vh), h = 1e-6, from 0.6 V0 to 1.1 V0.
TEST(RtEosEvaluation, BulkModulusIsMinusVdPdV) {
  const double h = 1e-6;
  for (RtEosVariant variant : kAllVariants) {
    const RtEos eos = reference_model(variant);
    const double v0 = eos.reference_volume();
    for (int i = 0; i <= 10; ++i) {
      const double v = v0 * (0.6 + 0.05 * i);
      const double dp = eos.pressure(v * (1 + h)).value() - eos.pressure(v * (1 - h)).value();
      const double central = -v * dp / (2 * v * h);
      EXPECT_LT(relative_error(central, eos.bulk_modulus(v).value()), 1e-8)
          << eos.model_name() << " at V/V0 = " << v / v0;
    }
  }
}

TEST(RtEosEvaluation, HandWorkedValues) {
  // Murnaghan K0 = 100, K' = 4 at V0/2: P = 25*(2^4 - 1) = 375, K = 100*2^4.
  const RtEos murnaghan =
      RtEos::build(RtEosVariant::Murnaghan, std::vector<double>{2.0, 100.0, 4.0}).value();
  EXPECT_DOUBLE_EQ(murnaghan.pressure(1.0).value(), 375.0);
  EXPECT_DOUBLE_EQ(murnaghan.bulk_modulus(1.0).value(), 1600.0);

  // BM2 K0 = 100 at V0/8: r = 2, f = 1.5, P = 3*100*1.5*32, K = (10.5 + 1)*100*32.
  // Every step is exact in doubles.
  const RtEos bm2 = RtEos::build(RtEosVariant::BM2, std::vector<double>{8.0, 100.0}).value();
  EXPECT_EQ(bm2.pressure(1.0).value(), 14400.0);
  EXPECT_EQ(bm2.bulk_modulus(1.0).value(), 36800.0);

  // Murnaghan K' = 0 is a constant modulus: P = K0*ln(V0/V), K = K0.
  const RtEos constant =
      RtEos::build(RtEosVariant::Murnaghan, std::vector<double>{2.0, 100.0, 0.0}).value();
  for (double v : {0.5, 1.0, 2.0, 3.0}) {
    EXPECT_DOUBLE_EQ(constant.pressure(v).value(), 100.0 * std::log(2.0 / v)) << v;
    EXPECT_EQ(constant.bulk_modulus(v).value(), 100.0) << v;
  }
  EXPECT_EQ(constant.pressure(2.0).value(), 0.0);
}

TEST(RtEosEvaluation, VolumeCheckedFirst) {
  // Models with a domain test get a volume that is also outside their
  // domain where that is possible: the volume check still wins.
  const RtEos tait_short_domain = RtEos::new_modified_tait(1.0, 100.0, 4.0, 0.1).value();
  const EosError bad_volume = EosError::invalid_state("volume", kPositive);
  for (double v : {0.0, -0.0, -1.0, kNaN, kInf, -kInf}) {
    for (RtEosVariant variant : kAllVariants) {
      const RtEos eos = reference_model(variant);
      EXPECT_EQ(eos.pressure(v).error(), bad_volume) << eos.model_name() << " V=" << v;
      EXPECT_EQ(eos.bulk_modulus(v).error(), bad_volume) << eos.model_name() << " V=" << v;
    }
    EXPECT_EQ(tait_short_domain.pressure(v).error(), bad_volume);
    EXPECT_EQ(modified_tait_pressure(tait_short_domain.slots, v).error(), bad_volume);
  }
}

TEST(RtEosEvaluation, NonFiniteResultsAreFailures) {
  // V = 1e-310 passes the volume check, but V0/V = 1e311 overflows.
  for (RtEosVariant variant : {RtEosVariant::NaturalStrain2, RtEosVariant::NaturalStrain3,
                               RtEosVariant::NaturalStrain4, RtEosVariant::BM2}) {
    const RtEos eos = reference_model(variant);
    EXPECT_EQ(eos.pressure(1e-310).error(), EosError::non_finite_result()) << eos.model_name();
    EXPECT_EQ(eos.bulk_modulus(1e-310).error(), EosError::non_finite_result())
        << eos.model_name();
  }
  // Strong compression overflows exponentials and powers in every model
  // without a domain test; none hands back an infinity or a NaN.
  for (RtEosVariant variant : kAllVariants) {
    const RtEos eos = reference_model(variant);
    for (double v : {1e-300, 1e300}) {
      for (const auto& result : {eos.pressure(v), eos.bulk_modulus(v)}) {
        if (result) {
          EXPECT_TRUE(std::isfinite(*result)) << eos.model_name() << " V=" << v;
        } else {
          EXPECT_TRUE(result.error() == EosError::non_finite_result() ||
                      result.error().kind == EosErrorKind::InvalidState)
              << eos.model_name() << " V=" << v << ": " << result.error().display_text();
        }
      }
    }
  }
}

TEST(RtEosEvaluation, ModifiedTaitDomain) {
  // K0 = 100, K' = 4, K'' = 0.1: l = 10, o = 5, s = 15, so a = 1/3 and the
  // domain X > 0 ends at V = (1 - a)*V0 = 2/3.
  const RtEos tait = RtEos::new_modified_tait(1.0, 100.0, 4.0, 0.1).value();
  EXPECT_DOUBLE_EQ(tait.slots[4], 1.0 / 3.0);
  const EosError outside =
      EosError::invalid_state("volume", "is outside the modified Tait EOS domain");
  for (double v : {1e-300, 0.1, 0.5, 0.66}) {
    EXPECT_EQ(tait.pressure(v).error(), outside) << v;
    EXPECT_EQ(tait.bulk_modulus(v).error(), outside) << v;
    EXPECT_EQ(modified_tait_pressure(tait.slots, v).error(), outside) << v;
  }
  for (double v : {0.67, 0.9, 1.0, 5.0}) {
    EXPECT_TRUE(tait.pressure(v)) << v;
    EXPECT_TRUE(tait.bulk_modulus(v)) << v;
  }
  // The thermal model's entry point is the same pressure.
  EXPECT_EQ(modified_tait_pressure(tait.slots, 0.8), tait.pressure(0.8));

  // With a > 1 every positive volume is inside the domain.
  const RtEos usual = reference_model(RtEosVariant::ModifiedTait);
  ASSERT_GT(usual.slots[4], 1.0);
  for (double v : {1e-300, 1e-10, 1.0, 1e10}) {
    EXPECT_TRUE(usual.pressure(v)) << v;
    EXPECT_TRUE(usual.bulk_modulus(v)) << v;
  }
}

TEST(RtEosEvaluation, BaonzaPseudospinodalDomain) {
  // K0 = 100, K' = 4: B = 21.25; y = 0 where ln(V/V0) = B/(0.15*K0), that is
  // V/V0 = exp(1.41666...) = 4.1233529972698208 (mpmath).
  const RtEos baonza =
      RtEos::build(RtEosVariant::Baonza, std::vector<double>{1.0, 100.0, 4.0}).value();
  const EosError outside =
      EosError::invalid_state("volume", "is outside the Baonza EOS pseudospinodal domain");
  for (double v : {4.2, 10.0, 1e300}) {
    EXPECT_EQ(baonza.pressure(v).error(), outside) << v;
    EXPECT_EQ(baonza.bulk_modulus(v).error(), outside) << v;
  }
  for (double v : {0.01, 1.0, 4.1}) {
    EXPECT_TRUE(baonza.pressure(v)) << v;
    EXPECT_TRUE(baonza.bulk_modulus(v)) << v;
  }
  // Near the spinodal the pressure tends to -B.
  EXPECT_NEAR(baonza.pressure(4.1233).value(), -21.25, 1e-3);
}

}  // namespace
}  // namespace quandorix::eos
