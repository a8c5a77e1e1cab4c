// Native fits of an isothermal (RtEos) or thermal (ThermalEos) model to
// pressure observations at known volumes (and temperatures).
//
// Residual model: the model pressure minus the observed pressure, scaled by
// its standard deviation; with latent coordinates the fitted "true" volumes
// (temperatures) join the parameter vector behind the k model parameters,
// and their differences from the observed ones, scaled by their standard
// deviations, join the residuals behind the pressure block. With Cholesky
// factors of each observation's error covariance the raw differences are
// whitened instead. Every observation's residuals depend only on the model
// parameters and on its own latent coordinates, so a fit with latent
// coordinates is solved with the structured (block-arrow) layout {k, n, L}
// and its covariance profiles them out without a dense Jacobian.
//
// The drivers are generic over a ModelRebuild, the operation that makes a
// model of the template's kind from the template, the names of the varied
// parameters and their current values (the binding layer's parameter-name
// mapping). Every residual evaluation rebuilds the model once; the template
// is never changed.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "eos/rt_eos.hpp"
#include "fit/eos/eos_observations.hpp"
#include "fit/mod/fit_failure.hpp"
#include "fit/mod/least_squares_solver.hpp"
#include "fit/mod/structured_layout.hpp"
#include "thermal/thermal_eos.hpp"

namespace quandorix::fit {

template <class R, class Model>
concept ModelRebuild = requires(const R& rebuild, const Model& model,
                                std::span<const std::string_view> names,
                                std::span<const double> values) {
  { rebuild(model, names, values) } -> std::same_as<FitResult<Model>>;
};

// What a driver hands back on success.
struct FitStatistics {
  std::vector<double> covariance;          // k x k, row-major, latent coordinates profiled out
  std::vector<double> predicted_pressure;  // n: the fitted model at each fitted state
  LeastSquaresSolution solution;           // unchanged; x holds all k + n*L parameters
};

// The model pressure at one state; the isothermal model ignores T.
[[nodiscard]] inline eos::EosResult<double> model_pressure(const eos::RtEos& model,
                                                           double volume, double) {
  return model.pressure(volume);
}
[[nodiscard]] inline eos::EosResult<double> model_pressure(const thermal::ThermalEos& model,
                                                           double volume, double temperature) {
  return thermal::ThermalEos::pressure(model, volume, temperature);
}

// The model pressures at the states (volumes[i], temperatures[i]) in index
// order into out[0..n); the first failure stops the evaluation. An empty
// temperature span stands for an isothermal model.
template <class Model>
[[nodiscard]] eos::EosResult<void> write_model_pressures(const Model& model,
                                                         std::span<const double> volumes,
                                                         std::span<const double> temperatures,
                                                         std::span<double> out) {
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    const eos::EosResult<double> p =
        model_pressure(model, volumes[i], temperatures.empty() ? 0.0 : temperatures[i]);
    if (!p) return std::unexpected(p.error());
    out[i] = *p;
  }
  return {};
}

[[nodiscard]] eos::EosResult<std::vector<double>> rt_eos_pressures(
    const eos::RtEos& model, std::span<const double> volumes);
[[nodiscard]] eos::EosResult<std::vector<double>> thermal_eos_pressures(
    const thermal::ThermalEos& model, std::span<const double> volumes,
    std::span<const double> temperatures);

// Which coordinates of a fit are latent; thermal fits have temperatures.
struct LatentGroups {
  bool thermal = false;
  bool volume = false;
  bool temperature = false;

  std::size_t count() const { return std::size_t{volume} + std::size_t{temperature}; }
};

// The residual source of one fit (rt_eos_residuals for an RtEos model,
// thermal_eos_residuals for a ThermalEos one). Holds references only: the
// template, the names, the observations and the rebuild outlive it.
template <class Model, ModelRebuild<Model> Rebuild>
struct EosResiduals {
  const Model& model_template;
  std::span<const std::string_view> names;
  const Rebuild& rebuild;
  const EosObservations& observations;
  std::size_t k;
  LatentGroups latent;

