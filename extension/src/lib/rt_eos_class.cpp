#include "lib/rt_eos_class.hpp"

#include <array>
#include <string>
#include <utility>

#include "binding/arg_binder.hpp"
#include "binding/converters.hpp"
#include "binding/entry_point.hpp"
#include "eos/volume_solver.hpp"
#include "lib/error_mapping.hpp"
#include "lib/rt_eos_constructors.hpp"

namespace quandorix::py {

namespace {

using eos::EosResult;
using eos::RtEos;
using eos::RtEosVariant;

const RtEos& model_of(PyObject* self) { return rt_eos_class.value(self); }

// ---- static constructors ---------------------------------------------------
// One template over the rows of kRtEosConstructors: bind the floats of the
// row's signature, build through the variant's construction rules.

template <std::size_t I>
struct Constructor {
  static constexpr Signature signature = kRtEosConstructors[I].signature;
  static constexpr RtEosVariant variant = kRtEosConstructors[I].variant;
};

template <class Entry>
PyObject* construct(PyObject* /*cls*/, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames) {
  static constinit ArgBinder binder{Entry::signature};
  std::array<double, Entry::signature.count> supplied{};
  if (!bind_floats(binder, args, nargs, kwnames, supplied)) return nullptr;
  EosResult<RtEos> model = RtEos::build(Entry::variant, supplied);
  if (!model) return raise_eos_error(model.error());
  return rt_eos_class.create(*model);
}

// ---- scalar methods ----------------------------------------------------------
// Each is a signature of floats and an evaluation of the held value.

struct PressureScalar {
  static constexpr Signature signature =
      py::signature("RtEos.pressure_scalar", CallKind::Method, {{"volume"}});
  static EosResult<double> evaluate(const RtEos& model, const std::array<double, 1>& args) {
    return model.pressure(args[0]);
  }
};

struct BulkModulusScalar {
  static constexpr Signature signature =
      py::signature("RtEos.bulk_modulus_scalar", CallKind::Method, {{"volume"}});
  static EosResult<double> evaluate(const RtEos& model, const std::array<double, 1>& args) {
    return model.bulk_modulus(args[0]);
  }
};

struct VolumeScalar {
  static constexpr Signature signature =
      py::signature("RtEos.volume_scalar", CallKind::Method, {{"pressure"}});
  static EosResult<double> evaluate(const RtEos& model, const std::array<double, 1>& args) {
    return eos::solve_volume([&model](double volume) { return model.pressure(volume); },
                             args[0], model.reference_volume());
  }
};

struct BulkModulusDerivativeScalar {
  static constexpr Signature signature = py::signature(
      "RtEos.bulk_modulus_derivative_scalar", CallKind::Method, {{"volume"}, {"epsilon"}});
};

// A method of floats in, one float out.
template <class Entry>
PyObject* scalar_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  static constinit ArgBinder binder{Entry::signature};
  std::array<double, Entry::signature.count> values{};
  if (!bind_floats(binder, args, nargs, kwnames, values)) return nullptr;
  const EosResult<double> result = Entry::evaluate(model_of(self), values);
  if (!result) return raise_eos_error(result.error());
  return PyFloat_FromDouble(*result);
}

PyObject* bulk_modulus_derivative_scalar(PyObject* self, PyObject* const* args,
                                         Py_ssize_t nargs, PyObject* kwnames) {
  static constinit ArgBinder binder{BulkModulusDerivativeScalar::signature};
  std::array<double, 2> values{};
  // Conversion failures come before the variant test.
  if (!bind_floats(binder, args, nargs, kwnames, values)) return nullptr;
  const RtEos& model = model_of(self);
  if (model.variant != RtEosVariant::Holzapfel) {
    return raise_exception(
        unsupported_operation_error("bulk-modulus derivative is only defined for Holzapfel"));
  }
  const EosResult<double> result =
      eos::holzapfel_bulk_modulus_derivative(model.slots, values[0], values[1]);
  if (!result) return raise_eos_error(result.error());
  return PyFloat_FromDouble(*result);
}

// ---- getters and repr ----------------------------------------------------------

PyObject* model_name(PyObject* self, void* /*closure*/) {
  const std::string_view name = model_of(self).model_name();
  return PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
}

PyObject* reference_volume(PyObject* self, void* /*closure*/) {
  return PyFloat_FromDouble(model_of(self).reference_volume());
}

PyObject* repr(PyObject* self) {
  const std::string text =
      std::string("RtEos(model_name='").append(model_of(self).model_name()).append("')");
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// ---- tables ------------------------------------------------------------------

template <class Entry>
PyMethodDef scalar_row() {
  return fastcall_method<&scalar_method<Entry>>(Entry::signature.name().data(), 0,
                                                docstring<Entry>());
}

template <std::size_t... I>
auto make_method_table(std::index_sequence<I...>) {
  return std::array{
      // The static constructors, in the order of their table.
      fastcall_method<&construct<Constructor<I>>>(Constructor<I>::signature.name().data(),
                                                  METH_STATIC, docstring<Constructor<I>>())...,
      scalar_row<PressureScalar>(),
      scalar_row<BulkModulusScalar>(),
      fastcall_method<&bulk_modulus_derivative_scalar>(
          "bulk_modulus_derivative_scalar", 0, docstring<BulkModulusDerivativeScalar>()),
      scalar_row<VolumeScalar>(),
      // The array methods (pressure_array, bulk_modulus_array,
      // bulk_modulus_derivative_array, volume_array) take their rows here.
      PyMethodDef{nullptr, nullptr, 0, nullptr},
  };
}

PyMethodDef* methods() {
  // Made on the first type creation (under the class's one-time
  // initialisation) and kept for the process: the type points into it.
  static auto table = make_method_table(std::make_index_sequence<kRtEosConstructors.size()>{});
  return table.data();
}

PyGetSetDef* getters() {
  static std::array table{
      read_only_property<&model_name>("model_name"),
      read_only_property<&reference_volume>("reference_volume"),
      PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return table.data();
}

}  // namespace

constinit HeapClass<eos::RtEos> rt_eos_class{ClassSpec{
    "quandorix._vantor.RtEos",
    "Private native representation of a built-in isothermal EOS.",
    &methods,
    &getters,
    contained<&repr>,
}};

PyTypeObject* rt_eos_type() { return rt_eos_class.type(); }

int as_rt_eos(PyObject* object, void* out) {
  return convert_instance<eos::RtEos, rt_eos_class>(object, out);
}

}  // namespace quandorix::py
