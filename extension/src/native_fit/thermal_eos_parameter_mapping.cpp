// The thermal rebuild: one row per thermal variant, in variant order, with
// the variant's parameter names in the order their values are looked up and
// the rebuild of its record through the model's own create, which makes the
// constructor's checks in the constructor's order. The embedded isotherm is
// rebuilt first by the isothermal mapping from the "rt_eos." names.
#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>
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
  // The variant's own names in lookup order.
  std::span<const std::string_view> names;
  // Reads each named value (the template's stored value where not named)
  // and rebuilds the record around the rebuilt isotherm.
  FitResult<ThermalEos> (*rebuild)(const ThermalEos& model_template, const RtEos& isotherm,
                                   GivenParameters given);
  // A refusal of the given values that comes before the names are checked;
  // null for every variant but one.
  FitResult<void> (*check_before_names)(const ThermalEos& model_template,
                                        GivenParameters given) = nullptr;
  // The variant the row was made for.
  std::size_t index;
};

// Record::create(isotherm, v[0], ..., v[N-1]): the create of every row whose
// constructor takes the isotherm and then exactly the looked-up values in
// name order.
template <class Record, std::size_t N>
eos::EosResult<Record> create_in_name_order(const RtEos& isotherm,
                                            const std::array<double, N>& values) {
  return std::apply([&](auto... value) { return Record::create(isotherm, value...); }, values);
}

// A row description: Record, its names, the stored values in name order,
// and, where the constructor takes more than the isotherm and those values,
// the create of a record from the template record, the rebuilt isotherm and
// the looked-up values.
template <class Row>
FitResult<ThermalEos> rebuild_record(const ThermalEos& model_template, const RtEos& isotherm,
                                     GivenParameters given) {
  const typename Row::Record& record = std::get<typename Row::Record>(model_template.model());
  auto values = Row::stored(record);
  static_assert(values.size() == Row::names.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = value_for_parameter(given.names, given.values, Row::names[i], values[i]);
  }
  eos::EosResult<typename Row::Record> rebuilt = [&] {
    if constexpr (requires { Row::create(record, isotherm, values); }) {
      return Row::create(record, isotherm, values);
    } else {
      return create_in_name_order<typename Row::Record>(isotherm, values);
    }
  }();
  if (!rebuilt) return std::unexpected(FitFailure::from_eos(rebuilt.error()));
  return ThermalEos(*rebuilt);
}

template <class Row>
FitResult<void> check_record_before_names(const ThermalEos& model_template,
                                          GivenParameters given) {
  return Row::check_before_names(std::get<typename Row::Record>(model_template.model()), given);
}

template <class Row>
constexpr ThermalParameterRow row() {
  ThermalParameterRow built{Row::names, &rebuild_record<Row>, nullptr,
                            thermal::kThermalModelIndex<typename Row::Record>};
  if constexpr (requires { &Row::check_before_names; }) {
    built.check_before_names = &check_record_before_names<Row>;
  }
  return built;
}

struct AsymptoticPowerLawMieGruneisenDebyeRow {
  using Record = thermal::AsymptoticPowerLawMieGruneisenDebye;
  static constexpr std::array<std::string_view, 6> names{"Tr", "theta0", "gamma0", "a", "b", "n"};
  static std::array<double, 6> stored(const Record& r) {
    return {r.Tr, r.theta0, r.gamma0, r.a, r.b, r.n};
  }
};

struct Dewaele2006Row {
  using Record = thermal::Dewaele2006;
  static constexpr std::array<std::string_view, 10> names{
      "Tr",           "theta0",       "gamma0",       "gamma_inf",    "beta",
      "anharmonic_a", "anharmonic_m", "electronic_e", "electronic_g", "n"};
  static std::array<double, 10> stored(const Record& r) {
    return {r.Tr,           r.theta0,       r.gamma0,       r.gamma_inf,    r.beta,
            r.anharmonic_a, r.anharmonic_m, r.electronic_e, r.electronic_g, r.n};
  }
};

