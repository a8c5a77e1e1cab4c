#include "lib/error_mapping.hpp"

#include <type_traits>
#include <variant>

#include "binding/internal_fault.hpp"
#include "binding/interpreter_attach.hpp"
#include "binding/py_compat.hpp"

namespace quandorix::py {

namespace {

PyRef text_object(std::string_view text) {
  // "replace": a message is never lost to a stray byte.
  return PyRef::steal(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

// Steps 2 to 5: import, look up, call. Empty with the failure raised.
PyRef construct(std::string_view class_name, const std::string& message, std::string_view code,
                std::optional<std::string_view> operation, std::optional<std::string_view> field) {
  // The import, the attribute and the call can run Python code.
  PyRef module =
      PyRef::steal(calling_python([] { return PyImport_ImportModule("quandorix.errors"); }));
  if (!module) return {};
  PyRef name = text_object(class_name);
  if (!name) return {};
  PyRef cls =
      PyRef::steal(calling_python([&] { return PyObject_GetAttr(module.get(), name.get()); }));
  if (!cls) return {};

  PyRef keywords = PyRef::steal(PyDict_New());
  if (!keywords) return {};
  auto set = [&](const char* key, std::string_view value) {
    PyRef text = text_object(value);
    return text && PyDict_SetItemString(keywords.get(), key, text.get()) == 0;
  };
  if (!set("code", code)) return {};
  if (operation && !set("operation", *operation)) return {};
  if (field && !set("field", *field)) return {};

  PyRef text = text_object(message);
  if (!text) return {};
  PyObject* args[] = {text.get()};
  return PyRef::steal(
      calling_python([&] { return PyObject_VectorcallDict(cls.get(), args, 1, keywords.get()); }));
}

// "{message} (could not construct quandorix.errors.{Class}: {error})" with
// {error} the failure's qualified type name, ": " and its text.
[[gnu::cold]] PyRef construction_failed(std::string_view class_name, const std::string& message) {
  PyRef failure = PyRef::steal(PyErr_GetRaisedException());
  PyRef type_name;
  PyRef failure_text;
  if (failure) {
    type_name = PyRef::steal(PyType_GetQualName(Py_TYPE(failure.get())));
    if (!type_name) {
      PyErr_Clear();
      type_name = text_object(Py_TYPE(failure.get())->tp_name);
    }
    failure_text = PyRef::steal(calling_python([&] { return PyObject_Str(failure.get()); }));
    if (!failure_text) PyErr_Clear();
  }
  if (!failure_text) failure_text = text_object("<exception str() failed>");
  if (!type_name) type_name = text_object("<unknown>");
  PyRef head = text_object(message);
  PyRef cls = text_object(class_name);
  PyRef runtime;
  if (head && cls && type_name && failure_text) {
    PyRef text = PyRef::steal(PyUnicode_FromFormat(
        "%U (could not construct quandorix.errors.%U: %U: %U)", head.get(), cls.get(),
        type_name.get(), failure_text.get()));
    if (text) runtime = PyRef::steal(PyObject_CallOneArg(PyExc_RuntimeError, text.get()));
  }
  // Out of memory on the way: that exception is the result.
  if (!runtime) runtime = PyRef::steal(PyErr_GetRaisedException());
  return runtime;
}

// The interpreter is shutting down: its import machinery is being torn down
// (sys.meta_path is None, modules are cleared), so the class cannot be had
// reliably. That is a fault of the binding facilities, not of the caller.
[[gnu::cold]] PyRef finalizing_fault(std::string_view class_name, const std::string& message) {
  std::string text = message;
  text.append(" (could not construct quandorix.errors.")
      .append(class_name)
      .append(": the interpreter is finalizing)");
  return internal_fault_exception(text);
}

bool is_validation_kind(eos::EosErrorKind kind) {
  return kind < eos::EosErrorKind::ConvergenceFailed;
}

std::optional<std::string_view> field_of(const eos::EosError& error) {
  if (error.has_field()) return error.field;
  return std::nullopt;
}

}  // namespace

PyRef build_python_error(std::string_view class_name, std::string message, std::string_view code,
                         std::optional<std::string_view> operation,
                         std::optional<std::string_view> field) {
  AttachGuard attach;
  // A thread that is not attached found the interpreter finalising: it may
  // make no object at all, and raise_exception reports the empty result.
  if (!attach.attached()) return {};
  if (interpreter_finalizing()) return finalizing_fault(class_name, message);
  PyRef exception = construct(class_name, message, code, operation, field);
  if (!exception) exception = construction_failed(class_name, message);
  return exception;
}

PyRef eos_error_to_python(const eos::EosError& error) {
  std::string message = error.kind == eos::EosErrorKind::OutsideInvertibleRange
                            ? std::string("pressure is outside the invertible expansion range")
                            : error.display_text();
  return build_python_error(
      is_validation_kind(error.kind) ? "EosValidationError" : "EosNumericalError",
      std::move(message), error.code(), "eos", field_of(error));
}

PyRef fit_failure_to_python(const fit::FitFailure& failure) {
  return std::visit(
      [](const auto& payload) -> PyRef {
        using Kind = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Kind, fit::FitFailure::InvalidInput>) {
          return build_python_error("FitValidationError", payload.message, "fit.invalid_input",
                                    "fit", std::nullopt);
        } else if constexpr (std::is_same_v<Kind, fit::FitFailure::EvaluationFailed>) {
          return build_python_error("FitError", payload.message, "fit.evaluation_failed", "fit",
                                    std::nullopt);
        } else if constexpr (std::is_same_v<Kind, fit::FitFailure::Eos>) {
          // Inside a fit every kind keeps its own text, OutsideInvertibleRange too.
          const eos::EosError& error = payload.error;
          return build_python_error(
              is_validation_kind(error.kind) ? "FitEosValidationError" : "FitEosNumericalError",
              error.display_text(), error.code(), "fit", field_of(error));
        } else {
          static_assert(std::is_same_v<Kind, fit::FitFailure::SingularSystem>);
          return build_python_error("FitNumericalError", "linear system is singular",
                                    "fit.singular_system", "fit", std::nullopt);
        }
      },
      failure.value);
}

PyRef validation_error(std::string message) {
  return build_python_error("ValidationError", std::move(message), "validation.invalid_input",
                            std::nullopt, std::nullopt);
}

PyRef unsupported_operation_error(std::string message) {
  return build_python_error("UnsupportedOperationError", std::move(message),
                            "operation.unsupported", std::nullopt, std::nullopt);
}

PyObject* raise_exception(PyRef exception) {
  PyObject* value = exception.get();
  if (value == nullptr) {
    return internal_fault(
        "a failure's exception could not be built: the interpreter was finalizing");
  }
  if (!PyExceptionInstance_Check(value)) {
    // What `raise obj` says; PyErr_SetObject would report a SystemError.
    PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    return nullptr;
  }
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(value)), value);
  return nullptr;
}

}  // namespace quandorix::py
