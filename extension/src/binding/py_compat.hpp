// The few places where the C API differs between CPython 3.13 and the newer
// versions the extension is built for. Everything else is the same source on
// every supported version; nothing outside this file tests PY_VERSION_HEX.
#pragma once

#include <Python.h>

#include <cstdint>

#if PY_VERSION_HEX < 0x030D0000
#error "quandorix._vantor needs CPython 3.13 or newer"
#endif

namespace quandorix::py {

// Equality of two str objects; never fails for str arguments.
inline bool unicode_equal(PyObject* a, PyObject* b) {
#if PY_VERSION_HEX >= 0x030E0000
  return PyUnicode_Equal(a, b) == 1;
#else
  // For two str objects PyUnicode_Compare cannot fail, so -1 means "less".
  return PyUnicode_Compare(a, b) == 0;
#endif
}

// An int object as an unsigned 64-bit integer; OverflowError for a negative
// or too large value. Returns false with the exception set.
inline bool long_as_uint64(PyObject* integer, std::uint64_t* out) {
#if PY_VERSION_HEX >= 0x030E0000
  return PyLong_AsUInt64(integer, out) == 0;
#else
  static_assert(sizeof(unsigned long long) == sizeof(std::uint64_t));
  const unsigned long long value = PyLong_AsUnsignedLongLong(integer);
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
  *out = value;
  return true;
#endif
}

// Whether the interpreter is shutting down or gone: finalisation has begun
// (from then on the interpreter ends, or blocks, every other thread that
// tries to attach) or has finished. Reads process-wide state only, so any
// thread may ask, attached or not.
inline bool interpreter_finalizing() noexcept {
  // Py_IsFinalizing is public from 3.13 on; before, it was _Py_IsFinalizing.
  return Py_IsFinalizing() != 0 || Py_IsInitialized() == 0;
}

}  // namespace quandorix::py
