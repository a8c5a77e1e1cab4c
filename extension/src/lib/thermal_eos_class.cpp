#include "lib/thermal_eos_class.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "array/float64_array.hpp"
#include "binding/arg_binder.hpp"
#include "binding/converters.hpp"
#include "binding/entry_point.hpp"
#include "lib/array_evaluation.hpp"
#include "lib/error_mapping.hpp"
#include "lib/rt_eos_class.hpp"
#include "lib/thermal_constructor_table.hpp"
#include "lib/thermal_families.hpp"
#include "lib/thermal_quantity_dispatch.hpp"

namespace quandorix::py {

// ---- converted constructor arguments ------------------------------------------

const eos::RtEos& ConstructorArguments::rt_eos(std::size_t i) const {
  return rt_eos_class.value(slots_[i].object);
}

bool ConstructorArguments::bind(ArgBinder& binder, const ConstructorSignature& signature,
                                PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const std::size_t count = signature.signature.count;
  std::array<Conversion, kMaxParameters> conversions{};
  for (std::size_t i = 0; i < count; ++i) {
    Slot& slot = slots_[i];
    switch (signature.kinds[i]) {
      case ArgumentKind::Model:
        conversions[i] = Conversion{as_rt_eos, &slot.object};
        break;
      case ArgumentKind::Number:
        slot.number = signature.number_defaults[i];
        conversions[i] = Conversion{convert_float, &slot.number};
        break;
      case ArgumentKind::OptionalNumber:
        conversions[i] = Conversion{convert_optional_float, &slot.optional};
        break;
      case ArgumentKind::Option:
        slot.text = signature.option_defaults[i];
        conversions[i] = Conversion{convert_str, &slot.text};
        break;
    }
  }
  return binder.bind(args, nargs, kwnames, std::span<const Conversion>(conversions.data(), count));
}

namespace {

using thermal::ThermalEos;

const ThermalEos& value_of(PyObject* self) { return thermal_eos_class.value(self); }

PyObject* float_or_raise(const ThermalOutcome& outcome) {
  if (!outcome) return raise_exception(failure_to_python(outcome.error()));
  return PyFloat_FromDouble(*outcome);
}

// ---- static constructors ---------------------------------------------------------

template <ThermalConstructorSlot Slot>
PyObject* construct(PyObject* /*cls*/, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames) {
  using Entry = ThermalConstructor<Slot>;
  static constinit ArgBinder binder{Entry::signature};
  ConstructorArguments arguments;
  if (!arguments.bind(binder, Entry::parameters, args, nargs, kwnames)) return nullptr;
  ThermalBuild value = Entry::build(arguments);
  if (!value) return raise_exception(std::move(value.error()));
  return thermal_eos_class.create(*value);
}

// ---- scalar methods ----------------------------------------------------------------

struct EvaluateScalar {
  static constexpr Signature signature = py::signature(
      "ThermalEos.evaluate_scalar", CallKind::Method, {{"quantity"}, {"first"}, {"second"}});
};

PyObject* evaluate_scalar(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  static constinit ArgBinder binder{EvaluateScalar::signature};
  std::string_view quantity;
  double first = 0.0;
  double second = 0.0;
  const std::array conversions{Conversion{convert_str, &quantity},
                               Conversion{convert_float, &first},
                               Conversion{convert_float, &second}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  return float_or_raise(evaluate_quantity(value_of(self), quantity, first, second));
}

struct VolumeWithDacConfinementScalar {
  static constexpr Signature signature =
      py::signature("ThermalEos.volume_with_dac_confinement_scalar", CallKind::Method,
                    {{"cold_pressure"}, {"temperature"}, {"f_dac"}});
};

PyObject* volume_with_dac_confinement_scalar(PyObject* self, PyObject* const* args,
                                             Py_ssize_t nargs, PyObject* kwnames) {
  static constinit ArgBinder binder{VolumeWithDacConfinementScalar::signature};
  std::array<double, 3> values{};
  if (!bind_floats(binder, args, nargs, kwnames, values)) return nullptr;
  const auto [cold_pressure, temperature, f_dac] = values;
  return float_or_raise(
      volume_with_dac_confinement(value_of(self), cold_pressure, temperature, f_dac));
}

// ---- array methods -------------------------------------------------------------------
// Pairs of elements at one index of two arrays of one shape. The element
// operations hold their own copies of the value (and of the quantity text,
// which an unavailable-quantity failure views), which the workers read; a
// failing pair's exception is built by whichever thread evaluated it.

inline constexpr std::size_t kThermalParallelThreshold = 2047;

struct QuantityAt {
  ThermalEos value;
  std::string quantity;
  ThermalOutcome operator()(const Float64Pair& pair) const {
    return evaluate_quantity(value, quantity, pair.first, pair.second);
  }
};

struct ConfinedVolumeAt {
  ThermalEos value;
  double f_dac;
  ThermalOutcome operator()(const Float64Pair& pair) const {
    return volume_with_dac_confinement(value, pair.first, pair.second, f_dac);
  }
};

// Equal numbers of dimensions and equal dimensions; nothing is broadcast.
template <class Op>
PyObject* evaluate_pairs(const Float64Array& first, const Float64Array& second, const Op& op) {
  if (!same_shape(first, second)) {
    return raise_exception(
        validation_error("native array inputs must have matching broadcasted shapes"));
  }
  return evaluate_elementwise(PairedArrayInput{first, second}, kThermalParallelThreshold, op);
}

struct EvaluateArray {
  static constexpr Signature signature = py::signature(
      "ThermalEos.evaluate_array", CallKind::Method, {{"quantity"}, {"first"}, {"second"}});
};

PyObject* evaluate_array(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  static constinit ArgBinder binder{EvaluateArray::signature};
  std::string_view quantity;
  Float64Array first;
  Float64Array second;
  const std::array conversions{Conversion{convert_str, &quantity},
                               Conversion{convert_float64_array, &first},
                               Conversion{convert_float64_array, &second}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  const QuantityAt op{value_of(self), std::string(quantity)};
  return evaluate_pairs(first, second, op);
}

struct VolumeWithDacConfinementArray {
  static constexpr Signature signature =
      py::signature("ThermalEos.volume_with_dac_confinement_array", CallKind::Method,
                    {{"cold_pressures"}, {"temperatures"}, {"f_dac"}});
};

PyObject* volume_with_dac_confinement_array(PyObject* self, PyObject* const* args,
                                            Py_ssize_t nargs, PyObject* kwnames) {
  static constinit ArgBinder binder{VolumeWithDacConfinementArray::signature};
  Float64Array cold_pressures;
  Float64Array temperatures;
  double f_dac = 0.0;
  const std::array conversions{Conversion{convert_float64_array, &cold_pressures},
                               Conversion{convert_float64_array, &temperatures},
                               Conversion{convert_float, &f_dac}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  const ConfinedVolumeAt op{value_of(self), f_dac};
  return evaluate_pairs(cold_pressures, temperatures, op);
}

// ---- getter and repr -------------------------------------------------------------------

PyObject* model_name(PyObject* self, void* /*closure*/) {
  const std::string_view name = thermal::model_name(value_of(self));
  return PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
}

PyObject* repr(PyObject* self) {
  const std::string text = std::string("ThermalEos(model_name='")
                               .append(thermal::model_name(value_of(self)))
                               .append("')");
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// ---- tables ----------------------------------------------------------------------------

template <ThermalConstructorSlot Slot>
PyMethodDef constructor_row() {
  using Entry = ThermalConstructor<Slot>;
  return fastcall_method<&construct<Slot>>(Entry::signature.name().data(), METH_STATIC,
                                           docstring<Entry>());
}

// The filled constructor slots, in slot order.
template <std::size_t... I>
constexpr auto filled_slots(std::index_sequence<I...>) {
  constexpr std::size_t count =
      (std::size_t{0} + ... +
       (FilledConstructorSlot<static_cast<ThermalConstructorSlot>(I)> ? 1 : 0));
  std::array<ThermalConstructorSlot, count> slots{};
  std::size_t n = 0;
  ((FilledConstructorSlot<static_cast<ThermalConstructorSlot>(I)>
        ? void(slots[n++] = static_cast<ThermalConstructorSlot>(I))
        : void()),
   ...);
  return slots;
}

inline constexpr auto kFilledSlots =
    filled_slots(std::make_index_sequence<kThermalConstructorSlots>{});

template <std::size_t... I>
auto make_method_table(std::index_sequence<I...>) {
  return std::array{
      constructor_row<kFilledSlots[I]>()...,
      fastcall_method<&evaluate_scalar>("evaluate_scalar", 0, docstring<EvaluateScalar>()),
      fastcall_method<&evaluate_array>("evaluate_array", 0, docstring<EvaluateArray>()),
      fastcall_method<&volume_with_dac_confinement_scalar>(
          "volume_with_dac_confinement_scalar", 0, docstring<VolumeWithDacConfinementScalar>()),
      fastcall_method<&volume_with_dac_confinement_array>(
          "volume_with_dac_confinement_array", 0, docstring<VolumeWithDacConfinementArray>()),
      PyMethodDef{nullptr, nullptr, 0, nullptr},
  };
}

PyMethodDef* methods() {
  // Made on the first type creation (under the class's one-time
  // initialisation) and kept for the process: the type points into it.
  static auto table = make_method_table(std::make_index_sequence<kFilledSlots.size()>{});
  return table.data();
}

PyGetSetDef* getters() {
  static std::array table{
      read_only_property<&model_name>("model_name"),
      PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  return table.data();
}

}  // namespace

constinit HeapClass<thermal::ThermalEos> thermal_eos_class{ClassSpec{
    "quandorix._vantor.ThermalEos",
    "Private native representation of a built-in thermal EOS.",
    &methods,
    &getters,
    contained<&repr>,
}};

PyTypeObject* thermal_eos_type() { return thermal_eos_class.type(); }

int as_thermal_eos(PyObject* object, void* out) {
  return convert_instance<thermal::ThermalEos, thermal_eos_class>(object, out);
}

}  // namespace quandorix::py
