#include "lib/hugoniot_eos_class.hpp"

#include <array>
#include <string>
#include <string_view>

#include "array/float64_array.hpp"
#include "binding/arg_binder.hpp"
#include "binding/converters.hpp"
#include "binding/entry_point.hpp"
#include "lib/array_evaluation.hpp"
#include "lib/error_mapping.hpp"

namespace quandorix::py {

namespace {

using eos::EosResult;
using eos::LinearUsUpHugoniot;

const LinearUsUpHugoniot& hugoniot_of(PyObject* self) { return hugoniot_eos_class.value(self); }

struct LinearUsUp {
  static constexpr Signature signature = py::signature(
      "HugoniotEos.linear_us_up", CallKind::Static, {{"v0"}, {"rho0"}, {"c0"}, {"s"}, {"p0"}});
};

PyObject* linear_us_up(PyObject* /*cls*/, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  static constinit ArgBinder binder{LinearUsUp::signature};
  std::array<double, 5> values{};
  if (!bind_floats(binder, args, nargs, kwnames, values)) return nullptr;
  const auto [v0, rho0, c0, s, p0] = values;
  const EosResult<LinearUsUpHugoniot> hugoniot = LinearUsUpHugoniot::create(v0, rho0, c0, s, p0);
  if (!hugoniot) return raise_eos_error(hugoniot.error());
  return hugoniot_eos_class.create(*hugoniot);
}

struct EvaluateScalar {
  static constexpr Signature signature = py::signature(
      "HugoniotEos.evaluate_scalar", CallKind::Method, {{"quantity"}, {"value"}});
};

PyObject* evaluate_scalar(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  static constinit ArgBinder binder{EvaluateScalar::signature};
  std::string_view quantity;
  double value = 0.0;
  const std::array conversions{Conversion{convert_str, &quantity},
                               Conversion{convert_float, &value}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  const EosResult<double> result = hugoniot_of(self).evaluate(quantity, value);
  if (!result) return raise_eos_error(result.error());
  return PyFloat_FromDouble(*result);
}

struct EvaluateArray {
  static constexpr Signature signature = py::signature(
      "HugoniotEos.evaluate_array", CallKind::Method, {{"quantity"}, {"values"}});
};

PyObject* evaluate_array(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static constinit ArgBinder binder{EvaluateArray::signature};
  std::string_view quantity;
  Float64Array values;
  const std::array conversions{Conversion{convert_str, &quantity},
                               Conversion{convert_float64_array, &values}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  // The name is matched per element, so an empty array never reports it.
  // Workers read the held value and the argument's text in place: both live
  // as long as the call.
  const LinearUsUpHugoniot& hugoniot = hugoniot_of(self);
  return evaluate_elementwise(
      SingleArrayInput{values}, kClosedFormParallelThreshold,
      [&hugoniot, quantity](double value) { return hugoniot.evaluate(quantity, value); });
}

PyObject* repr(PyObject* self) {
  const std::string text =
      std::string("HugoniotEos(").append(hugoniot_of(self).structure_text()).append(")");
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyMethodDef* methods() {
  static std::array table{
      fastcall_method<&linear_us_up>("linear_us_up", METH_STATIC, docstring<LinearUsUp>()),
      fastcall_method<&evaluate_scalar>("evaluate_scalar", 0, docstring<EvaluateScalar>()),
      fastcall_method<&evaluate_array>("evaluate_array", 0, docstring<EvaluateArray>()),
      PyMethodDef{nullptr, nullptr, 0, nullptr},
  };
  return table.data();
}

}  // namespace

constinit HeapClass<eos::LinearUsUpHugoniot> hugoniot_eos_class{ClassSpec{
    "quandorix._vantor.HugoniotEos",
    "Private native representation of a built-in shock Hugoniot.",
    &methods,
    nullptr,
    contained<&repr>,
}};

PyTypeObject* hugoniot_eos_type() { return hugoniot_eos_class.type(); }

}  // namespace quandorix::py
