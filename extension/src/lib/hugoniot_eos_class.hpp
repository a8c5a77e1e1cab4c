// The Python class HugoniotEos: one linear Us-up shock Hugoniot per instance.
#pragma once

#include <Python.h>

#include "binding/heap_class.hpp"
#include "eos/linear_us_up_hugoniot.hpp"

namespace quandorix::py {

extern HeapClass<eos::LinearUsUpHugoniot> hugoniot_eos_class;

// The type object, made on first need (the module body registers it).
PyTypeObject* hugoniot_eos_type();

}  // namespace quandorix::py
