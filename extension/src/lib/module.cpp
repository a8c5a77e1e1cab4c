// The extension module quandorix._vantor: its definition for multi-phase
// initialisation and its body, which adds the classes and then the functions.
#include <Python.h>

#include <string_view>

#include "binding/entry_point.hpp"
#include "binding/py_ref.hpp"
#include "lib/hugoniot_eos_class.hpp"
#include "lib/least_squares_result_class.hpp"
#include "lib/linear_propagation_class.hpp"
#include "lib/module_functions.hpp"
#include "lib/monte_carlo_summary_class.hpp"
#include "lib/rt_eos_class.hpp"
#include "lib/thermal_eos_class.hpp"

namespace quandorix::py {

namespace {

struct ClassEntry {
  const char* name;
  PyTypeObject* (*type)();
};

// The classes, in the order the module adds them.
constexpr ClassEntry kClasses[] = {
    {"RtEos", &rt_eos_type},
    {"HugoniotEos", &hugoniot_eos_type},
    {"ThermalEos", &thermal_eos_type},
    {"LeastSquaresResult", &least_squares_result_type},
    {"LinearPropagation", &linear_propagation_type},
    {"MonteCarloSummary", &monte_carlo_summary_type},
};

// The functions, in the order the module adds them.
constexpr PyMethodDef* (*kFunctions[])() = {
    &fit_least_squares_method,
    &fit_rt_eos_native_method,
    &fit_thermal_eos_native_method,
    &linear_uncertainty_method,
    &monte_carlo_summary_method,
    &holzapfel_derivative_analytical_method,
};

// Appends `name` to the module's __all__ (made when missing), then sets the
// attribute.
bool add_to_module(PyObject* module, const char* name, PyObject* object) {
  PyObject* found = nullptr;
  const int status = PyObject_GetOptionalAttrString(module, "__all__", &found);
  if (status < 0) return false;
  PyRef all = PyRef::steal(found);
  if (status == 0) {
    all = PyRef::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return false;
  } else if (!PyList_Check(all.get())) {
    PyErr_Format(PyExc_TypeError, "__all__ must be a list, not %T", all.get());
    return false;
  }
  PyRef text = PyRef::steal(PyUnicode_FromString(name));
  if (!text || PyList_Append(all.get(), text.get()) < 0) return false;
  return PyObject_SetAttr(module, text.get(), object) == 0;
}

// The execution slot: the first failure ends the body and is the import's.
int populate_module(PyObject* module) {
  for (const ClassEntry& entry : kClasses) {
    PyTypeObject* type = entry.type();
    if (type == nullptr) return -1;
    if (!add_to_module(module, entry.name, reinterpret_cast<PyObject*>(type))) return -1;
  }
  PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
  if (!module_name) return -1;
  for (PyMethodDef* (*definition)() : kFunctions) {
    PyMethodDef* method = definition();
    PyRef function = PyRef::steal(PyCMethod_New(method, module, module_name.get(), nullptr));
    if (!function || !add_to_module(module, method->ml_name, function.get())) return -1;
  }
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(contained<&populate_module>)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "_vantor",
    "",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace quandorix::py

PyMODINIT_FUNC PyInit__vantor(void) {
  return PyModuleDef_Init(&quandorix::py::module_definition);
}
