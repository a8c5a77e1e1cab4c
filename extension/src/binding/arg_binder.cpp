#include "binding/arg_binder.hpp"

#include <stdexcept>
#include <string>

#include "binding/internal_fault.hpp"
#include "binding/py_compat.hpp"
#include "binding/py_ref.hpp"

namespace quandorix::py {

namespace {

// Messages are built only on failure, in these cold helpers. Their wording is
// the interpreter's for Python functions; "{function}()" is the display name.

std::string call_name(const Signature& sig) {
  return std::string(sig.function).append("()");
}

std::string quoted(std::string_view name) {
  return std::string("'").append(name).append("'");
}

[[gnu::cold]] bool fail_keyword_not_string(const Signature& sig) {
  const std::string text = call_name(sig) + " keywords must be strings";
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return false;
}

[[gnu::cold]] bool fail_unexpected_keyword(const Signature& sig, PyObject* key) {
  const std::string function = call_name(sig);
  // %S: the keyword as str() shows it, also for a str subclass.
  PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", function.c_str(),
               key);
  return false;
}

[[gnu::cold]] bool fail_multiple_values(const Signature& sig, std::size_t index) {
  const std::string text = call_name(sig) + " got multiple values for argument " +
                           quoted(sig.parameters[index].name);
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return false;
}

[[gnu::cold]] bool fail_too_many_positional(const Signature& sig, std::size_t given_positional) {
  // The interpreter counts self among the positional arguments of a method,
  // both in what the function takes and in what it was given.
  const std::size_t self = sig.has_self() ? 1 : 0;
  const std::size_t most = sig.count + self;
  const std::size_t given = given_positional + self;
  std::string takes;
  bool plural = true;
  if (sig.count > sig.required) {
    takes = "from " + std::to_string(sig.required + self) + " to " + std::to_string(most);
  } else {
    takes = std::to_string(most);
    plural = most != 1;
  }
  const std::string text = call_name(sig) + " takes " + takes + " positional argument" +
                           (plural ? "s" : "") + " but " + std::to_string(given) +
                           (given == 1 ? " was" : " were") + " given";
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return false;
}

[[gnu::cold]] bool fail_missing(const Signature& sig, const std::array<PyObject*, kMaxParameters>& matched) {
  std::array<std::string_view, kMaxParameters> missing{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < sig.required; ++i) {
    if (matched[i] == nullptr) missing[count++] = sig.parameters[i].name;
  }
  // 'a'; 'a' and 'b'; 'a', 'b', and 'c'
  std::string names;
  if (count == 1) {
    names = quoted(missing[0]);
  } else if (count == 2) {
    names = quoted(missing[0]) + " and " + quoted(missing[1]);
  } else {
    for (std::size_t i = 0; i + 2 < count; ++i) {
      if (i > 0) names += ", ";
      names += quoted(missing[i]);
    }
    names += ", " + quoted(missing[count - 2]) + ", and " + quoted(missing[count - 1]);
  }
  const std::string text = call_name(sig) + " missing " + std::to_string(count) +
                           " required positional argument" + (count == 1 ? "" : "s") + ": " +
                           names;
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return false;
}

// Adds the note naming the parameter to the raised exception, keeping its
// type and message. Should add_note itself fail, the conversion's exception
// is still the one raised, without the note.
[[gnu::cold]] bool fail_conversion(const Signature& sig, std::size_t index) {
  PyRef raised = PyRef::steal(PyErr_GetRaisedException());
  if (!raised) {
    internal_fault("the conversion of '" + std::string(sig.parameters[index].name) +
                   "' failed without raising");
    return false;
  }
  const std::string note = "while processing " + quoted(sig.parameters[index].name);
  PyRef text = PyRef::steal(PyUnicode_FromStringAndSize(note.data(), static_cast<Py_ssize_t>(note.size())));
  PyRef added;
  if (text) {
    PyRef method = PyRef::steal(PyUnicode_InternFromString("add_note"));
    if (method) {
      PyObject* call_args[] = {raised.get(), text.get()};
      added = PyRef::steal(PyObject_VectorcallMethod(
          method.get(), call_args, 2, nullptr));
    }
  }
  if (!added) PyErr_Clear();
  PyErr_SetRaisedException(raised.release());
  return false;
}

}  // namespace

bool ArgBinder::intern_names() {
  for (std::size_t i = 0; i < signature_.count; ++i) {
    const std::string name(signature_.parameters[i].name);
    PyObject* interned = PyUnicode_InternFromString(name.c_str());
    if (interned == nullptr) {
      for (std::size_t j = 0; j < i; ++j) Py_CLEAR(names_[j]);
      return false;
    }
    // Kept for the life of the process, like the entry point itself.
    names_[i] = interned;
  }
  return true;
}

Py_ssize_t ArgBinder::find_keyword(PyObject* key) const {
  const auto count = static_cast<Py_ssize_t>(signature_.count);
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (names_[static_cast<std::size_t>(i)] == key) return i;
  }
  if (!PyUnicode_Check(key)) return -1;
  for (Py_ssize_t i = 0; i < count; ++i) {
    if (unicode_equal(names_[static_cast<std::size_t>(i)], key)) return i;
  }
  return count;
}

bool ArgBinder::bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     std::span<const Conversion> conversions) {
  const Signature& sig = signature_;
  if (conversions.size() != sig.count) {
    throw std::logic_error("argument binding of " + std::string(sig.function) +
                           " was given the wrong number of conversions");
  }
  if (!names_once_.call([this] { return intern_names(); })) return false;

  const auto positional = static_cast<std::size_t>(nargs);
  std::array<PyObject*, kMaxParameters> matched{};
  for (std::size_t i = 0; i < positional && i < sig.count; ++i) matched[i] = args[i];

  // Keywords first: the interpreter reports a bad keyword before too many
  // positional arguments.
  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    const Py_ssize_t index = find_keyword(key);
    if (index < 0) return fail_keyword_not_string(sig);
    if (static_cast<std::size_t>(index) == sig.count) return fail_unexpected_keyword(sig, key);
    PyObject*& slot = matched[static_cast<std::size_t>(index)];
    if (slot != nullptr) return fail_multiple_values(sig, static_cast<std::size_t>(index));
    slot = args[nargs + k];
  }
  if (positional > sig.count) return fail_too_many_positional(sig, positional);
  for (std::size_t i = 0; i < sig.required; ++i) {
    if (matched[i] == nullptr) return fail_missing(sig, matched);
  }

  for (std::size_t i = 0; i < sig.count; ++i) {
    if (matched[i] == nullptr) continue;
    if (conversions[i].convert(matched[i], conversions[i].out) == 0) return fail_conversion(sig, i);
  }
  // Last, so that no conversion's Python code comes between what these take
  // and the call's use of it.
  for (std::size_t i = 0; i < sig.count; ++i) {
    if (matched[i] == nullptr || conversions[i].finish == nullptr) continue;
    if (conversions[i].finish(conversions[i].out) == 0) return fail_conversion(sig, i);
  }
  return true;
}

}  // namespace quandorix::py
