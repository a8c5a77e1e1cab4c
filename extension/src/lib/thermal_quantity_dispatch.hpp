// The named quantities of a thermal model and the DAC-confined volume, as the
// Python class ThermalEos reaches them: one table of (name, function) rows per
// model record, looked up at every call by exact byte equality of the name.
//
// Every record answers the eight rows of common_quantity_rows; a model family
// that answers more gives its record a QuantityTable specialisation (in its
// family header, gathered by thermal_families.hpp) whose rows are the common
// ones joined with its own. A row's function takes the record and the two
// arguments (first, second) as the quantity defines them and returns the
// model's EosResult unchanged.
//
// Both operations return the double or the failure as a plain value, made
// without the interpreter, so that a worker of the parallel array paths can
// hold it while it evaluates; failure_to_python builds its exception, on
// the thread that evaluated it, once that thread is attached.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <string_view>
#include <variant>

#include "binding/py_ref.hpp"
#include "eos/eos_error.hpp"
#include "thermal/thermal_derived.hpp"
#include "thermal/thermal_eos.hpp"

namespace quandorix::py {

using thermal::ThermalEos;

// A name the model does not answer: a view of the caller's text, which
// outlives the failure.
struct UnavailableQuantity {
  std::string_view quantity;
};

// Why a thermal operation gave no value.
struct ThermalFailure {
  std::variant<eos::EosError, UnavailableQuantity> reason;
};

// A quantity's value, or why there is none.
using ThermalOutcome = std::expected<double, ThermalFailure>;

// The exception for the failure: UnsupportedOperationError "quantity
// '{quantity}' is unavailable for this thermal model", or the
// eos_error_to_python exception of the model's failure. Any thread may call
// it; what it returns is a Python object, to be released attached.
[[nodiscard]] PyRef failure_to_python(const ThermalFailure& failure);

template <class Record>
using QuantityFunction = eos::EosResult<double> (*)(const Record& model, double first,
                                                    double second);

template <class Record>
struct QuantityRow {
  std::string_view name;
  QuantityFunction<Record> compute;
};

// The names every record answers: "volume" takes (pressure, temperature),
// "temperature" (pressure, volume), the others (volume, temperature).
template <thermal::ThermalModel Record>
consteval std::array<QuantityRow<Record>, 8> common_quantity_rows() {
  return {{
      {"volume",
       [](const Record& m, double p, double t) { return thermal::invert_volume(m, p, t); }},
      {"pressure",
       [](const Record& m, double v, double t) { return thermal::total_pressure(m, v, t); }},
      {"temperature",
       [](const Record& m, double p, double v) { return thermal::invert_temperature(m, p, v); }},
      // The record's own K_T where it has one, else the central difference
      // with the relative step 1e-6.
      {"bulk_modulus",
       [](const Record& m, double v, double t) {
         return thermal::isothermal_bulk_modulus(m, v, t);
       }},
      {"thermal_pressure", [](const Record& m, double v, double t) { return m.thermal_pressure(v, t); }},
      {"thermal_pressure_increment",
       [](const Record& m, double v, double t) {
         return thermal::thermal_pressure_increment(m, v, t);
       }},
      {"thermal_expansivity",
       [](const Record& m, double v, double t) {
         return thermal::finite_difference_thermal_expansivity(m, v, t,
                                                               thermal::kExpansivityRelativeStep);
       }},
      {"isothermal_compressibility",
       [](const Record& m, double v, double t) {
         return thermal::compressibility_from_bulk_modulus(m, v, t);
       }},
  }};
}

// The rows of a and then those of b.
template <class Record, std::size_t A, std::size_t B>
consteval std::array<QuantityRow<Record>, A + B> join_rows(
    const std::array<QuantityRow<Record>, A>& a, const std::array<QuantityRow<Record>, B>& b) {
  std::array<QuantityRow<Record>, A + B> rows{};
  for (std::size_t i = 0; i < A; ++i) rows[i] = a[i];
  for (std::size_t i = 0; i < B; ++i) rows[A + i] = b[i];
  return rows;
}

// The rows a record answers; specialised per family for more. A
// specialisation must be visible wherever the table is used: the family
// headers are included, through thermal_families.hpp, by the dispatch alone.
template <class Record>
struct QuantityTable {
  static constexpr auto rows = common_quantity_rows<Record>();
};

// The quantity `quantity` of the value at (first, second); an unanswered
// name fails as unavailable whatever the arguments, the failure viewing
// `quantity`.
[[nodiscard]] ThermalOutcome evaluate_quantity(const ThermalEos& value, std::string_view quantity,
                                               double first, double second);

// The volume at which total pressure less the confinement's part,
// f_dac*(P_th(V, T) - P_th(V, Tr)), equals cold_pressure; temperature, then
// f_dac, are tested first.
[[nodiscard]] ThermalOutcome volume_with_dac_confinement(const ThermalEos& value,
                                                         double cold_pressure,
                                                         double temperature, double f_dac);

}  // namespace quandorix::py
