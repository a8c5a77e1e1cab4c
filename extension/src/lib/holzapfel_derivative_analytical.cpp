// holzapfel_derivative_analytical(v0, volume, bulk_modulus, k0, c0, c2): the
// closed-form dK/dP of the Holzapfel AP2 model from caller-supplied
// constants, without a model object.
#include <array>

#include "binding/arg_binder.hpp"
#include "binding/converters.hpp"
#include "binding/entry_point.hpp"
#include "eos/rt_eos.hpp"
#include "lib/error_mapping.hpp"
#include "lib/module_functions.hpp"

namespace quandorix::py {

namespace {

struct HolzapfelDerivativeAnalytical {
  static constexpr Signature signature =
      py::signature("holzapfel_derivative_analytical", CallKind::Function,
                    {{"v0"}, {"volume"}, {"bulk_modulus"}, {"k0"}, {"c0"}, {"c2"}});
};

PyObject* holzapfel_derivative_analytical(PyObject* /*module*/, PyObject* const* args,
                                          Py_ssize_t nargs, PyObject* kwnames) {
  static constinit ArgBinder binder{HolzapfelDerivativeAnalytical::signature};
  std::array<double, 6> values{};
  if (!bind_floats(binder, args, nargs, kwnames, values)) return nullptr;
  const auto [v0, volume, bulk_modulus, k0, c0, c2] = values;
  const eos::EosResult<double> result =
      eos::holzapfel_analytical_bulk_modulus_derivative(v0, volume, bulk_modulus, k0, c0, c2);
  if (!result) return raise_eos_error(result.error());
  return PyFloat_FromDouble(*result);
}

}  // namespace

PyMethodDef* holzapfel_derivative_analytical_method() {
  static PyMethodDef method = fastcall_method<&holzapfel_derivative_analytical>(
      "holzapfel_derivative_analytical", 0, docstring<HolzapfelDerivativeAnalytical>());
  return &method;
}

}  // namespace quandorix::py
