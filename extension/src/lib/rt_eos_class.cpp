#include "lib/rt_eos_class.hpp"

#include <array>
#include <string>
#include <utility>

#include "array/float64_array.hpp"
#include "binding/arg_binder.hpp"
#include "binding/converters.hpp"
#include "binding/entry_point.hpp"
#include "eos/rt_eos_evaluation.hpp"
#include "eos/rt_eos_formula_dispatch.hpp"
#include "eos/volume_solver.hpp"
#include "lib/array_evaluation.hpp"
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

// The two dK/dP methods serve the Holzapfel variant only; the test comes
// after argument conversion.
[[gnu::cold]] PyObject* raise_not_holzapfel() {
  return raise_exception(
      unsupported_operation_error("bulk-modulus derivative is only defined for Holzapfel"));
}

PyObject* bulk_modulus_derivative_scalar(PyObject* self, PyObject* const* args,
                                         Py_ssize_t nargs, PyObject* kwnames) {
  static constinit ArgBinder binder{BulkModulusDerivativeScalar::signature};
  std::array<double, 2> values{};
  // Conversion failures come before the variant test.
  if (!bind_floats(binder, args, nargs, kwnames, values)) return nullptr;
  const RtEos& model = model_of(self);
  if (model.variant != RtEosVariant::Holzapfel) return raise_not_holzapfel();
  const EosResult<double> result =
      eos::holzapfel_bulk_modulus_derivative(model.slots, values[0], values[1]);
  if (!result) return raise_eos_error(result.error());
  return PyFloat_FromDouble(*result);
}

// ---- array methods ----------------------------------------------------------
// The element operation of each is its scalar method's evaluate, so an array
// result equals the scalar results element by element. For a run of elements
// the model's tag is dispatched on once, and every element then goes through
// the same checks and the same inline formula the scalar method reaches.

struct PressureArray {
  static constexpr Signature signature =
      py::signature("RtEos.pressure_array", CallKind::Method, {{"volumes"}});
  using Scalar = PressureScalar;
  static constexpr std::size_t parallel_threshold = kClosedFormParallelThreshold;
  template <class Body>
  static void specialise(const RtEos& model, Body& body) {
    eos::visit_pressure_formula(model, [&body](const auto& formula) {
      body([&formula](double volume) { return eos::evaluate_checked(volume, formula); });
    });
  }
};

struct BulkModulusArray {
  static constexpr Signature signature =
      py::signature("RtEos.bulk_modulus_array", CallKind::Method, {{"volumes"}});
  using Scalar = BulkModulusScalar;
  static constexpr std::size_t parallel_threshold = kClosedFormParallelThreshold;
  template <class Body>
  static void specialise(const RtEos& model, Body& body) {
    eos::visit_bulk_modulus_formula(model, [&body](const auto& formula) {
      body([&formula](double volume) { return eos::evaluate_checked(volume, formula); });
    });
  }
};

// Solves a volume_array piece runs side by side: each bisection step waits on
// its pressure evaluation, and independent solves fill those waits.
inline constexpr std::size_t kInterleavedVolumeSolves = 4;

// The volume solve over one pressure formula, also as runs of interleaved
// solves; both give every element solve_volume's result.
template <class Pressure>
struct VolumeSolveOver {
  const Pressure& pressure;
  double v0;
  EosResult<double> operator()(double target) const { return eos::solve_volume(pressure, target, v0); }
  template <class Report>
  void evaluate_run(const double* targets, std::size_t count, Report&& report) const {
    eos::solve_volumes_interleaved<kInterleavedVolumeSolves>(pressure, targets, count, v0, report);
  }
};

struct VolumeArray {
  static constexpr Signature signature =
      py::signature("RtEos.volume_array", CallKind::Method, {{"pressures"}});
  using Scalar = VolumeScalar;
  static constexpr std::size_t parallel_threshold = kVolumeSolveParallelThreshold;
  template <class Body>
  static void specialise(const RtEos& model, Body& body) {
    const double v0 = model.reference_volume();
    eos::visit_pressure_formula(model, [&body, v0](const auto& formula) {
      const auto pressure = [&formula](double volume) {
        return eos::evaluate_checked(volume, formula);
      };
      body(VolumeSolveOver<decltype(pressure)>{pressure, v0});
    });
  }
};

struct BulkModulusDerivativeArray {
  static constexpr Signature signature = py::signature(
      "RtEos.bulk_modulus_derivative_array", CallKind::Method, {{"volumes"}, {"epsilon"}});
};

// The element operation of an array method over the held value, which the
// workers read in place: the instance is immutable and the call keeps it
// alive.
template <class Entry>
struct ModelElement {
  const RtEos& model;
  EosResult<double> operator()(double x) const { return Entry::Scalar::evaluate(model, {x}); }
  template <class Body>
  void specialise(Body& body) const {
    Entry::specialise(model, body);
  }
};

// A method of one float64 array in, one array of its shape out.
template <class Entry>
PyObject* array_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  static constinit ArgBinder binder{Entry::signature};
  Float64Array input;
  const std::array conversions{Conversion{convert_float64_array, &input}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  return evaluate_elementwise(SingleArrayInput{input}, Entry::parallel_threshold,
                              ModelElement<Entry>{model_of(self)});
}

// The Holzapfel dK/dP at a volume, over its own copy of the model's slots
// and the step.
struct HolzapfelDerivativeAt {
  eos::RtEosSlots slots;
  double epsilon;
  EosResult<double> operator()(double volume) const {
    return eos::holzapfel_bulk_modulus_derivative(slots, volume, epsilon);
  }
};

PyObject* bulk_modulus_derivative_array(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
  static constinit ArgBinder binder{BulkModulusDerivativeArray::signature};
  Float64Array volumes;
  double epsilon = 0.0;
  const std::array conversions{Conversion{convert_float64_array, &volumes},
                               Conversion{convert_float, &epsilon}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  const RtEos& model = model_of(self);
  // Before any element, so an empty array of another model fails too.
  if (model.variant != RtEosVariant::Holzapfel) return raise_not_holzapfel();
  return evaluate_elementwise(SingleArrayInput{volumes}, kClosedFormParallelThreshold,
                              HolzapfelDerivativeAt{model.slots, epsilon});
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

template <class Entry>
PyMethodDef array_row() {
  return fastcall_method<&array_method<Entry>>(Entry::signature.name().data(), 0,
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
      array_row<PressureArray>(),
      array_row<BulkModulusArray>(),
      fastcall_method<&bulk_modulus_derivative_array>(
          "bulk_modulus_derivative_array", 0, docstring<BulkModulusDerivativeArray>()),
      array_row<VolumeArray>(),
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
