#include "binding/internal_fault.hpp"

#include <cstdio>
#include <string>

#include "binding/py_once.hpp"
#include "binding/py_ref.hpp"

namespace quandorix::py {

namespace {

constinit PyOnce fault_type_once;
// Written once under fault_type_once and never released: the type lives as
// long as the process, like the class types.
PyObject* fault_type = nullptr;

// "TypeError: text", or the type name alone when str() of the value fails.
std::string describe(PyObject* exception) {
  std::string text = Py_TYPE(exception)->tp_name;
  PyRef message = PyRef::steal(PyObject_Str(exception));
  if (!message) {
    PyErr_Clear();
    return text;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(message.get(), &size);
  if (utf8 == nullptr) {
    PyErr_Clear();
    return text;
  }
  return text.append(": ").append(utf8, static_cast<std::size_t>(size));
}

}  // namespace

PyObject* internal_fault_type() {
  const bool ready = fault_type_once.call([] {
    fault_type = PyErr_NewExceptionWithDoc(
        "quandorix._vantor.InternalFault",
        "An internal fault of the native core; never caused by the arguments.",
        PyExc_RuntimeError, nullptr);
    return fault_type != nullptr;
  });
  return ready ? fault_type : nullptr;
}

PyObject* internal_fault(std::string_view text) {
  const std::string message(text);
  std::fprintf(stderr, "quandorix._vantor: internal fault: %s\n", message.c_str());
  std::fflush(stderr);
  PyObject* type = internal_fault_type();
  if (type == nullptr) {
    // Making the type failed (out of memory): that failure is raised as it is.
    return nullptr;
  }
  PyErr_SetString(type, message.c_str());
  return nullptr;
}

PyRef internal_fault_exception(std::string_view text) {
  internal_fault(text);
  return PyRef::steal(PyErr_GetRaisedException());
}

PyObject* internal_fault_from_raised(std::string_view context) {
  std::string text(context);
  PyRef raised = PyRef::steal(PyErr_GetRaisedException());
  if (raised) text.append(": ").append(describe(raised.get()));
  return internal_fault(text);
}

}  // namespace quandorix::py
