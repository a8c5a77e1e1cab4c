#include "fit/eos/eos_observations.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>
#include <string>

#include "eos/eos_error.hpp"

namespace quandorix::fit {
namespace {

using eos::is_finite;
using eos::is_positive_finite;

[[nodiscard]] bool all_of(std::span<const double> values, bool (*predicate)(double)) {
  return std::all_of(values.begin(), values.end(), predicate);
}

[[nodiscard]] std::unexpected<FitFailure> invalid(std::string message) {
  return std::unexpected(FitFailure::invalid_input(std::move(message)));
}

// Isothermal factors are 2 x 2, thermal ones 3 x 3.
inline constexpr std::size_t kMaxCoordinates = 3;

}  // namespace

FitResult<void> validate_eos_observations(std::span<const double> pressure,
                                          std::span<const double> volume,
                                          std::span<const double> pressure_sigma) {
  const std::size_t n = pressure.size();
  if (pressure_sigma.size() != n || volume.size() != n || n == 0) {
    return invalid("EOS observation arrays must have the same non-zero length");
  }
  if (!all_of(pressure, is_finite) || !all_of(volume, is_positive_finite) ||
      !all_of(pressure_sigma, is_positive_finite)) {
    return invalid("EOS observations and uncertainties must be finite and valid");
  }
  return {};
}

FitResult<void> validate_temperatures(std::span<const double> temperature, std::size_t n) {
  if (temperature.size() != n || !all_of(temperature, is_positive_finite)) {
    return invalid("temperature must contain one positive finite value per observation");
  }
  return {};
}

FitResult<void> validate_observation_sigma(const std::optional<std::span<const double>>& sigma,
                                           std::size_t n, std::string_view field) {
  if (!sigma) return {};
  if (sigma->size() != n || !all_of(*sigma, is_positive_finite)) {
    return invalid(std::string(field) + " must contain one positive finite value per observation");
  }
  return {};
}

FitResult<void> validate_observation_cholesky(
    const std::optional<std::span<const double>>& factors, std::size_t n, std::size_t d) {
  if (!factors) return {};
  if (factors->size() != n * d * d || !all_of(*factors, is_finite)) {
    return invalid("observation Cholesky factors have invalid dimensions or values");
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::span<const double> factor = factors->subspan(i * d * d, d * d);
    for (std::size_t r = 0; r < d; ++r) {
      if (!(factor[r * d + r] > 0.0)) {
        return invalid("observation Cholesky factors must have positive diagonals");
      }
      for (std::size_t c = r + 1; c < d; ++c) {
        if (factor[r * d + c] != 0.0) {
          return invalid("observation Cholesky factors must be lower triangular");
        }
      }
    }
  }
  return {};
}

FitResult<EosParameterVectors> assemble_eos_parameters(
    std::span<const double> initial, std::span<const double> lower,
    std::span<const double> upper, std::span<const std::span<const double>> groups) {
  const std::size_t k = initial.size();
  if (lower.size() != k || upper.size() != k || k == 0) {
    return invalid("EOS initial parameters and bounds must have the same non-zero length");
  }
  std::size_t latent = 0;
  for (const std::span<const double> group : groups) latent += group.size();
  EosParameterVectors v;
  v.x0.reserve(k + latent);
  v.x0.assign(initial.begin(), initial.end());
  for (const std::span<const double> group : groups) {
    v.x0.insert(v.x0.end(), group.begin(), group.end());
  }
  v.lower.reserve(k + latent);
  v.lower.assign(lower.begin(), lower.end());
  v.lower.resize(k + latent, kLatentLowerBound);
  v.upper.reserve(k + latent);
  v.upper.assign(upper.begin(), upper.end());
  v.upper.resize(k + latent, std::numeric_limits<double>::infinity());
  return v;
}

std::span<const double> select_coordinates(std::span<const double> x,
                                           std::span<const double> observed, bool latent,
                                           std::size_t& offset) {
  if (!latent) return observed;
  const std::span<const double> values = x.subspan(offset, observed.size());
  offset += observed.size();
  return values;
}

void whiten_residuals(std::span<double> residuals, std::span<const double> factors,
                      std::size_t n) {
  const std::size_t d = residuals.size() / n;
  assert(d >= 1 && d <= kMaxCoordinates && d * n == residuals.size() &&
         factors.size() == n * d * d);
  std::array<double, kMaxCoordinates> w{};
  for (std::size_t i = 0; i < n; ++i) {
    const double* l = factors.data() + i * d * d;
    for (std::size_t j = 0; j < d; ++j) {
      double e = residuals[j * n + i];
      for (std::size_t c = 0; c < j; ++c) e = e - l[j * d + c] * w[c];
      w[j] = e / l[j * d + j];
    }
    for (std::size_t j = 0; j < d; ++j) residuals[j * n + i] = w[j];
  }
}

}  // namespace quandorix::fit
