// The Python class RtEos: one isothermal model value per instance.
#pragma once

#include <Python.h>

#include "binding/heap_class.hpp"
#include "eos/rt_eos.hpp"

namespace quandorix::py {

extern HeapClass<eos::RtEos> rt_eos_class;

// The type object, made on first need (the module body registers it).
PyTypeObject* rt_eos_type();

// The model-object conversion of an `RtEos` argument: yields the instance
// (PyObject**, borrowed); read its value with rt_eos_class.value().
int as_rt_eos(PyObject* object, void* out);

}  // namespace quandorix::py
