#include "lib/monte_carlo_summary_class.hpp"

#include <array>

#include "binding/entry_point.hpp"
#include "lib/record_getters.hpp"

namespace quandorix::py {

namespace {

using Record = MonteCarloSummaryRecord;

PyGetSetDef* getters() {
  static std::array table{
      read_only_property<&vector_field<Record, &Record::standard_error>>("standard_error"),
      read_only_property<&vector_field<Record, &Record::lower>>("lower"),
      read_only_property<&vector_field<Record, &Record::upper>>("upper"),
      read_only_property<
          &square_matrix_field<Record, &Record::covariance, &Record::parameter_count>>(
          "covariance"),
      PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return table.data();
}

}  // namespace

constinit HeapClass<MonteCarloSummaryRecord> monte_carlo_summary_class{ClassSpec{
    "quandorix._vantor.MonteCarloSummary",
    "Private result of native Monte Carlo summary statistics.",
    nullptr,
    &getters,
    nullptr,
}};

PyTypeObject* monte_carlo_summary_type() { return monte_carlo_summary_class.type(); }

}  // namespace quandorix::py
