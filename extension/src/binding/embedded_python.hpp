// Helpers of the binding tests, which run inside one embedded interpreter
// (set up by embedded_interpreter_test.cpp before the first test). The
// interpreter is attached to the main thread throughout.
//
// The interpreter's sys.modules holds a stand-in package "quandorix" whose
// module "quandorix.errors" has the ten exception classes; each records its
// call as (class name, args, kwargs) in quandorix.errors.calls.
#pragma once

#include <Python.h>

#include <string>
#include <string_view>

namespace quandorix::py::testing {

// Runs statements in the namespace of __main__; a Python exception fails the
// current test with its text.
void exec(std::string_view code);

// str() of an expression evaluated in __main__ ("<error: ...>" on failure).
std::string eval(std::string_view expression);

// Binds a name in __main__ to `object` (a new reference is taken).
void set_global(const char* name, PyObject* object);

// "TypeName: message" of the raised exception, which is cleared; "<none>"
// when nothing is raised.
std::string take_raised();

// Restores the stand-in errors module and empties its call record.
void reset_errors_module();

}  // namespace quandorix::py::testing
