// fit_rt_eos_native and fit_thermal_eos_native: the native EOS fits called
// from Python. Everything the fit reads is copied first (the model value,
// the names, every array), so the whole fit runs detached from the
// interpreter: other threads run meanwhile and may change the input arrays
// without affecting it. One template serves both; a kind supplies what
// differs (its signature, its model class, its rebuild and driver).
#include <Python.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "array/float64_array.hpp"
#include "binding/arg_binder.hpp"
#include "binding/converters.hpp"
#include "binding/entry_point.hpp"
#include "binding/interpreter_attach.hpp"
#include "fit/eos/eos_fit.hpp"
#include "fit/mod/loss.hpp"
#include "lib/error_mapping.hpp"
#include "lib/least_squares_result_class.hpp"
#include "lib/module_functions.hpp"
#include "lib/rt_eos_class.hpp"
#include "lib/thermal_eos_class.hpp"
#include "native_fit/native_parameter_mapping.hpp"

namespace quandorix::py {

namespace {

struct RtEosFit {
  static constexpr Signature signature = py::signature(
      "fit_rt_eos_native", CallKind::Function,
      {{"model"},
       {"parameter_names"},
       {"initial"},
       {"lower"},
       {"upper"},
       {"pressure"},
       {"volume"},
       {"pressure_sigma"},
       {"volume_sigma", "None"},
       {"observation_cholesky", "None"},
       {"loss", "\"linear\""},
       {"f_scale", "1.0"},
       {"max_nfev", "None"}});
  static constexpr bool thermal = false;
  using Model = eos::RtEos;
  static constexpr Converter convert_model = as_rt_eos;
  static const Model& value(PyObject* object) { return rt_eos_class.value(object); }

  // The driver with its rebuild: fit(observations, initial, lower, upper,
  // options, model, names).
  static constexpr auto fit = [](const auto&... arguments) {
    return fit::fit_rt_eos(arguments..., native_fit::RtEosRebuild{});
  };
};

struct ThermalEosFit {
  static constexpr Signature signature = py::signature(
      "fit_thermal_eos_native", CallKind::Function,
      {{"model"},
       {"parameter_names"},
       {"initial"},
       {"lower"},
       {"upper"},
       {"pressure"},
       {"volume"},
       {"temperature"},
       {"pressure_sigma"},
       {"volume_sigma", "None"},
       {"temperature_sigma", "None"},
       {"observation_cholesky", "None"},
       {"loss", "\"linear\""},
       {"f_scale", "1.0"},
       {"max_nfev", "None"}});
  static constexpr bool thermal = true;
  using Model = thermal::ThermalEos;
  static constexpr Converter convert_model = as_thermal_eos;
  static const Model& value(PyObject* object) { return thermal_eos_class.value(object); }

  static constexpr auto fit = [](const auto&... arguments) {
    return fit::fit_thermal_eos(arguments..., native_fit::ThermalEosRebuild{});
  };
};

// The converted arguments; the arrays are borrowed for the call.
struct Arguments {
  PyObject* model = nullptr;
  std::vector<std::string> names;
  Float64Array initial, lower, upper, pressure, volume, temperature, pressure_sigma;
  std::optional<Float64Array> volume_sigma, temperature_sigma, observation_cholesky;
  std::string_view loss = "linear";
  double f_scale = 1.0;
  std::optional<std::uint64_t> max_nfev;
};

// Owned copies of everything the fit reads, in the order they are made.
struct Copies {
  std::vector<double> initial, lower, upper, pressure, volume, temperature, pressure_sigma;
  std::optional<std::vector<double>> volume_sigma, temperature_sigma, observation_cholesky;

