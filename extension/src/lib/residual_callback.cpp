#include "lib/residual_callback.hpp"

#include <new>
#include <string>
#include <string_view>

#include "array/float64_array.hpp"
#include "binding/py_ref.hpp"
#include "fit/mod/least_squares_solver.hpp"

namespace quandorix::py {

namespace {

constexpr std::string_view kArrayTypeName = "numpy.ndarray";

std::string utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = text == nullptr ? nullptr : PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return "<unprintable>";
  }
  return std::string(data, static_cast<std::size_t>(size));
}

// "{qualified type name}: {str(exception)}" of the raised exception, which
// is taken from the interpreter and dropped with its traceback and cause.
[[gnu::cold]] fit::FitFailure raised_as_failure() {
  const PyRef exception = PyRef::steal(PyErr_GetRaisedException());
  PyRef type_name = PyRef::steal(PyType_GetQualName(Py_TYPE(exception.get())));
  if (!type_name) PyErr_Clear();
  std::string message = type_name ? utf8_of(type_name.get()) : Py_TYPE(exception.get())->tp_name;
  message.append(": ");
  const PyRef text = PyRef::steal(PyObject_Str(exception.get()));
  if (text) {
    message.append(utf8_of(text.get()));
  } else {
    PyErr_Clear();
    message.append("<exception str() failed>");
  }
  return fit::FitFailure::evaluation_failed(std::move(message));
}

[[gnu::cold]] fit::FitFailure not_an_array(PyObject* result) {
  std::string message;
  if (Py_IsNone(result)) {
    message = "'None' is not an instance of '";
  } else {
    const PyRef name = PyRef::steal(PyType_GetFullyQualifiedName(Py_TYPE(result)));
    message.assign("'").append(utf8_of(name.get())).append("' object is not an instance of '");
  }
  message.append(kArrayTypeName).append("'");
  return fit::FitFailure::evaluation_failed(std::move(message));
}

}  // namespace

fit::FitResult<void> call_residual_function(PyObject* function, std::span<const double> x,
                                            std::vector<double>& out) {
  // Every call gets its own array: what the function does with it cannot
  // reach the solver's vector.
  std::vector<double> copy;
  try {
    copy.assign(x.begin(), x.end());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return std::unexpected(raised_as_failure());
  }
  const PyRef argument = PyRef::steal(vector_to_array(std::move(copy)));
  if (!argument) return std::unexpected(raised_as_failure());
  const PyRef result = PyRef::steal(PyObject_CallOneArg(function, argument.get()));
  if (!result) return std::unexpected(raised_as_failure());

  Float64Array residuals;
  if (take_float64_array(result.get(), residuals) == 0) {
    PyErr_Clear();
    return std::unexpected(not_an_array(result.get()));
  }
  if (!copy_to_vector(residuals, out)) return std::unexpected(raised_as_failure());
  return {};
}

static_assert(fit::ResidualSource<PythonResidualFunction>);

}  // namespace quandorix::py
