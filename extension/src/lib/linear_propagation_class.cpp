#include "lib/linear_propagation_class.hpp"

#include <array>

#include "binding/entry_point.hpp"
#include "lib/record_getters.hpp"

namespace quandorix::py {

namespace {

using Record = LinearPropagationRecord;

PyGetSetDef* getters() {
  static std::array table{
      read_only_property<&vector_field<Record, &Record::variance>>("variance"),
      read_only_property<&square_matrix_field<Record, &Record::covariance, &Record::output_count>>(
          "covariance"),
      PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return table.data();
}

}  // namespace

constinit HeapClass<LinearPropagationRecord> linear_propagation_class{ClassSpec{
    "quandorix._vantor.LinearPropagation",
    "Private result of native delta-method covariance propagation.",
    nullptr,
    &getters,
    nullptr,
}};

PyTypeObject* linear_propagation_type() { return linear_propagation_class.type(); }

}  // namespace quandorix::py
