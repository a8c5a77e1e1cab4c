// The Python class ThermalEos: one thermal model value per instance.
#pragma once

#include <Python.h>

#include "binding/heap_class.hpp"
#include "thermal/thermal_eos.hpp"

namespace quandorix::py {

extern HeapClass<thermal::ThermalEos> thermal_eos_class;

// The type object, made on first need (the module body registers it).
PyTypeObject* thermal_eos_type();

// The model-object conversion of a `ThermalEos` argument: yields the
// instance (PyObject**, borrowed); read its value with thermal_eos_class.value().
int as_thermal_eos(PyObject* object, void* out);

}  // namespace quandorix::py
