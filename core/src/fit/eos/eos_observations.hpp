// The observations of a native EOS fit and the pieces of its residual model:
// validation of the observation arrays, the full parameter vector (model
// parameters, then optional latent "true" volumes and temperatures), the
// coordinates a parameter vector implies, and the whitening of correlated
// observation errors by per-observation Cholesky factors.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fit/mod/fit_failure.hpp"

namespace quandorix::fit {

// One fit's observations, borrowed read-only for the whole fit (the caller
// owns the arrays). n is the length of `pressure`. An absent optional array
// (nullopt) is distinct from a present, empty one.
struct EosObservations {
  std::span<const double> pressure;        // n, finite
  std::span<const double> volume;          // n, positive and finite
  std::span<const double> temperature;     // n, positive and finite; thermal fits only
  std::span<const double> pressure_sigma;  // n, positive and finite
  // Present: the true volumes (temperatures) are fitted as latent coordinates.
  std::optional<std::span<const double>> volume_sigma;
  std::optional<std::span<const double>> temperature_sigma;
  // n lower-triangular d x d factors L_i of the error covariance L_i*L_i^T of
  // observation i in the coordinates (pressure, volume[, temperature]),
  // row-major: entry (r, c) of factor i at i*d*d + r*d + c. When given they
  // replace the standard deviations in the residuals.
  std::optional<std::span<const double>> observation_cholesky;
};

// The smallest positive normal double: the lower bound of every latent
// coordinate (a true volume or temperature is positive).
inline constexpr double kLatentLowerBound = 2.2250738585072014e-308;

// pressure_sigma and volume as long as pressure and n > 0; then every
// pressure finite, every volume and every pressure sigma positive and finite
// (all pressures, then all volumes, then all sigmas).
[[nodiscard]] FitResult<void> validate_eos_observations(std::span<const double> pressure,
                                                        std::span<const double> volume,
                                                        std::span<const double> pressure_sigma);

// n positive finite temperatures, or "temperature must contain one positive
// finite value per observation".
[[nodiscard]] FitResult<void> validate_temperatures(std::span<const double> temperature,
                                                    std::size_t n);

// Absent passes; else n positive finite values, or "{field} must contain one
// positive finite value per observation".
[[nodiscard]] FitResult<void> validate_observation_sigma(
    const std::optional<std::span<const double>>& sigma, std::size_t n, std::string_view field);

// Absent passes; else n*d*d finite values, then factor by factor and row by
// row a positive diagonal followed by exact zeros (either sign) to its right.
[[nodiscard]] FitResult<void> validate_observation_cholesky(
    const std::optional<std::span<const double>>& factors, std::size_t n, std::size_t d);

// The solver's start and box over the full parameter vector.
struct EosParameterVectors {
  std::vector<double> x0;
  std::vector<double> lower;
  std::vector<double> upper;
};

// initial, lower, upper (equal, non-zero lengths) followed by one latent
// coordinate per observed value of each group, in group order: started at
// the observed value, bounded below by kLatentLowerBound, unbounded above.
[[nodiscard]] FitResult<EosParameterVectors> assemble_eos_parameters(
    std::span<const double> initial, std::span<const double> lower,
    std::span<const double> upper, std::span<const std::span<const double>> groups);

// The coordinates that x implies for one group: its n latent values at
// x[offset, offset + n) (and offset advanced past them) when the group is
// latent, else the observed values. A view, valid as long as x and observed.
[[nodiscard]] std::span<const double> select_coordinates(std::span<const double> x,
                                                         std::span<const double> observed,
                                                         bool latent, std::size_t& offset);

// Whitens the raw residuals in place: `residuals` holds d blocks of n values,
// component j of observation i at j*n + i (d = residuals.size() / n). For
// every observation i, L_i*w = e is solved by forward substitution with e
// the observation's d components, and w_j replaces component j. The whitened
// residuals are independent with unit variance when the factors describe
// the errors.
void whiten_residuals(std::span<double> residuals, std::span<const double> factors,
                      std::size_t n);

}  // namespace quandorix::fit
