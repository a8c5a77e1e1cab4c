// The thermal rebuild: one row per thermal variant, in variant order, with
// the variant's parameter names in the order their values are looked up and
// the rebuild of its record through the model's own create, which makes the
// constructor's checks in the constructor's order. The embedded isotherm is
// rebuilt first by the isothermal mapping from the "rt_eos." names.
#include <algorithm>
#include <array>
#include <cstddef>
#include <variant>

#include "native_fit/native_parameter_mapping.hpp"

namespace quandorix::native_fit {
namespace {

using eos::RtEos;
using fit::FitFailure;
using fit::FitResult;
using thermal::ThermalEos;

// The names and values of one rebuild, the "rt_eos." ones included.
struct GivenParameters {
  std::span<const std::string_view> names;
  std::span<const double> values;
};

struct ThermalParameterRow {
  // The variant's own names in lookup order; empty while its model has no
  // create (every name but the isotherm's is then unavailable).
  std::span<const std::string_view> names;
  // Reads each named value (the template's stored value where not named)
  // and rebuilds the record around the rebuilt isotherm.
  FitResult<ThermalEos> (*rebuild)(const ThermalEos& model_template, const RtEos& isotherm,
                                   GivenParameters given) = nullptr;
  // The variant the row was made for; kThermalModelCount for kNotYetBuilt.
  std::size_t index = thermal::kThermalModelCount;
};

// A row description: Record, its names, the stored values in name order,
// and the create of a record from the template record, the rebuilt isotherm
// and the looked-up values.
template <class Row>
FitResult<ThermalEos> rebuild_record(const ThermalEos& model_template, const RtEos& isotherm,
                                     GivenParameters given) {
  const typename Row::Record& record = std::get<typename Row::Record>(model_template.model());
  auto values = Row::stored(record);
  static_assert(values.size() == Row::names.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = value_for_parameter(given.names, given.values, Row::names[i], values[i]);
  }
  eos::EosResult<typename Row::Record> rebuilt = Row::create(record, isotherm, values);
  if (!rebuilt) return std::unexpected(FitFailure::from_eos(rebuilt.error()));
  return ThermalEos(*rebuilt);
}

template <class Row>
constexpr ThermalParameterRow row() {
  return {Row::names, &rebuild_record<Row>, thermal::kThermalModelIndex<typename Row::Record>};
}

// A variant whose model has no create in this build yet.
constexpr ThermalParameterRow kNotYetBuilt{};

struct LinearThermalPressureRow {
  using Record = thermal::LinearThermalPressure;
  static constexpr std::array<std::string_view, 2> names{"Tr", "alpha_KT"};
  static std::array<double, 2> stored(const Record& r) { return {r.Tr, r.alpha_KT}; }
  static eos::EosResult<Record> create(const Record&, const RtEos& iso,
                                       const std::array<double, 2>& v) {
    return Record::create(iso, v[0], v[1]);
  }
};

struct LogVolumeThermalPressureRow {
  using Record = thermal::LogVolumeThermalPressure;
  static constexpr std::array<std::string_view, 3> names{"Tr", "alpha_KT_ref", "dK_dT_V"};
  static std::array<double, 3> stored(const Record& r) { return {r.Tr, r.alpha_KT_ref, r.dK_dT_V}; }
  static eos::EosResult<Record> create(const Record&, const RtEos& iso,
                                       const std::array<double, 3>& v) {
    return Record::create(iso, v[0], v[1], v[2]);
  }
};

struct SecondOrderTaylorThermalPressureRow {
  using Record = thermal::SecondOrderTaylorThermalPressure;
  static constexpr std::array<std::string_view, 8> names{"Tr", "eta0", "c0", "c1",
                                                         "c2", "c3",   "c4", "c5"};
  static std::array<double, 8> stored(const Record& r) {
    return {r.Tr, r.eta0, r.c0, r.c1, r.c2, r.c3, r.c4, r.c5};
  }
  static eos::EosResult<Record> create(const Record&, const RtEos& iso,
                                       const std::array<double, 8>& v) {
    return Record::create(iso, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  }
};

// Keeps both options and the stored Cvmax unless "Cvmax" is named.
struct MieGruneisenDebyeRow {
  using Record = thermal::MieGruneisenDebye;
  static constexpr std::array<std::string_view, 6> names{"Tr", "theta0", "gamma0",
                                                         "q",  "n",      "Cvmax"};
  static std::array<double, 6> stored(const Record& r) {
    return {r.Tr, r.theta0, r.gamma0, r.q, r.n, r.Cvmax};
  }
  static eos::EosResult<Record> create(const Record& r, const RtEos& iso,
                                       const std::array<double, 6>& v) {
    return Record::create(iso, v[0], v[1], v[2], v[3], v[4], r.debye_temperature_law,
                          r.thermal_pressure_reference, v[5]);
  }
};

// Cvmax = (3n)R is recomputed from n by create.
struct MieGruneisenEinsteinRow {
  using Record = thermal::MieGruneisenEinstein;
  static constexpr std::array<std::string_view, 5> names{"Tr", "theta0", "gamma0", "q", "n"};
  static std::array<double, 5> stored(const Record& r) {
    return {r.Tr, r.theta0, r.gamma0, r.q, r.n};
  }
  static eos::EosResult<Record> create(const Record&, const RtEos& iso,
                                       const std::array<double, 5>& v) {
    return Record::create(iso, v[0], v[1], v[2], v[3], v[4]);
  }
};

// In variant order. The rows marked kNotYetBuilt belong to models whose
// records are still placeholders without a create; each gets its row here
// when its model lands, with these names in this lookup order:
//   AsymptoticPowerLawMieGruneisenDebye: Tr theta0 gamma0 a b n
//   Dewaele2006: Tr theta0 gamma0 gamma_inf beta anharmonic_a anharmonic_m
//     electronic_e electronic_g n
//   DorogokupetsOganov2007: Tr theta_B1 d_B1 m_B1 theta_B2 d_B2 m_B2 theta_E1
//     m_E1 theta_E2 m_E2 gamma0 gamma_inf beta anharmonic_a anharmonic_m
//     electronic_e electronic_g defect_H defect_S n
//   DebyeQuadraticThermalPressure: Tr theta0 gamma0 q n A m
//   HollandPowellThermalPressure, ThermalModifiedTait: Tr theta alpha0 n
//     (the latter's isotherm is its ModifiedTait parameters, see
//     template_isotherm)
//   MultiOscillatorGruneisenThermalEOS: Tr QE1o mE1 QE2o mE2 delta t a_0 m g
//     e_0 beta QBo d mb QB1o d1 mb1 n (its own n, whatever the isotherm's)
//   ThermalReferenceStateEOS: Tr alpha0 dK_dT alpha1 beta1 beta2 beta3
//     kprime_log_coefficient, through create and then the completion of its
//     bulk-modulus law; with the linear-temperature law a non-zero beta1,
//     beta2 or beta3 (any_nonzero_parameter) fails InvalidParameter "beta
//     coefficients" "require reciprocal cubic compressibility" before the
//     name check (the hook is marked in with_parameter_values).
constexpr std::array<ThermalParameterRow, thermal::kThermalModelCount> kRows = {{
    kNotYetBuilt,                         // AsymptoticPowerLawMieGruneisenDebye
    kNotYetBuilt,                         // Dewaele2006
    kNotYetBuilt,                         // DorogokupetsOganov2007
    row<LinearThermalPressureRow>(),
    kNotYetBuilt,                         // DebyeQuadraticThermalPressure
    row<LogVolumeThermalPressureRow>(),
    row<SecondOrderTaylorThermalPressureRow>(),
    row<MieGruneisenDebyeRow>(),
    row<MieGruneisenEinsteinRow>(),
    kNotYetBuilt,                         // HollandPowellThermalPressure
    kNotYetBuilt,                         // ThermalModifiedTait
    kNotYetBuilt,                         // MultiOscillatorGruneisenThermalEOS
    kNotYetBuilt,                         // ThermalReferenceStateEOS
}};

constexpr bool rows_in_variant_order() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // Function addresses are not constants everywhere (sanitized builds):
    // a filled row is told by its index.
    const std::size_t index = kRows[i].index;
    if (index != thermal::kThermalModelCount && index != i) return false;
  }
  return true;
}
static_assert(rows_in_variant_order());

// The isotherm the "rt_eos." names address: the record's own copy, or for
// the thermal modified Tait model, which stores the seven ModifiedTait
// parameters without a variant tag, the ModifiedTait value they make.
RtEos template_isotherm(const ThermalEos& model) {
  return std::visit(
      [](const auto& record) -> RtEos {
        if constexpr (requires { record.rt_eos; }) {
          return record.rt_eos;
        } else {
          return RtEos{eos::RtEosVariant::ModifiedTait, record.modified_tait};
        }
      },
      model.model());
}

}  // namespace

