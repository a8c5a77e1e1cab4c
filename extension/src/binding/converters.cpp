#include "binding/converters.hpp"

#include "binding/py_compat.hpp"
#include "binding/py_ref.hpp"

namespace quandorix::py {

namespace {

// A NumPy boolean scalar, recognised by its type's name so that NumPy need
// not be loaded for a bool argument: numpy.bool (NumPy 2) or numpy.bool_.
bool is_numpy_bool(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  PyRef module = PyRef::steal(PyType_GetModuleName(type));
  if (!module) {
    PyErr_Clear();
    return false;
  }
  if (PyUnicode_Check(module.get()) == 0 ||
      PyUnicode_EqualToUTF8AndSize(module.get(), "numpy", 5) == 0) {
    return false;
  }
  PyRef name = PyRef::steal(PyType_GetName(type));
  if (!name) {
    PyErr_Clear();
    return false;
  }
  return PyUnicode_EqualToUTF8AndSize(name.get(), "bool", 4) == 1 ||
         PyUnicode_EqualToUTF8AndSize(name.get(), "bool_", 5) == 1;
}

}  // namespace

int convert_float(PyObject* object, void* out) {
  if (PyFloat_CheckExact(object)) {
    *static_cast<double*>(out) = PyFloat_AS_DOUBLE(object);
    return 1;
  }
  const double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) return 0;
  *static_cast<double*>(out) = value;
  return 1;
}

int convert_str(PyObject* object, void* out) {
  if (!PyUnicode_Check(object)) {
    PyErr_Format(PyExc_TypeError, "must be str, not %T", object);
    return 0;
  }
  Py_ssize_t size = 0;
  // Fails with UnicodeEncodeError for lone surrogates.
  const char* text = PyUnicode_AsUTF8AndSize(object, &size);
  if (text == nullptr) return 0;
  *static_cast<std::string_view*>(out) = std::string_view(text, static_cast<std::size_t>(size));
  return 1;
}

int convert_count(PyObject* object, void* out) {
  // The TypeError of a float ("'float' object cannot be interpreted as an
  // integer") is the interpreter's own.
  PyRef integer = PyRef::steal(PyNumber_Index(object));
  if (!integer) return 0;
  return long_as_uint64(integer.get(), static_cast<std::uint64_t*>(out)) ? 1 : 0;
}

int convert_bool(PyObject* object, void* out) {
  if (object == Py_True || object == Py_False) {
    *static_cast<bool*>(out) = object == Py_True;
    return 1;
  }
  if (is_numpy_bool(object)) {
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) return 0;
    *static_cast<bool*>(out) = truth == 1;
    return 1;
  }
  PyErr_Format(PyExc_TypeError, "must be bool, not %T", object);
  return 0;
}

int convert_str_sequence(PyObject* object, void* out) {
  if (PyUnicode_Check(object) || !PySequence_Check(object)) {
    PyErr_Format(PyExc_TypeError, "must be a sequence of str, not %T", object);
    return 0;
  }
  // A tuple copy: its items stay put while they are read, even if another
  // thread changes the list meanwhile.
  PyRef items = PyRef::steal(PySequence_Tuple(object));
  if (!items) return 0;
  std::vector<std::string> texts;
  const Py_ssize_t count = PyTuple_GET_SIZE(items.get());
  texts.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    if (!PyUnicode_Check(item)) {
      PyErr_Format(PyExc_TypeError, "must be a sequence of str, but item %zd is %T", i, item);
      return 0;
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(item, &size);
    if (text == nullptr) return 0;
    texts.emplace_back(text, static_cast<std::size_t>(size));
  }
  *static_cast<std::vector<std::string>*>(out) = std::move(texts);
  return 1;
}

}  // namespace quandorix::py