struct DorogokupetsOganov2007Row {
  using Record = thermal::DorogokupetsOganov2007;
  static constexpr std::array<std::string_view, 21> names{
      "Tr",        "theta_B1", "d_B1",         "m_B1",         "theta_B2",     "d_B2",
      "m_B2",      "theta_E1", "m_E1",         "theta_E2",     "m_E2",         "gamma0",
      "gamma_inf", "beta",     "anharmonic_a", "anharmonic_m", "electronic_e", "electronic_g",
      "defect_H",  "defect_S", "n"};
  static std::array<double, 21> stored(const Record& r) {
    return {r.Tr,        r.theta_B1, r.d_B1,         r.m_B1,         r.theta_B2,     r.d_B2,
            r.m_B2,      r.theta_E1, r.m_E1,         r.theta_E2,     r.m_E2,         r.gamma0,
            r.gamma_inf, r.beta,     r.anharmonic_a, r.anharmonic_m, r.electronic_e, r.electronic_g,
            r.defect_H,  r.defect_S, r.n};
  }
};

struct LinearThermalPressureRow {
  using Record = thermal::LinearThermalPressure;
  static constexpr std::array<std::string_view, 2> names{"Tr", "alpha_KT"};
  static std::array<double, 2> stored(const Record& r) { return {r.Tr, r.alpha_KT}; }
};

// The Mie-Gruneisen-Debye part is made afresh by create (default options,
// Cvmax = (3n)R), as the model's constructor makes it.
struct DebyeQuadraticThermalPressureRow {
  using Record = thermal::DebyeQuadraticThermalPressure;
  static constexpr std::array<std::string_view, 7> names{"Tr", "theta0", "gamma0", "q",
                                                         "n",  "A",      "m"};
  static std::array<double, 7> stored(const Record& r) {
    const thermal::MieGruneisenDebye& debye = r.mie_gruneisen_debye;
    return {debye.Tr, debye.theta0, debye.gamma0, debye.q, debye.n, r.A, r.m};
  }
};

struct LogVolumeThermalPressureRow {
  using Record = thermal::LogVolumeThermalPressure;
  static constexpr std::array<std::string_view, 3> names{"Tr", "alpha_KT_ref", "dK_dT_V"};
  static std::array<double, 3> stored(const Record& r) { return {r.Tr, r.alpha_KT_ref, r.dK_dT_V}; }
};