FitResult<ThermalEos> with_parameter_values(const ThermalEos& model_template,
                                            std::span<const std::string_view> names,
                                            std::span<const double> values) {
  if (names.size() != values.size()) return std::unexpected(different_lengths());
  const IsothermParameters isotherm_parameters = rt_eos_parameter_values(names, values);
  // The reference-state model's law test on beta1..beta3 comes here, before
  // the name check, when its row lands.
  const ThermalParameterRow& row = kRows[model_template.index()];
  for (const std::string_view name : names) {
    if (is_rt_eos_parameter(name)) continue;
    if (std::find(row.names.begin(), row.names.end(), name) == row.names.end()) {
      return std::unexpected(unavailable_parameter(name));
    }
  }
  FitResult<RtEos> isotherm = with_parameter_values(
      template_isotherm(model_template), isotherm_parameters.names, isotherm_parameters.values);
  if (!isotherm) return std::unexpected(isotherm.error());
  if (row.rebuild == nullptr) {
    // Only "rt_eos." names reach here for a model without a create: its
    // record cannot be rebuilt with the new isotherm.
    return std::unexpected(unavailable_parameter(names.empty() ? std::string_view{} : names[0]));
  }
  return row.rebuild(model_template, *isotherm, {names, values});
}

}  // namespace quandorix::native_fit
