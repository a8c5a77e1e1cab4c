// The embedded interpreter of the binding tests and the helpers of
// embedded_python.hpp.
#include <gtest/gtest.h>

#include <string>

#include "binding/embedded_python.hpp"
#include "binding/py_ref.hpp"

namespace quandorix::py::testing {

namespace {

constexpr const char* kStandInErrors = R"(
import sys, types

def _install_errors():
    calls = []
    names = ["ValidationError", "UnsupportedOperationError", "ConfigurationError",
             "EosValidationError", "EosNumericalError", "FitValidationError", "FitError",
             "FitEosValidationError", "FitEosNumericalError", "FitNumericalError"]
    def make(name):
        def __init__(self, *args, **kwargs):
            Exception.__init__(self, *args)
            calls.append((name, args, kwargs))
        return type(name, (Exception,), {"__init__": __init__, "__module__": "quandorix.errors"})
    package = types.ModuleType("quandorix")
    package.__path__ = []
    errors = types.ModuleType("quandorix.errors")
    for name in names:
        setattr(errors, name, make(name))
    errors.calls = calls
    package.errors = errors
    sys.modules["quandorix"] = package
    sys.modules["quandorix.errors"] = errors
    return errors

errors = _install_errors()
)";

PyObject* main_globals() {
  // Borrowed: __main__ lives as long as the interpreter.
  return PyModule_GetDict(PyImport_AddModule("__main__"));
}

class InterpreterEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    const PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    ASSERT_FALSE(PyStatus_Exception(status)) << (status.err_msg ? status.err_msg : "");
#ifdef QUANDORIX_TEST_SITE_PACKAGES
    // NumPy, for the NumPy boolean scalar, where the build's Python has it.
    exec("import sys\nsys.path.append(r'" QUANDORIX_TEST_SITE_PACKAGES "')\n");
#endif
    reset_errors_module();
  }
  // The interpreter is left running: process-wide type objects and interned
  // names outlive every test, as they outlive every module in production.
};

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new InterpreterEnvironment);

}  // namespace

void exec(std::string_view code) {
  const std::string text(code);
  PyRef result = PyRef::steal(PyRun_String(text.c_str(), Py_file_input, main_globals(), main_globals()));
  if (!result) ADD_FAILURE() << "Python raised " << take_raised() << " running:\n" << text;
}

std::string eval(std::string_view expression) {
  const std::string text(expression);
  PyRef result = PyRef::steal(PyRun_String(text.c_str(), Py_eval_input, main_globals(), main_globals()));
  if (!result) return "<error: " + take_raised() + ">";
  PyRef string = PyRef::steal(PyObject_Str(result.get()));
  if (!string) return "<error: " + take_raised() + ">";
  return PyUnicode_AsUTF8(string.get());
}

void set_global(const char* name, PyObject* object) {
  ASSERT_EQ(PyDict_SetItemString(main_globals(), name, object), 0) << take_raised();
}

std::string take_raised() {
  PyRef raised = PyRef::steal(PyErr_GetRaisedException());
  if (!raised) return "<none>";
  std::string text = Py_TYPE(raised.get())->tp_name;
  PyRef message = PyRef::steal(PyObject_Str(raised.get()));
  if (!message) {
    PyErr_Clear();
    return text + ": <str() failed>";
  }
  return text + ": " + PyUnicode_AsUTF8(message.get());
}

void reset_errors_module() { exec(kStandInErrors); }

}  // namespace quandorix::py::testing
