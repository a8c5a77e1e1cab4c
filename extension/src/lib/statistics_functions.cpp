// linear_uncertainty(jacobian, covariance, state_variance, full_covariance)
// and monte_carlo_summary(samples, confidence, full_covariance): copy their
// float64 inputs in logical order and hand them to the statistics of the
// core library, attached and on the calling thread.
#include <Python.h>

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "array/float64_array.hpp"
#include "binding/arg_binder.hpp"
#include "binding/converters.hpp"
#include "binding/entry_point.hpp"
#include "fit/mod/linear_propagation.hpp"
#include "fit/mod/monte_carlo_summary.hpp"
#include "fit/mod/statistics_counts.hpp"
#include "fit/mod/working_buffer.hpp"
#include "lib/error_mapping.hpp"
#include "lib/linear_propagation_class.hpp"
#include "lib/module_functions.hpp"
#include "lib/monte_carlo_summary_class.hpp"

namespace quandorix::py {

namespace {

// Runs the statistic `compute` (a fit::FitResult) and makes the result
// object from its value with `make`; a refusal is raised through the fit
// failure mapping and an allocation failure (a result too large to hold
// included) as MemoryError.
template <class Compute, class Make>
PyObject* run_statistic(Compute&& compute, Make&& make) {
  try {
    auto result = compute();
    if (!result) return raise_fit_failure(result.error());
    return make(std::move(*result));
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::length_error&) {
    return PyErr_NoMemory();
  }
}

// An owned copy of the array in logical order, made in one pass (a block
// copy for a C-ordered array) into memory whose pages the copy itself
// touches first; nullopt with MemoryError set when it cannot be allocated.
std::optional<fit::WorkingBuffer<double>> copy_to_working_buffer(
    const Float64Array& array) noexcept {
  std::optional<fit::WorkingBuffer<double>> copy;
  try {
    copy.emplace(array.size);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return std::nullopt;
  }
  copy_range(array, 0, array.size, copy->data());
  return copy;
}

std::span<double> whole(fit::WorkingBuffer<double>& buffer) {
  return {buffer.data(), buffer.size()};
}

struct LinearUncertainty {
  static constexpr Signature signature =
      py::signature("linear_uncertainty", CallKind::Function,
                    {{"jacobian"}, {"covariance"}, {"state_variance"}, {"full_covariance", "False"}});
};

PyObject* linear_uncertainty(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static constinit ArgBinder binder{LinearUncertainty::signature};
  Float64Array jacobian;
  Float64Array covariance;
  Float64Array state_variance;
  bool full_covariance = false;
  const std::array conversions{Conversion{convert_float64_array, &jacobian},
                               Conversion{convert_float64_array, &covariance},
                               Conversion{convert_float64_array, &state_variance},
                               Conversion{convert_bool, &full_covariance}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  if (jacobian.ndim != 2) return raise_exception(validation_error("jacobian must be two-dimensional"));

  std::optional<fit::WorkingBuffer<double>> j = copy_to_working_buffer(jacobian);
  if (!j) return nullptr;
  std::optional<fit::WorkingBuffer<double>> c = copy_to_working_buffer(covariance);
  if (!c) return nullptr;
  std::optional<fit::WorkingBuffer<double>> v = copy_to_working_buffer(state_variance);
  if (!v) return nullptr;
  const auto rows = static_cast<std::size_t>(jacobian.shape()[0]);
  const auto columns = static_cast<std::size_t>(jacobian.shape()[1]);
  return run_statistic(
      [&]() -> fit::FitResult<LinearPropagationRecord> {
        // The copy of C becomes its symmetric part, the matrix propagated.
        fit::FitResult<void> checked =
            fit::check_propagation_inputs(whole(*j), rows, columns, whole(*c), whole(*v));
        if (!checked) return std::unexpected(std::move(checked.error()));
        // The results are written once, into vectors that are not zeroed
        // first and that the record then owns.
        LinearPropagationRecord record{ResultVector(rows), std::nullopt, rows};
        if (full_covariance) record.covariance.emplace(fit::square_matrix_size(rows));
        fit::propagate_checked_covariance(
            whole(*j), rows, columns, whole(*c), whole(*v), record.variance,
            record.covariance ? std::span<double>(*record.covariance) : std::span<double>());
        return record;
      },
      [](LinearPropagationRecord&& record) {
        return linear_propagation_class.create(std::move(record));
      });
}

struct MonteCarloSummary {
  static constexpr Signature signature = py::signature(
      "monte_carlo_summary", CallKind::Function,
      {{"samples"}, {"confidence"}, {"full_covariance", "False"}});
};

PyObject* monte_carlo_summary(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  static constinit ArgBinder binder{MonteCarloSummary::signature};
  Float64Array samples;
  double confidence = 0.0;
  bool full_covariance = false;
  const std::array conversions{Conversion{convert_float64_array, &samples},
                               Conversion{convert_float, &confidence},
                               Conversion{convert_bool, &full_covariance}};
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;
  if (samples.ndim != 2) return raise_exception(validation_error("samples must be two-dimensional"));

  std::optional<fit::WorkingBuffer<double>> x = copy_to_working_buffer(samples);
  if (!x) return nullptr;
  const auto draws = static_cast<std::size_t>(samples.shape()[0]);
  const auto parameters = static_cast<std::size_t>(samples.shape()[1]);
  return run_statistic(
      [&] {
        return fit::summarize_monte_carlo(whole(*x), draws, parameters, confidence,
                                          full_covariance);
      },
      [parameters](fit::MonteCarloResult&& result) {
        return monte_carlo_summary_class.create(MonteCarloSummaryRecord{
            std::move(result.standard_error), std::move(result.lower), std::move(result.upper),
            std::move(result.covariance), parameters});
      });
}

}  // namespace

PyMethodDef* linear_uncertainty_method() {
  static PyMethodDef method = fastcall_method<&linear_uncertainty>(
      "linear_uncertainty", 0, docstring<LinearUncertainty>());
  return &method;
}

PyMethodDef* monte_carlo_summary_method() {
  static PyMethodDef method = fastcall_method<&monte_carlo_summary>(
      "monte_carlo_summary", 0, docstring<MonteCarloSummary>());
  return &method;
}

}  // namespace quandorix::py