  fit::EosObservations observations() const {
    const auto view = [](const std::optional<std::vector<double>>& v) {
      return v ? std::optional<std::span<const double>>(*v) : std::nullopt;
    };
    return {pressure,           volume, temperature, pressure_sigma, view(volume_sigma),
            view(temperature_sigma), view(observation_cholesky)};
  }
};

[[nodiscard]] bool copy_optional(const std::optional<Float64Array>& array,
                                 std::optional<std::vector<double>>& out) {
  if (!array) return true;
  out.emplace();
  return copy_to_vector(*array, *out);
}

template <class Kind>
PyObject* fit_native(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames) {
  static constinit ArgBinder binder{Kind::signature};
  Arguments a;
  std::array<Conversion, Kind::thermal ? 15 : 13> conversions;
  {
    std::size_t i = 0;
    conversions[i++] = Conversion{Kind::convert_model, &a.model};
    conversions[i++] = Conversion{convert_str_sequence, &a.names};
    for (Float64Array* array : {&a.initial, &a.lower, &a.upper, &a.pressure, &a.volume}) {
      conversions[i++] = Conversion{convert_float64_array, array};
    }
    if constexpr (Kind::thermal) conversions[i++] = Conversion{convert_float64_array, &a.temperature};
    conversions[i++] = Conversion{convert_float64_array, &a.pressure_sigma};
    conversions[i++] = Conversion{convert_optional_float64_array, &a.volume_sigma};
    if constexpr (Kind::thermal) {
      conversions[i++] = Conversion{convert_optional_float64_array, &a.temperature_sigma};
    }
    conversions[i++] = Conversion{convert_optional_float64_array, &a.observation_cholesky};
    conversions[i++] = Conversion{convert_str, &a.loss};
    conversions[i++] = Conversion{convert_float, &a.f_scale};
    conversions[i++] = Conversion{convert_optional_count, &a.max_nfev};
  }
  if (!binder.bind(args, nargs, kwnames, conversions)) return nullptr;

  const typename Kind::Model model = Kind::value(a.model);
  const std::vector<std::string> names = std::move(a.names);
  const std::vector<std::string_view> name_views(names.begin(), names.end());
  auto copies = std::make_unique<Copies>();
  Copies& c = *copies;
  if (!copy_to_vector(a.initial, c.initial) || !copy_to_vector(a.lower, c.lower) ||
      !copy_to_vector(a.upper, c.upper) || !copy_to_vector(a.pressure, c.pressure) ||
      !copy_to_vector(a.volume, c.volume) ||
      (Kind::thermal && !copy_to_vector(a.temperature, c.temperature)) ||
      !copy_to_vector(a.pressure_sigma, c.pressure_sigma) ||
      !copy_optional(a.volume_sigma, c.volume_sigma) ||
      !copy_optional(a.temperature_sigma, c.temperature_sigma) ||
      !copy_optional(a.observation_cholesky, c.observation_cholesky)) {
    return nullptr;
  }
  const fit::FitResult<fit::LossFunction> loss = fit::parse_loss_function(a.loss);
  if (!loss) return raise_fit_failure(loss.error());
  const fit::SolverOptions options{a.max_nfev, a.f_scale, 1e-8, 1e-8, 1e-8, *loss};
  const std::size_t k = c.initial.size();
  const std::size_t n = c.pressure.size();
  const std::uint64_t latent_count = std::uint64_t{c.volume_sigma.has_value()} +
                                     std::uint64_t{Kind::thermal && c.temperature_sigma.has_value()};

  std::optional<fit::FitResult<fit::FitStatistics>> outcome;
  {
    const DetachGuard detached;
    const fit::EosObservations observations = c.observations();
    outcome.emplace(Kind::fit(observations, std::span<const double>(c.initial),
                              std::span<const double>(c.lower), std::span<const double>(c.upper),
                              options, model, std::span<const std::string_view>(name_views)));
    copies.reset();
  }
  if (!*outcome) return raise_fit_failure(outcome->error());

  fit::FitStatistics& statistics = **outcome;
  LeastSquaresRecord record;
  record.structured = latent_count > 0;
  if (record.structured) record.layout = fit::StructuredLayout{k, n, latent_count};
  record.solution = std::move(statistics.solution);
  record.predicted_pressure = std::move(statistics.predicted_pressure);
  record.parameter_covariance = std::move(statistics.covariance);
  record.model_parameter_count = k;
  return least_squares_result_class.create(std::move(record));
}

}  // namespace

PyMethodDef* fit_rt_eos_native_method() {
  static PyMethodDef definition = fastcall_method<&fit_native<RtEosFit>>(
      "fit_rt_eos_native", 0, docstring<RtEosFit>());
  return &definition;
}

PyMethodDef* fit_thermal_eos_native_method() {
  static PyMethodDef definition = fastcall_method<&fit_native<ThermalEosFit>>(
      "fit_thermal_eos_native", 0, docstring<ThermalEosFit>());
  return &definition;
}

}  // namespace quandorix::py