  FitResult<void> operator()(std::span<const double> x, std::vector<double>& out) const {
    const FitResult<Model> model = rebuild(model_template, names, x.first(k));
    if (!model) return std::unexpected(model.error());
    const EosObservations& o = observations;
    const std::size_t n = o.pressure.size();
    std::size_t offset = k;
    const std::span<const double> v = select_coordinates(x, o.volume, latent.volume, offset);
    const std::span<const double> t =
        latent.thermal ? select_coordinates(x, o.temperature, latent.temperature, offset)
                       : std::span<const double>{};

    out.resize((1 + latent.count()) * n);
    const std::span<double> r(out);
    if (auto p = write_model_pressures(*model, v, t, r.first(n)); !p) {
      return std::unexpected(FitFailure::from_eos(p.error()));
    }
    for (std::size_t i = 0; i < n; ++i) r[i] = r[i] - o.pressure[i];

    // The differences of the latent coordinates from the observed ones,
    // block by block behind the pressures, divided by their standard
    // deviations unless the factors whiten them all together.
    const bool whiten = o.observation_cholesky.has_value();
    std::size_t block = 1;
    const auto coordinate_block = [&](std::span<const double> fitted,
                                      std::span<const double> observed,
                                      const std::optional<std::span<const double>>& sigma) {
      const std::span<double> b = r.subspan(block * n, n);
      for (std::size_t i = 0; i < n; ++i) b[i] = fitted[i] - observed[i];
      if (!whiten) {
        for (std::size_t i = 0; i < n; ++i) b[i] = b[i] / (*sigma)[i];
      }
      ++block;
    };
    if (latent.volume) coordinate_block(v, o.volume, o.volume_sigma);
    if (latent.temperature) coordinate_block(t, o.temperature, o.temperature_sigma);

    if (whiten) {
      whiten_residuals(r, *o.observation_cholesky, n);
    } else {
      for (std::size_t i = 0; i < n; ++i) r[i] = r[i] / o.pressure_sigma[i];
    }
    return {};
  }
};

// k non-zero and N = k + n*L, then n non-zero when L > 0; the solve runs with
// the layout {k, n, L} when L > 0 and dense otherwise.
template <ResidualSource Source>
[[nodiscard]] FitResult<LeastSquaresSolution> solve_eos_fit(
    std::span<const double> x0, std::span<const double> lower, std::span<const double> upper,
    const SolverOptions& options, std::size_t k, std::size_t n, std::size_t latent_count,
    Source& source) {
  if (k == 0 || x0.size() != k + n * latent_count) {
    return std::unexpected(
        FitFailure::invalid_input("EOS parameter and latent-coordinate dimensions are inconsistent"));
  }
  std::optional<StructuredLayout> layout;
  if (latent_count > 0) {
    if (n == 0) {
      return std::unexpected(
          FitFailure::invalid_input("structured layout does not match the parameter vector"));
    }
    layout = StructuredLayout{k, n, latent_count};
  }
  return solve_least_squares(source, x0, lower, upper, options, layout);
}

// The covariance of the k model parameters from the solution's loss-scaled
// Jacobian (profiled when structured), then the count limits of the
// statistics: m, then N below 2^32.
[[nodiscard]] FitResult<FitStatistics> eos_fit_statistics(LeastSquaresSolution solution,
                                                          std::vector<double> predicted);

namespace detail {

// Everything after the driver's own checks: the start and box, the solve,
// the fitted model and its pressures, the statistics.
template <class Model, ModelRebuild<Model> Rebuild>
[[nodiscard]] FitResult<FitStatistics> run_eos_fit(
    const EosObservations& observations, LatentGroups latent, std::span<const double> initial,
    std::span<const double> lower, std::span<const double> upper, const SolverOptions& options,
    const Model& model_template, std::span<const std::string_view> names,
    const Rebuild& rebuild) {
  std::array<std::span<const double>, 2> groups;
  std::size_t group_count = 0;
  if (latent.volume) groups[group_count++] = observations.volume;
  if (latent.temperature) groups[group_count++] = observations.temperature;
  FitResult<EosParameterVectors> vectors = assemble_eos_parameters(
      initial, lower, upper, std::span<const std::span<const double>>(groups).first(group_count));
  if (!vectors) return std::unexpected(vectors.error());

  const std::size_t k = initial.size();
  const std::size_t n = observations.pressure.size();
  EosResiduals<Model, Rebuild> source{model_template, names, rebuild, observations, k, latent};
  FitResult<LeastSquaresSolution> solution = solve_eos_fit(
      vectors->x0, vectors->lower, vectors->upper, options, k, n, latent.count(), source);
  if (!solution) return std::unexpected(solution.error());

  // The fitted model at the last accepted point, also after a solve that
  // stopped without success.
  const std::span<const double> x(solution->x);
  const FitResult<Model> fitted = rebuild(model_template, names, x.first(k));
  if (!fitted) return std::unexpected(fitted.error());
  std::size_t offset = k;
  const std::span<const double> v = select_coordinates(x, observations.volume, latent.volume, offset);
  const std::span<const double> t =
      latent.thermal ? select_coordinates(x, observations.temperature, latent.temperature, offset)
                     : std::span<const double>{};
  std::vector<double> predicted(n);
  if (auto p = write_model_pressures(*fitted, v, t, predicted); !p) {
    return std::unexpected(FitFailure::from_eos(p.error()));
  }
  return eos_fit_statistics(std::move(*solution), std::move(predicted));
}

}  // namespace detail

