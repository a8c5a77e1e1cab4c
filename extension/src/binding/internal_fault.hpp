// Internal faults: a broken invariant of the extension itself (a C++
// exception that reached an entry point, a type object that cannot be made).
// They are never the caller's fault, so they get their own exception type,
// a RuntimeError subclass, and a one-line report on standard error.
#pragma once

#include <Python.h>

#include <string_view>

#include "binding/py_ref.hpp"

namespace quandorix::py {

// Reports the fault on standard error and raises the fault exception with
// `text` as its message. Always returns nullptr, for `return internal_fault(...)`.
[[gnu::cold]] PyObject* internal_fault(std::string_view text);

// The fault exception with `text` as its message, reported on standard error
// like internal_fault but returned rather than raised (should making the type
// fail, that failure is returned instead). Never empty; nothing stays raised.
[[gnu::cold]] [[nodiscard]] PyRef internal_fault_exception(std::string_view text);

// Turns the currently raised exception (if any) into an internal fault whose
// text is that exception's type and message.
[[gnu::cold]] PyObject* internal_fault_from_raised(std::string_view context);

// The fault exception type "quandorix._vantor.InternalFault", made on first
// use; nullptr with an exception set if it cannot be made.
PyObject* internal_fault_type();

}  // namespace quandorix::py
