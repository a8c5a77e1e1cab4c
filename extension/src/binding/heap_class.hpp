// A Python class that holds one C++ value inline after the object header:
// a heap type made from a spec once per process, shared by every module
// object (a re-import adds the same type again). Instances are made only by
// `create`, never by calling the class, and never change their value; they
// have no instance dictionary and no weak-reference list, so setting any
// attribute raises AttributeError.
#pragma once

#include <Python.h>

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "binding/internal_fault.hpp"
#include "binding/py_once.hpp"

namespace quandorix::py {

struct ClassSpec {
  // "quandorix._vantor.{Class}": the module is the part before the last '.'.
  const char* name;
  const char* doc;
  // Tables in static storage, terminated by a zeroed row; the type keeps
  // pointing into them. Either may be null.
  PyMethodDef* (*methods)();
  PyGetSetDef* (*getters)();
  reprfunc repr;  // null: the repr of object
};

template <class Value>
class HeapClass {
 public:
  struct Object {
    PyObject_HEAD
    Value value;
  };
  // The interpreter's allocator aligns objects for max_align_t only.
  static_assert(alignof(Value) <= alignof(std::max_align_t));

  constexpr explicit HeapClass(ClassSpec spec) : spec_(spec) {}
  HeapClass(const HeapClass&) = delete;
  HeapClass& operator=(const HeapClass&) = delete;

  // The type object (borrowed; it lives as long as the process), made on
  // first need; nullptr with the interpreter's error if it cannot be made.
  PyTypeObject* type() {
    if (!once_.call([this] { return make_type(); })) return nullptr;
    return type_;
  }

  // The class name, without the module.
  std::string_view short_name() const {
    const std::string_view full(spec_.name);
    return full.substr(full.rfind('.') + 1);
  }

  // A new instance holding `value`: the only way instances come into being.
  // An allocation failure drops the value and returns the allocation's
  // exception; a type that cannot be made is an internal fault.
  PyObject* create(Value value) {
    PyTypeObject* cls = type();
    if (cls == nullptr) return internal_fault_from_raised("the type object could not be made");
    PyObject* self = cls->tp_alloc(cls, 0);
    if (self == nullptr) return nullptr;
    ::new (static_cast<void*>(&reinterpret_cast<Object*>(self)->value)) Value(std::move(value));
    return self;
  }

  // Whether `object` is an instance of the class or of a subtype.
  bool check(PyObject* object) {
    PyTypeObject* cls = type();
    if (cls == nullptr) {
      PyErr_Clear();
      return false;
    }
    return PyObject_TypeCheck(object, cls) != 0;
  }

  // The held value, read in place. `self` must pass check().
  static const Value& value(PyObject* self) { return reinterpret_cast<Object*>(self)->value; }

 private:
  static void dealloc(PyObject* self) noexcept {
    PyTypeObject* cls = Py_TYPE(self);
    reinterpret_cast<Object*>(self)->value.~Value();
    cls->tp_free(self);
    // Instances of heap types hold a reference to their type.
    Py_DECREF(cls);
  }

  bool make_type() {
    PyType_Slot slots[6];
    int n = 0;
    slots[n++] = {Py_tp_doc, const_cast<char*>(spec_.doc)};
    slots[n++] = {Py_tp_dealloc, reinterpret_cast<void*>(&HeapClass::dealloc)};
    if (spec_.methods != nullptr) slots[n++] = {Py_tp_methods, spec_.methods()};
    if (spec_.getters != nullptr) slots[n++] = {Py_tp_getset, spec_.getters()};
    if (spec_.repr != nullptr) slots[n++] = {Py_tp_repr, reinterpret_cast<void*>(spec_.repr)};
    slots[n] = {0, nullptr};
    PyType_Spec type_spec{
        spec_.name,
        static_cast<int>(sizeof(Object)),
        0,
        // No Py_TPFLAGS_BASETYPE: the class cannot be subclassed from Python.
        // DISALLOW_INSTANTIATION: a type made from a spec without a new slot
        // would otherwise still be callable. IMMUTABLETYPE: the type is
        // shared process-wide, so its attributes must not be reassigned.
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
        slots,
    };
    type_ = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&type_spec));
    return type_ != nullptr;
  }

  ClassSpec spec_;
  PyOnce once_;
  // Written once under once_ and never released.
  PyTypeObject* type_ = nullptr;
};

// The model-object conversion (converter shape of binding/arg_binder.hpp):
// accepts an instance of Class, or of a subtype, and yields the object itself
// (PyObject**, borrowed for the call), whose value is then read in place.
template <class Value, HeapClass<Value>& Class>
int convert_instance(PyObject* object, void* out) {
  if (!Class.check(object)) {
    const std::string name(Class.short_name());
    PyErr_Format(PyExc_TypeError, "must be quandorix._vantor.%s, not %T", name.c_str(), object);
    return 0;
  }
  *static_cast<PyObject**>(out) = object;
  return 1;
}

}  // namespace quandorix::py
