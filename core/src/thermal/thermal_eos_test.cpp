#include "thermal/thermal_eos.hpp"

#include <gtest/gtest.h>

#include "thermal/thermal_derived.hpp"

#include <cmath>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quandorix::thermal {
namespace {

eos::RtEos bm3() {
  const double supplied[] = {10.0, 160.0, 4.5};
  return eos::RtEos::build(eos::RtEosVariant::BM3, supplied).value();
}

template <std::size_t I>
using Alternative = std::variant_alternative_t<I, ThermalEosVariant>;

TEST(ThermalEos, ModelNameComesBackForEveryIndex) {
  const std::string_view expected[] = {
      "AsymptoticPowerLawMieGruneisenDebye", "Dewaele2006", "DorogokupetsOganov2007",
      "LinearThermalPressure", "DebyeQuadraticThermalPressure", "LogVolumeThermalPressure",
      "SecondOrderTaylorThermalPressure", "MieGruneisenDebye", "MieGruneisenEinstein",
      "HollandPowellThermalPressure", "ThermalModifiedTait",
      "MultiOscillatorGruneisenThermalEOS", "ThermalReferenceStateEOS"};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ([&] {
       EXPECT_EQ(model_name(ThermalEos(std::in_place_index<I>, Alternative<I>{})), expected[I]);
     }(),
     ...);
  }(std::make_index_sequence<kThermalModelCount>{});
  EXPECT_EQ(kThermalModelIndex<DorogokupetsOganov2007>, 2u);
  EXPECT_EQ(kThermalModelIndex<MieGruneisenEinstein>, 8u);
}

// Every generic operation instantiates over every record; a model without a
// Cv has no Cp or K_S.
TEST(ThermalEos, GenericLayerServesEveryModel) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          using M = Alternative<I>;
          const M model{};
          (void)total_pressure(model, 1.0, 300.0);
          (void)invert_volume(model, 1.0, 300.0);
          (void)invert_temperature(model, 1.0, 1.0);
          (void)finite_difference_bulk_modulus(model, 1.0, 300.0, 1e-6);
          (void)finite_difference_thermal_expansivity(model, 1.0, 300.0, 1e-5);
          (void)compressibility_from_bulk_modulus(model, 1.0, 300.0);
          (void)dac_confinement_pressure(model, 1.0, 300.0, 0.5);
          (void)volume_with_dac_confinement(model, 1.0, 300.0, 0.5);
          if constexpr (HasHeatCapacity<M>) {
            (void)heat_capacity_p_from_cv(model, 1.0, 300.0);
            (void)adiabatic_bulk_modulus_from_cv(model, 1.0, 300.0);
          }
        }(),
        ...);
  }(std::make_index_sequence<kThermalModelCount>{});
  EXPECT_TRUE(HasThermalEnergy<MieGruneisenDebye>);
  EXPECT_TRUE(HasOwnHeatCapacity<HollandPowellThermalPressure>);
  EXPECT_TRUE(HasOwnBulkModulus<ThermalReferenceStateEOS>);
  EXPECT_TRUE(HasOwnIsochore<MultiOscillatorGruneisenThermalEOS>);
  EXPECT_FALSE(HasHeatCapacity<LinearThermalPressure>);
}

// The models of this file, built over one isotherm; the Mie-Gruneisen-Debye
// record twice, with its other two options.
std::vector<ThermalEos> built_models() {
  const eos::RtEos rt = bm3();
  return {
      LinearThermalPressure::create(rt, 300.0, 0.01).value(),
      LogVolumeThermalPressure::create(rt, 300.0, 0.01, -0.003).value(),
      SecondOrderTaylorThermalPressure::create(rt, 300.0, 0.02, 0.1, 2.0, 0.004, 5.0, 1e-6, 0.01)
          .value(),
      MieGruneisenDebye::create(rt, 300.0, 500.0, 1.5, 1.0, 2.0,
                                DebyeTemperatureLaw::VariableExponent,
                                ThermalPressureReference::ReferenceIsentrope, std::nullopt)
          .value(),
      MieGruneisenDebye::create(rt, 300.0, 500.0, 1.5, 1.0, 2.0,
                                DebyeTemperatureLaw::IntegratedGruneisen,
                                ThermalPressureReference::AbsoluteZero, std::nullopt)
          .value(),
      MieGruneisenEinstein::create(rt, 300.0, 500.0, 1.5, 1.0, 2.0).value(),
  };
}

TEST(ThermalEos, PressureIsTheTotalPressureOfEachModel) {
  const eos::RtEos rt = bm3();
  const std::vector<ThermalEos> values = built_models();
  for (const ThermalEos& value : values) {
    for (const double v : {8.0, 10.0, 11.5}) {
      for (const double t : {300.0, 1700.0}) {
        const double expected = std::visit(
            [&](const auto& model) { return total_pressure(model, v, t).value(); }, value.model());
        EXPECT_EQ(ThermalEos::pressure(value, v, t).value(), expected) << model_name(value);
      }
    }
    // The thermal part tests the volume first in each of these models.
    EXPECT_EQ(ThermalEos::pressure(value, 0.0, -1.0).error(),
              EosError::invalid_state("volume", "must be positive and finite"));
  }
  // Measured from Tr: the isotherm's own pressure at Tr.
  for (const double v : {8.0, 10.0, 11.0}) {
    EXPECT_EQ(ThermalEos::pressure(values[0], v, 300.0).value(), rt.pressure(v).value());
    EXPECT_EQ(ThermalEos::pressure(values[1], v, 300.0).value(), rt.pressure(v).value());
  }
  EXPECT_EQ(model_name(values[3]), "MieGruneisenDebye");
}

TEST(ThermalEos, InversionsInvertThePressureOfEachModel) {
  const std::vector<ThermalEos> values = built_models();
  for (const ThermalEos& value : values) {
    std::visit(
        [&](const auto& model) {
          for (const double v : {7.5, 9.0, 10.5}) {
            for (const double t : {450.0, 1200.0, 2600.0}) {
              const double p = ThermalEos::pressure(value, v, t).value();
              // The solvers accept a residual of 1e-8*max(|P|, 1).
              EXPECT_NEAR(invert_volume(model, p, t).value(), v, 1e-9 * v) << model_name(value);
              EXPECT_NEAR(invert_temperature(model, p, v).value(), t, 1e-5 * t)
                  << model_name(value);
            }
          }
        },
        value.model());
  }
}

}  // namespace
}  // namespace quandorix::thermal
