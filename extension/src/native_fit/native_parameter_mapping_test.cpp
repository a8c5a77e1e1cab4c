#include "native_fit/native_parameter_mapping.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace quandorix::native_fit {
namespace {

using eos::RtEos;
using thermal::ThermalEos;

TEST(ParameterLookup, FirstOccurrenceWins) {
  const std::vector<std::string_view> names{"K0", "V0", "K0"};
  const std::vector<double> values{100.0, 10.0, 200.0};
  EXPECT_EQ(value_for_parameter(names, values, "K0", 1.0), 100.0);
  EXPECT_EQ(value_for_parameter(names, values, "K0_prime", 4.0), 4.0);
}

TEST(ParameterLookup, IsothermNamesAreStrippedInListOrder) {
  const std::vector<std::string_view> names{"rt_eos.K0", "Tr", "rt_eos", "rt_eos.", "rt_eos.V0"};
  const std::vector<double> values{1.0, 2.0, 3.0, 4.0, 5.0};
  const IsothermParameters iso = rt_eos_parameter_values(names, values);
  EXPECT_EQ(iso.names, (std::vector<std::string_view>{"K0", "", "V0"}));
  EXPECT_EQ(iso.values, (std::vector<double>{1.0, 4.0, 5.0}));
}

TEST(ParameterLookup, AnyNonzeroParameter) {
  const std::vector<std::string_view> listed{"beta1", "beta2", "beta3"};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto any = [&](std::vector<std::string_view> names, std::vector<double> values) {
    return any_nonzero_parameter(listed, names, values);
  };
  EXPECT_FALSE(any({}, {}));
  EXPECT_FALSE(any({"beta2", "Tr"}, {0.0, 5.0}));
  EXPECT_FALSE(any({"beta2", "beta2"}, {-0.0, 1.0}));
  EXPECT_TRUE(any({"beta2"}, {1e-9}));
  EXPECT_TRUE(any({"beta3"}, {nan}));
}

TEST(ParameterLookup, DebugQuoting) {
  EXPECT_EQ(debug_quoted("K0"), "\"K0\"");
  EXPECT_EQ(debug_quoted(""), "\"\"");
  EXPECT_EQ(debug_quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(debug_quoted(std::string_view("\n\r\t\0\x1b\x7f", 6)),
            "\"\\n\\r\\t\\0\\u{1b}\\u{7f}\"");
  // UTF-8 text other than control characters is kept as it is.
  EXPECT_EQ(debug_quoted("\xce\xb8"), "\"\xce\xb8\"");
  // The C1 controls U+0080..U+009F (UTF-8 C2 80..C2 9F) are escaped by code
  // point; U+00A0 (C2 A0), a C2 byte that ends the text and a lone byte
  // 0x85 (not UTF-8 of anything) are kept as they are.
  struct Case {
    std::string_view name;
    std::string_view shown;
  };
  const Case cases[] = {
      {"K0\xc2\x85", "\"K0\\u{85}\""},
      {"\xc2\x80\xc2\x9f", "\"\\u{80}\\u{9f}\""},
      {"\xc2\xa0", "\"\xc2\xa0\""},
      {"\xc2", "\"\xc2\""},
      {"K0\x85", "\"K0\x85\""},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_quoted(c.name), c.shown) << c.shown;
}

const RtEos kBm3 = *RtEos::build(eos::RtEosVariant::BM3, std::array{10.0, 100.0, 4.0});

TEST(ThermalRebuild, KeepsOptionsAndStoredValuesAndRebuildsTheIsotherm) {
  const ThermalEos model(*thermal::MieGruneisenDebye::create(
      kBm3, 300.0, 700.0, 1.5, 1.2, 2.0, thermal::DebyeTemperatureLaw::VariableExponent,
      thermal::ThermalPressureReference::AbsoluteZero, 40.0));
  const std::vector<std::string_view> names{"gamma0", "rt_eos.K0", "n"};
  const std::vector<double> values{1.7, 120.0, 3.0};
  const auto rebuilt = with_parameter_values(model, names, values);
  ASSERT_TRUE(rebuilt);
  const RtEos iso = *RtEos::build(eos::RtEosVariant::BM3, std::array{10.0, 120.0, 4.0});
  // Cvmax stays 40 although n changed; both options are kept.
  const ThermalEos expected(*thermal::MieGruneisenDebye::create(
      iso, 300.0, 700.0, 1.7, 1.2, 3.0, thermal::DebyeTemperatureLaw::VariableExponent,
      thermal::ThermalPressureReference::AbsoluteZero, 40.0));
  EXPECT_EQ(*rebuilt, expected);
}

TEST(ThermalRebuild, EinsteinRecomputesCvmaxFromN) {
  const ThermalEos model(*thermal::MieGruneisenEinstein::create(kBm3, 300.0, 600.0, 1.5, 1.2, 2.0));
  const std::vector<std::string_view> names{"n"};
  const std::vector<double> values{3.0};
  const auto rebuilt = with_parameter_values(model, names, values);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(std::get<thermal::MieGruneisenEinstein>(rebuilt->model()).Cvmax,
            (3.0 * 3.0) * 8.31446261815324);
}

TEST(ThermalRebuild, LengthsAreTestedFirst) {
  const ThermalEos model(*thermal::LinearThermalPressure::create(kBm3, 300.0, 0.01));
  const std::vector<std::string_view> names;
  const std::vector<double> values{1.0};
  const auto rebuilt = with_parameter_values(model, names, values);
  ASSERT_FALSE(rebuilt);
  EXPECT_EQ(rebuilt.error(), different_lengths());
  EXPECT_EQ(with_parameter_values(kBm3, names, values).error(), different_lengths());
}

TEST(ThermalRebuild, AnIsothermFailureIsReturnedUnchanged) {
  const ThermalEos model(*thermal::LinearThermalPressure::create(kBm3, 300.0, 0.01));
  const std::vector<std::string_view> names{"alpha_KT", "rt_eos.K0"};
  const std::vector<double> values{0.02, -1.0};
  const auto rebuilt = with_parameter_values(model, names, values);
  ASSERT_FALSE(rebuilt);
  EXPECT_EQ(rebuilt.error(), fit::FitFailure::from_eos(eos::EosError::invalid_parameter(
                                 "K0", eos::kMustBePositiveAndFinite)));
}


// The rebuilt model must be the one the model's own create makes from the
// new values: unnamed values kept, derived fields recomputed.
void expect_rebuild(const ThermalEos& model, std::vector<std::string_view> names,
                    std::vector<double> values, const ThermalEos& expected) {
  const auto rebuilt = with_parameter_values(model, names, values);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(*rebuilt, expected);
}

const RtEos kBm3Stiffer = *RtEos::build(eos::RtEosVariant::BM3, std::array{10.0, 120.0, 4.0});

TEST(ThermalRebuild, DebyeTypeModelsTakeEachNamedValueAndKeepTheRest) {
  using thermal::AsymptoticPowerLawMieGruneisenDebye;
  using thermal::DebyeQuadraticThermalPressure;
  using thermal::Dewaele2006;
  expect_rebuild(
      ThermalEos(*AsymptoticPowerLawMieGruneisenDebye::create(kBm3, 300.0, 773.0, 1.5, 0.6, 2.5,
                                                              2.0)),
      {"b", "rt_eos.K0", "a"}, {1.5, 120.0, 0.4},
      ThermalEos(*AsymptoticPowerLawMieGruneisenDebye::create(kBm3Stiffer, 300.0, 773.0, 1.5,
                                                              0.4, 1.5, 2.0)));
  expect_rebuild(
      ThermalEos(*Dewaele2006::create(kBm3, 300.0, 800.0, 1.5, 0.8, 2.0, 2e-5, 3.0, 3e-5, 1.5,
                                      2.0)),
      {"electronic_g", "gamma_inf", "n"}, {1.2, 0.5, 3.0},
      ThermalEos(*Dewaele2006::create(kBm3, 300.0, 800.0, 1.5, 0.5, 2.0, 2e-5, 3.0, 3e-5, 1.2,
                                      3.0)));
  // The Mie-Gruneisen-Debye part is made again, with the new n and isotherm.
  expect_rebuild(
      ThermalEos(*DebyeQuadraticThermalPressure::create(kBm3, 300.0, 773.0, 1.5, 1.6, 2.0, 1e-3,
                                                        1.5)),
      {"n", "rt_eos.K0", "m"}, {3.0, 120.0, 2.0},
      ThermalEos(*DebyeQuadraticThermalPressure::create(kBm3Stiffer, 300.0, 773.0, 1.5, 1.6, 3.0,
                                                        1e-3, 2.0)));
}

TEST(ThermalRebuild, FreeEnergyAndMultiOscillatorModelsTakeEachNamedValue) {
  using thermal::DorogokupetsOganov2007;
  using thermal::MultiOscillatorGruneisenThermalEOS;
  const auto dorogokupets = [](const RtEos& isotherm, double m_B1, double m_E2, double defect_H) {
    return ThermalEos(*DorogokupetsOganov2007::create(
        isotherm, 300.0, 700.0, 1.5, m_B1, 300.0, 2.5, 1.5, 600.0, 1.5, 900.0, m_E2, 1.5, 0.5,
        2.5, 10.0, 5.0, 20.0, 1.5, defect_H, 5.0, 2.0));
  };
  // Two multiplicities moved together keep their sum 3n.
  expect_rebuild(dorogokupets(kBm3, 1.5, 1.5, 3e4), {"m_E2", "defect_H", "m_B1", "rt_eos.K0"},
                 {1.0, 2e4, 2.0, 120.0}, dorogokupets(kBm3Stiffer, 2.0, 1.0, 2e4));
  EXPECT_EQ(with_parameter_values(dorogokupets(kBm3, 1.5, 1.5, 3e4),
                                  std::vector<std::string_view>{"m_B1"},
                                  std::vector<double>{1.6})
                .error(),
            fit::FitFailure::from_eos(eos::EosError::invalid_parameter(
                "oscillator multiplicities", "must sum to three times the atom count")));

  // n is the record's own: a new isotherm n leaves it as it was.
  const auto holzapfel = [](double n) {
    return *RtEos::build(eos::RtEosVariant::Holzapfel, std::array{10.0, 100.0, 4.5, n, 29.0});
  };
  const auto multi = [](const RtEos& isotherm, double QE2o, double n) {
    return ThermalEos(*MultiOscillatorGruneisenThermalEOS::create(
        isotherm, 300.0, 350.0, 3.0, QE2o, 2.0, 0.05, 1.0, 8.0, 3.0, 1.5, 15.0, 0.3, 500.0, 2.0,
        0.5, 900.0, 1.5, 0.5, n));
  };
  expect_rebuild(multi(holzapfel(2.0), 750.0, 2.0), {"rt_eos.n", "QE2o"}, {3.0, 800.0},
                 multi(holzapfel(3.0), 800.0, 2.0));
}

// n changes no pressure of the two Einstein-scaled models (it cancels from
// their coefficient), so only the rebuilt record shows that it is reached.
TEST(ThermalRebuild, HollandPowellRecomputesItsCoefficientFromTheRebuiltK0) {
  using thermal::HollandPowellThermalPressure;
  expect_rebuild(ThermalEos(*HollandPowellThermalPressure::create(kBm3, 300.0, 540.0, 3e-5, 2.0)),
                 {"n", "rt_eos.K0"}, {3.0, 120.0},
                 ThermalEos(*HollandPowellThermalPressure::create(kBm3Stiffer, 300.0, 540.0, 3e-5,
                                                                  3.0)));
}

TEST(ThermalRebuild, ThermalModifiedTaitRecomputesTheTaitConstants) {
  using thermal::ThermalModifiedTait;
  const auto tait = [](double v0, double k0, double kp, double kpp) {
    return *RtEos::build(eos::RtEosVariant::ModifiedTait, std::array{v0, k0, kp, kpp});
  };
  const RtEos before = tait(10.0, 100.0, 4.0, -0.04);
  const RtEos after = tait(11.0, 120.0, 4.5, -0.05);
  const ThermalEos model(*ThermalModifiedTait::create(before.slots, 300.0, 540.0, 3e-5, 2.0));
  expect_rebuild(model,
                 {"rt_eos.V0", "rt_eos.K0", "rt_eos.K0_prime", "rt_eos.K0_double_prime", "n"},
                 {11.0, 120.0, 4.5, -0.05, 3.0},
                 ThermalEos(*ThermalModifiedTait::create(after.slots, 300.0, 540.0, 3e-5, 3.0)));
  // a, b, c follow from the four (the slots after them differ).
  EXPECT_NE((std::array{before.slots[4], before.slots[5], before.slots[6]}),
            (std::array{after.slots[4], after.slots[5], after.slots[6]}));
  // The isotherm is a ModifiedTait value: its own names only.
  const std::vector<std::string_view> names{"rt_eos.K_infinity_prime"};
  const std::vector<double> values{3.0};
  EXPECT_EQ(with_parameter_values(model, names, values).error(),
            unavailable_parameter("K_infinity_prime"));
}

namespace reference_state {

using thermal::BulkModulusLaw;
using thermal::ThermalReferenceStateEOS;
using Kind = BulkModulusLaw::Kind;

ThermalEos model(const RtEos& isotherm, double dK_dT, BulkModulusLaw law, double coefficient) {
  return ThermalEos(
      *ThermalReferenceStateEOS::create(isotherm, 300.0, 3e-5, dK_dT, 1e-8,
                                        thermal::ThermalExpansionLaw::LinearTemperature,
                                        thermal::ReferenceVolumeLaw::Berman)
           ->with_bulk_modulus_law(law, coefficient));
}

fit::FitFailure refused(std::string_view field, std::string_view message) {
  return fit::FitFailure::from_eos(eos::EosError::invalid_parameter(field, message));
}

fit::FitFailure error(const ThermalEos& template_model, std::vector<std::string_view> names,
                      std::vector<double> values) {
  const auto rebuilt = with_parameter_values(template_model, names, values);
  EXPECT_FALSE(rebuilt);
  // A singular system is never a rebuild's failure: a success compares unequal.
  return rebuilt ? fit::FitFailure::singular_system() : rebuilt.error();
}

TEST(ReferenceStateRebuild, TheLinearLawRefusesANonzeroBetaBeforeTheNamesAreChecked) {
  const ThermalEos linear = model(kBm3, -0.02, {}, 1e-4);
  expect_rebuild(linear, {"beta2"}, {0.0}, linear);
  expect_rebuild(linear, {"beta3", "beta3"}, {-0.0, 1.0}, linear);
  const fit::FitFailure betas =
      refused("beta coefficients", "require reciprocal cubic compressibility");
  EXPECT_EQ(error(linear, {"beta2"}, {1e-9}), betas);
  EXPECT_EQ(error(linear, {"bogus", "beta1"}, {1.0, std::nan("")}), betas);
  EXPECT_EQ(error(linear, {"bogus", "beta1"}, {1.0, 0.0}), unavailable_parameter("bogus"));
  // Both other laws and the K0_prime coefficient are kept.
  expect_rebuild(linear, {"dK_dT", "alpha1"}, {-0.01, 2e-8},
                 ThermalEos(*ThermalReferenceStateEOS::create(
                                 kBm3, 300.0, 3e-5, -0.01, 2e-8,
                                 thermal::ThermalExpansionLaw::LinearTemperature,
                                 thermal::ReferenceVolumeLaw::Berman)
                                 ->with_bulk_modulus_law({}, 1e-4)));
}

TEST(ReferenceStateRebuild, TheCubicLawIsCompletedWithTheNamedBetasInItsOrder) {
  const BulkModulusLaw law{Kind::ReciprocalCubic, 1e-7, 2e-11, 1e-14};
  const ThermalEos cubic = model(kBm3, 0.0, law, 1e-4);
  expect_rebuild(cubic, {"beta2", "kprime_log_coefficient"}, {3e-11, 2e-4},
                 model(kBm3, 0.0, {Kind::ReciprocalCubic, 1e-7, 3e-11, 1e-14}, 2e-4));
  EXPECT_EQ(error(cubic, {"dK_dT"}, {-0.01}),
            refused("dK_dT", "must be zero with cubic compressibility"));
  // The create's checks, then the betas, then dK_dT, then the coefficient.
  EXPECT_EQ(error(cubic, {"dK_dT", "Tr"}, {-0.01, -1.0}),
            refused("Tr", eos::kMustBePositiveAndFinite));
  EXPECT_EQ(error(cubic, {"dK_dT", "beta3"}, {-0.01, std::nan("")}),
            refused("compressibility coefficient", eos::kMustBeFinite));
  EXPECT_EQ(error(cubic, {"kprime_log_coefficient", "dK_dT"}, {INFINITY, -0.01}),
            refused("dK_dT", "must be zero with cubic compressibility"));
  EXPECT_EQ(error(cubic, {"kprime_log_coefficient"}, {INFINITY}),
            refused("kprime_log_coefficient", eos::kMustBeFinite));
}

TEST(ReferenceStateRebuild, TheK0PrimeCoefficientIsProbedOnTheIsothermAndNotApplied) {
  const RtEos bm2 = *RtEos::build(eos::RtEosVariant::BM2, std::array{10.0, 100.0});
  const ThermalEos plain = model(bm2, -0.02, {}, 0.0);
  expect_rebuild(plain, {"kprime_log_coefficient"}, {0.0}, plain);
  EXPECT_EQ(error(plain, {"kprime_log_coefficient"}, {1e-4}),
            refused("kprime_log_coefficient",
                    "reference EOS does not support a pressure-derivative shift"));
  // With a BM3 isotherm the stored isotherm keeps its K0_prime.
  const std::vector<std::string_view> names{"kprime_log_coefficient"};
  const std::vector<double> values{0.5};
  const auto rebuilt = with_parameter_values(model(kBm3, -0.02, {}, 0.0), names, values);
  ASSERT_TRUE(rebuilt);
  const auto& record = std::get<ThermalReferenceStateEOS>(rebuilt->model());
  EXPECT_EQ(record.rt_eos, kBm3);
  EXPECT_EQ(record.kprime_log_coefficient, 0.5);
}

}  // namespace reference_state

}  // namespace
}  // namespace quandorix::native_fit