struct SecondOrderTaylorThermalPressureRow {
  using Record = thermal::SecondOrderTaylorThermalPressure;
  static constexpr std::array<std::string_view, 8> names{"Tr", "eta0", "c0", "c1",
                                                         "c2", "c3",   "c4", "c5"};
  static std::array<double, 8> stored(const Record& r) {
    return {r.Tr, r.eta0, r.c0, r.c1, r.c2, r.c3, r.c4, r.c5};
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
};

// The coefficient alpha0*K0/Cv_E(Tr) is recomputed by create from the
// rebuilt isotherm's K0.
struct HollandPowellThermalPressureRow {
  using Record = thermal::HollandPowellThermalPressure;
  static constexpr std::array<std::string_view, 4> names{"Tr", "theta", "alpha0", "n"};
  static std::array<double, 4> stored(const Record& r) { return {r.Tr, r.theta, r.alpha0, r.n}; }
};

// The record holds the seven slots of the rebuilt ModifiedTait isotherm (see
// template_isotherm), its a, b and c recomputed by the isothermal rebuild.
struct ThermalModifiedTaitRow {
  using Record = thermal::ThermalModifiedTait;
  static constexpr std::array<std::string_view, 4> names = HollandPowellThermalPressureRow::names;
  static std::array<double, 4> stored(const Record& r) { return {r.Tr, r.theta, r.alpha0, r.n}; }
  static eos::EosResult<Record> create(const Record&, const RtEos& iso,
                                       const std::array<double, 4>& v) {
    return Record::create(iso.slots, v[0], v[1], v[2], v[3]);
  }
};

// n is the record's own (given, or taken from a Holzapfel isotherm when the
// model was built): a rebuilt isotherm's n does not change it.
struct MultiOscillatorGruneisenThermalEOSRow {
  using Record = thermal::MultiOscillatorGruneisenThermalEOS;
  static constexpr std::array<std::string_view, 19> names{
      "Tr", "QE1o", "mE1", "QE2o", "mE2", "delta", "t",  "a_0", "m",  "g",
      "e_0", "beta", "QBo", "d",   "mb",  "QB1o",  "d1", "mb1", "n"};
  static std::array<double, 19> stored(const Record& r) {
    return {r.Tr,  r.QE1o, r.mE1, r.QE2o, r.mE2, r.delta, r.t,  r.a_0, r.m,  r.g,
            r.e_0, r.beta, r.QBo, r.d,    r.mb,  r.QB1o,  r.d1, r.mb1, r.n};
  }
};

// create keeps the template's expansion and reference-volume laws, then the
// template's bulk-modulus law is completed with the looked-up betas and
// K0_prime coefficient by the model's own with_bulk_modulus_law (betas
// finite, dK_dT zero with the cubic law, coefficient finite, the isotherm
// able to take that K0_prime shift).
struct ThermalReferenceStateRow {
  using Record = thermal::ThermalReferenceStateEOS;
  static constexpr std::array<std::string_view, 8> names{
      "Tr", "alpha0", "dK_dT", "alpha1", "beta1", "beta2", "beta3", "kprime_log_coefficient"};
  static constexpr std::array<std::string_view, 3> beta_names{"beta1", "beta2", "beta3"};
  static std::array<double, 8> stored(const Record& r) {
    const thermal::BulkModulusLaw& law = r.bulk_modulus_law;
    return {r.Tr,      r.alpha0,  r.dK_dT,   r.alpha1,
            law.beta1, law.beta2, law.beta3, r.kprime_log_coefficient};
  }
  // The linear-temperature law has no betas: any given value other than 0
  // is refused, before the names are checked.
  static FitResult<void> check_before_names(const Record& r, GivenParameters given) {
    if (r.bulk_modulus_law.kind == thermal::BulkModulusLaw::Kind::LinearTemperature &&
        any_nonzero_parameter(beta_names, given.names, given.values)) {
      return std::unexpected(FitFailure::from_eos(eos::EosError::invalid_parameter(
          "beta coefficients", "require reciprocal cubic compressibility")));
    }
    return {};
  }
  static eos::EosResult<Record> create(const Record& r, const RtEos& iso,
                                       const std::array<double, 8>& v) {
    const eos::EosResult<Record> record =
        Record::create(iso, v[0], v[1], v[2], v[3], r.thermal_expansion_law,
                       r.reference_volume_law);
    if (!record) return record;
    return record->with_bulk_modulus_law({r.bulk_modulus_law.kind, v[4], v[5], v[6]}, v[7]);
  }
};

// In variant order.
constexpr std::array<ThermalParameterRow, thermal::kThermalModelCount> kRows = {{
    row<AsymptoticPowerLawMieGruneisenDebyeRow>(),
    row<Dewaele2006Row>(),
    row<DorogokupetsOganov2007Row>(),
    row<LinearThermalPressureRow>(),
    row<DebyeQuadraticThermalPressureRow>(),
    row<LogVolumeThermalPressureRow>(),
    row<SecondOrderTaylorThermalPressureRow>(),
    row<MieGruneisenDebyeRow>(),
    row<MieGruneisenEinsteinRow>(),
    row<HollandPowellThermalPressureRow>(),
    row<ThermalModifiedTaitRow>(),
    row<MultiOscillatorGruneisenThermalEOSRow>(),
    row<ThermalReferenceStateRow>(),
}};

constexpr bool rows_in_variant_order() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].index != i) return false;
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
  const ThermalParameterRow& row = kRows[model_template.index()];
  if (row.check_before_names != nullptr) {
    if (FitResult<void> checked = row.check_before_names(model_template, {names, values});
        !checked) {
      return std::unexpected(checked.error());
    }
  }
  for (const std::string_view name : names) {
    if (is_rt_eos_parameter(name)) continue;
    if (std::find(row.names.begin(), row.names.end(), name) == row.names.end()) {
      return std::unexpected(unavailable_parameter(name));
    }
  }
  FitResult<RtEos> isotherm = with_parameter_values(
      template_isotherm(model_template), isotherm_parameters.names, isotherm_parameters.values);
  if (!isotherm) return std::unexpected(isotherm.error());
  return row.rebuild(model_template, *isotherm, {names, values});
}

}  // namespace quandorix::native_fit
