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

}  // namespace
}  // namespace quandorix::native_fit
