// fit_least_squares: bounded robust least squares over a Python residual
// function, solved natively on the calling thread (attached: the residual
// function is Python and is called directly).
#include <Python.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "array/float64_array.hpp"
#include "binding/arg_binder.hpp"
#include "binding/converters.hpp"
#include "binding/entry_point.hpp"
#include "fit/mod/least_squares_solver.hpp"
#include "fit/mod/loss.hpp"
#include "lib/error_mapping.hpp"
#include "lib/least_squares_result_class.hpp"
#include "lib/module_functions.hpp"
#include "lib/residual_callback.hpp"

namespace quandorix::py {

namespace {

struct FitLeastSquares {
  static constexpr Signature signature = py::signature(
      "fit_least_squares", CallKind::Function,
      {{"residual_function"},
       {"initial"},
       {"lower"},
       {"upper"},
       {"loss", "\"linear\""},
       {"f_scale", "1.0"},
       {"max_nfev", "None"},
       {"global_parameter_count", "None"},
       {"point_count", "None"},
       {"latent_coordinate_count", "None"}});
};

// Any object, borrowed for the call: the residual function is not looked at
// before its first evaluation.
int convert_object(PyObject* object, void* out) {
  *static_cast<PyObject**>(out) = object;
  return 1;
}

PyObject* raise_invalid_input(const char* message) {
  return raise_fit_failure(fit::FitFailure::invalid_input(message));
}

PyObject* fit_least_squares(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  static constinit ArgBinder binder{FitLeastSquares::signature};
  PyObject* function = nullptr;
  Float64Array initial, lower, upper;
  std::string_view loss_name = "linear";
  double f_scale = 1.0;
  std::optional<std::uint64_t> max_nfev, global_count, point_count, latent_count;
  const std::array conversions{
      Conversion{convert_object, &function},
      Conversion{convert_float64_array, &initial},
      Conversion{convert_float64_array, &lower},
      Conversion{convert_float64_array, &upper},
      Conversion{convert_str, &loss_name},
      Conversion{convert_float, &f_scale},
      Conversion{convert_optional_count, &max_nfev},
      Conversion{convert_optional_count, &global_count},
      Conversion{convert_optional_count, &point_count},
      Conversion{convert_optional_count, &latent_count},
  };
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;

  std::vector<double> x0, lo, hi;
  if (!copy_to_vector(initial, x0) || !copy_to_vector(lower, lo) || !copy_to_vector(upper, hi)) {
    return nullptr;
  }
  const fit::FitResult<fit::LossFunction> loss = fit::parse_loss_function(loss_name);
  if (!loss) return raise_fit_failure(loss.error());
  const fit::SolverOptions options{max_nfev, f_scale, 1e-8, 1e-8, 1e-8, *loss};

  std::optional<fit::StructuredLayout> layout;
  const int given = int{global_count.has_value()} + int{point_count.has_value()} +
                    int{latent_count.has_value()};
  if (given != 0 && given != 3) {
    return raise_exception(build_python_error(
        "FitValidationError", "all structured least-squares dimensions must be supplied together",
        "fit.invalid_input", "fit", std::nullopt));
  }
  if (given == 3) {
    layout = fit::StructuredLayout{*global_count, *point_count, *latent_count};
    if (*global_count == 0 || *point_count == 0 || *latent_count == 0 ||
        fit::layout_parameter_count(*layout) != std::optional<std::uint64_t>(x0.size())) {
      return raise_invalid_input("structured layout does not match the parameter vector");
    }
  }

  PythonResidualFunction source{function};
  fit::FitResult<fit::LeastSquaresSolution> solution =
      fit::solve_least_squares(source, x0, lo, hi, options, layout);
  if (!solution) return raise_fit_failure(solution.error());

  LeastSquaresRecord record;
  record.structured = layout.has_value();
  if (layout) record.layout = *layout;
  record.model_parameter_count = layout ? layout->global_parameter_count : x0.size();
  record.solution = std::move(*solution);
  return least_squares_result_class.create(std::move(record));
}

}  // namespace

PyMethodDef* fit_least_squares_method() {
  static PyMethodDef definition =
      fastcall_method<&fit_least_squares>("fit_least_squares", 0, docstring<FitLeastSquares>());
  return &definition;
}

}  // namespace quandorix::py
