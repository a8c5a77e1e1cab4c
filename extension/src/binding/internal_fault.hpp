// Internal faults: a broken invariant of the extension itself (a C++
// exception that reached an entry point, a type object that cannot be made).
// They are never the caller's fault, so they get their own exception type,
// a RuntimeError subclass, and a one-line report on standard error.
#pragma once

#include <Python.h>

#include <string_view>

namespace quandorix::py {

// Reports the fault on standard error and raises the fault exception with
// `text` as its message. Always returns nullptr, for `return internal_fault(...)`.
[[gnu::cold]] PyObject* internal_fault(std::string_view text);

// Turns the currently raised exception (if any) into an internal fault whose
// text is that exception's type and message.
[[gnu::cold]] PyObject* internal_fault_from_raised(std::string_view context);

// The fault exception type "quandorix._vantor.InternalFault", made on first
// use; nullptr with an exception set if it cannot be made.
PyObject* internal_fault_type();

}  // namespace quandorix::py