// An isothermal fit: observations in the isothermal form (temperature and
// temperature_sigma unused), initial, lower, upper of k values each, names
// of the k varied parameters (their count is the rebuild's test).
// Checks, in order: the observations, volume_sigma, the 2 x 2 factors, then
// factors need latent volumes.
template <ModelRebuild<eos::RtEos> Rebuild>
[[nodiscard]] FitResult<FitStatistics> fit_rt_eos(
    const EosObservations& observations, std::span<const double> initial,
    std::span<const double> lower, std::span<const double> upper, const SolverOptions& options,
    const eos::RtEos& model_template, std::span<const std::string_view> names,
    const Rebuild& rebuild) {
  const EosObservations& o = observations;
  if (auto ok = validate_eos_observations(o.pressure, o.volume, o.pressure_sigma); !ok) {
    return std::unexpected(ok.error());
  }
  const std::size_t n = o.pressure.size();
  if (auto ok = validate_observation_sigma(o.volume_sigma, n, "volume_sigma"); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = validate_observation_cholesky(o.observation_cholesky, n, 2); !ok) {
    return std::unexpected(ok.error());
  }
  if (o.observation_cholesky && !o.volume_sigma) {
    return std::unexpected(
        FitFailure::invalid_input("correlated pressure-volume errors require latent volumes"));
  }
  const LatentGroups latent{false, o.volume_sigma.has_value(), false};
  return detail::run_eos_fit(o, latent, initial, lower, upper, options, model_template, names,
                             rebuild);
}

// A thermal fit: the same with temperatures, optional latent temperatures and
// 3 x 3 factors, which need both latent groups.
template <ModelRebuild<thermal::ThermalEos> Rebuild>
[[nodiscard]] FitResult<FitStatistics> fit_thermal_eos(
    const EosObservations& observations, std::span<const double> initial,
    std::span<const double> lower, std::span<const double> upper, const SolverOptions& options,
    const thermal::ThermalEos& model_template, std::span<const std::string_view> names,
    const Rebuild& rebuild) {
  const EosObservations& o = observations;
  if (auto ok = validate_eos_observations(o.pressure, o.volume, o.pressure_sigma); !ok) {
    return std::unexpected(ok.error());
  }
  const std::size_t n = o.pressure.size();
  if (auto ok = validate_temperatures(o.temperature, n); !ok) return std::unexpected(ok.error());
  if (auto ok = validate_observation_sigma(o.volume_sigma, n, "volume_sigma"); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = validate_observation_sigma(o.temperature_sigma, n, "temperature_sigma"); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = validate_observation_cholesky(o.observation_cholesky, n, 3); !ok) {
    return std::unexpected(ok.error());
  }
  if (o.observation_cholesky && !(o.volume_sigma && o.temperature_sigma)) {
    return std::unexpected(FitFailure::invalid_input(
        "correlated pressure-volume-temperature errors require latent coordinates"));
  }
  const LatentGroups latent{true, o.volume_sigma.has_value(), o.temperature_sigma.has_value()};
  return detail::run_eos_fit(o, latent, initial, lower, upper, options, model_template, names,
                             rebuild);
}

}  // namespace quandorix::fit
