#include "fit/mod/least_squares_solver.hpp"

#include <cmath>
#include <string>

namespace quandorix::fit {

namespace {

bool positive_finite(double value) {
  return value > 0.0 && value < std::numeric_limits<double>::infinity();
}

}  // namespace

FitResult<void> validate_solver_inputs(std::span<const double> x0, std::span<const double> lower,
                                       std::span<const double> upper,
                                       const SolverOptions& options) {
  if (x0.empty() || lower.size() != x0.size() || upper.size() != x0.size()) {
    return std::unexpected(FitFailure::invalid_input(
        "initial values and bounds must have the same non-zero length"));
  }
  for (std::size_t i = 0; i < x0.size(); ++i) {
    const bool valid = std::isfinite(x0[i]) && !std::isnan(lower[i]) && x0[i] <= upper[i] &&
                       lower[i] <= x0[i] && !std::isnan(upper[i]) && lower[i] < upper[i];
    if (!valid) {
      return std::unexpected(FitFailure::invalid_input(
          "invalid initial value or bounds at parameter " + std::to_string(i)));
    }
  }
  if (!positive_finite(options.f_scale)) {
    return std::unexpected(FitFailure::invalid_input("f_scale must be positive and finite"));
  }
  if (options.max_evaluations && *options.max_evaluations == 0) {
    return std::unexpected(FitFailure::invalid_input("max_evaluations must be positive"));
  }
  if (!positive_finite(options.ftol) || !positive_finite(options.gtol) ||
      !positive_finite(options.xtol)) {
    return std::unexpected(
        FitFailure::invalid_input("solver tolerances must be positive and finite"));
  }
  return {};
}

double step_norm(std::span<const double> a, std::span<const double> b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = a[i] - b[i];
    sum += d * d;
  }
  return std::sqrt(sum);
}

double euclidean_norm(std::span<const double> x) {
  double sum = 0.0;
  for (double v : x) sum += v * v;
  return std::sqrt(sum);
}

double projected_gradient_norm(std::span<const double> g, std::span<const double> x,
                               std::span<const double> lower, std::span<const double> upper) {
  double largest = 0.0;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (std::isnan(g[i]) || is_blocked(g[i], x[i], lower[i], upper[i])) continue;
    const double v = std::fabs(g[i]);
    if (v > largest) largest = v;
  }
  return largest;
}

void require_layout_matches_parameters(const StructuredLayout& layout, std::size_t n) {
  if (layout_parameter_count(layout) != std::optional<std::uint64_t>(n)) {
    throw std::logic_error(
        "structured layout: the parameter count differs from G + L*P (global_parameter_count + "
        "latent_coordinate_count * point_count)");
  }
}

}  // namespace quandorix::fit
