// The value of one thermal equation of state: one of 13 model records, each
// holding its own copy of the reference isotherm and its reference
// temperature. The alternative index is the model index; every operation that
// switches on the model uses this order. A fixed-size plain value, never
// changed after construction, read in place by any number of threads.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

#include "thermal/asymptotic_power_law_mie_gruneisen_debye.hpp"
#include "thermal/closed_form_thermal_pressures.hpp"
#include "thermal/debye_quadratic_thermal_pressure.hpp"
#include "thermal/dewaele_2006.hpp"
#include "thermal/dorogokupets_oganov_2007.hpp"
#include "thermal/holland_powell.hpp"
#include "thermal/mie_gruneisen.hpp"
#include "thermal/multi_oscillator_gruneisen.hpp"
#include "thermal/state_checks.hpp"
#include "thermal/thermal_model.hpp"
#include "thermal/thermal_reference_state.hpp"

namespace quandorix::thermal {

using ThermalEosVariant =
    std::variant<AsymptoticPowerLawMieGruneisenDebye,  // 0
                 Dewaele2006,                          // 1
                 DorogokupetsOganov2007,               // 2
                 LinearThermalPressure,                // 3
                 DebyeQuadraticThermalPressure,        // 4
                 LogVolumeThermalPressure,             // 5
                 SecondOrderTaylorThermalPressure,     // 6
                 MieGruneisenDebye,                    // 7
                 MieGruneisenEinstein,                 // 8
                 HollandPowellThermalPressure,         // 9
                 ThermalModifiedTait,                  // 10
                 MultiOscillatorGruneisenThermalEOS,   // 11
                 ThermalReferenceStateEOS>;            // 12

inline constexpr std::size_t kThermalModelCount = std::variant_size_v<ThermalEosVariant>;

// The model names at their indices.
inline constexpr std::array<std::string_view, kThermalModelCount> kThermalModelNames = {
    "AsymptoticPowerLawMieGruneisenDebye",
    "Dewaele2006",
    "DorogokupetsOganov2007",
    "LinearThermalPressure",
    "DebyeQuadraticThermalPressure",
    "LogVolumeThermalPressure",
    "SecondOrderTaylorThermalPressure",
    "MieGruneisenDebye",
    "MieGruneisenEinstein",
    "HollandPowellThermalPressure",
    "ThermalModifiedTait",
    "MultiOscillatorGruneisenThermalEOS",
    "ThermalReferenceStateEOS",
};

// The index of a record type among the alternatives.
template <class Record>
inline constexpr std::size_t kThermalModelIndex = [] {
  std::size_t index = kThermalModelCount;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((std::is_same_v<Record, std::variant_alternative_t<I, ThermalEosVariant>> ? index = I : 0),
     ...);
  }(std::make_index_sequence<kThermalModelCount>{});
  return index;
}();

struct ThermalEos : ThermalEosVariant {
  using ThermalEosVariant::ThermalEosVariant;

  // The variant itself, for std::visit and std::get.
  [[nodiscard]] const ThermalEosVariant& model() const { return *this; }

  // Total pressure P(V, T), exactly what the quantity "pressure" computes:
  // the model's thermal part first, then its cold pressure, and a sum that is
  // not finite is NonFiniteResult. Called once per observation by fits.
  [[nodiscard]] static EosResult<double> pressure(const ThermalEos& value, double volume,
                                                  double temperature);

  friend bool operator==(const ThermalEos&, const ThermalEos&) = default;
};

// "MieGruneisenDebye", ... at the value's index.
[[nodiscard]] inline std::string_view model_name(const ThermalEos& value) {
  return kThermalModelNames[value.index()];
}

static_assert(std::is_trivially_copyable_v<ThermalEos>);
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
  return (ThermalModel<std::variant_alternative_t<I, ThermalEosVariant>> && ...);
}(std::make_index_sequence<kThermalModelCount>{}));
static_assert(kThermalModelIndex<MieGruneisenDebye> == 7);
static_assert(kThermalModelIndex<ThermalReferenceStateEOS> == 12);

}  // namespace quandorix::thermal
