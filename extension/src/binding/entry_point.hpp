// Fault containment at the interpreter boundary. Every function the
// interpreter calls (module functions, methods, getters, repr) is wrapped by
// `contained<Impl>`, a function of the same signature: a C++ exception thrown
// below it never unwinds into the interpreter's C frames but becomes an
// internal fault (binding/internal_fault.hpp). The one unwind that passes is
// the forced unwind by which the thread library ends a thread (the
// interpreter ends a thread that calls back into Python at shutdown that
// way): it cannot be stopped, only passed on, so the wrapper is not noexcept
// and rethrows it before any other handler sees it.
#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <type_traits>

#include "binding/forced_unwind.hpp"
#include "binding/internal_fault.hpp"

namespace quandorix::py {

namespace detail {

// The value an entry point of result type R returns when it fails.
template <class R>
R failure_result() {
  if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    static_assert(std::is_integral_v<R>, "entry points return a pointer or a status");
    return -1;
  }
}

template <auto Impl>
struct Contained;

template <class R, class... Args, R (*Impl)(Args...)>
struct Contained<Impl> {
  static R call(Args... args) {
    try {
      return Impl(args...);
    } catch (const std::exception& fault) {
      internal_fault(fault.what());
    } catch (...) {
      // A forced unwind is never a std::exception, so it is always seen here
      // first, before anything could be reported or raised for it.
      if (handling_forced_unwind()) throw;
      internal_fault("unknown C++ exception");
    }
    return failure_result<R>();
  }
};

}  // namespace detail

// The contained entry point for the plain function Impl.
template <auto Impl>
inline constexpr auto contained = &detail::Contained<Impl>::call;

// The signature of METH_FASTCALL | METH_KEYWORDS functions.
using FastcallFunction = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames);

// A method-table row for the vectorcall function Impl, contained.
template <auto Impl>
PyMethodDef fastcall_method(const char* name, int flags, const char* doc) {
  constexpr FastcallFunction entry = contained<Impl>;
  return PyMethodDef{name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry)),
                     flags | METH_FASTCALL | METH_KEYWORDS, doc};
}

// A getset row for the read-only getter Impl, contained; most getters have
// no docstring.
template <auto Impl>
PyGetSetDef read_only_property(const char* name, const char* doc = nullptr) {
  return PyGetSetDef{name, contained<Impl>, nullptr, doc, nullptr};
}

}  // namespace quandorix::py
