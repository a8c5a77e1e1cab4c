// The NumPy C API of this extension module.
//
// NumPy reaches its C functions through one table of pointers per extension
// module. Every translation unit that uses NumPy includes this header, never
// <numpy/arrayobject.h> directly: then they all share the table that
// numpy_api.cpp defines, instead of each getting a private, never-filled one.
//
// The table is filled once per process, on the first array taken or made.
// Every call path that touches NumPy calls ensure_numpy_api() first; the
// converters and result-array makers of float64_array.hpp do so themselves.
#pragma once

#include <Python.h>

#ifndef NPY_NO_DEPRECATED_API
#define NPY_NO_DEPRECATED_API NPY_2_0_API_VERSION
#endif
#define PY_ARRAY_UNIQUE_SYMBOL quandorix_numpy_array_api
#ifndef QUANDORIX_NUMPY_API_DEFINITION
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>

namespace quandorix::py {

// Loads NumPy's C API if it is not loaded yet; safe from any number of threads.
// Returns false with the binding layer's internal-fault exception set, whose
// text names the import's failure, when NumPy cannot be loaded (a later call
// tries again). Call while attached to the interpreter.
[[nodiscard]] bool ensure_numpy_api() noexcept;

}  // namespace quandorix::py
