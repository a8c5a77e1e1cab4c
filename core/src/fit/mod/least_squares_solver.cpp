#include "fit/mod/least_squares_solver.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "fit/mod/power_of_two_scaling.hpp"

namespace quandorix::fit {

namespace {

bool positive_finite(double value) {
  return value > 0.0 && value < std::numeric_limits<double>::infinity();
}

// sqrt(sum_i c_i^2) over the components c_i = component(i), summed in index
// order. Components beyond about 1.3e154 have squares that overflow, and
// below about 1e-154 squares that fall under the normal range, although the
// norm itself is representable. Only then is the sum formed again over the
// components multiplied by 2^-e, e the exponent of the largest magnitude
// (exact, the scaled squares near 1; a scaled square too small to represent
// is below the rounding of the sum), and the root scaled back by 2^e. A sum
// in the normal range (or 0 from zero components) is kept as formed, and an
// infinite component keeps the norm infinite; a NaN component keeps it NaN.
template <class Component>
double scaled_euclidean_norm(std::size_t n, const Component& component) {
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = component(i);
    sum += c * c;
  }
  if ((std::isfinite(sum) && sum >= 0x1p-1022) || std::isnan(sum)) return std::sqrt(sum);
  double largest = 0.0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, std::fabs(component(i)));
  if (!(largest > 0.0) || std::isinf(largest)) return std::sqrt(sum);
  const int e = scaling_exponent(largest);
  const double scale = std::ldexp(1.0, -e);
  double scaled = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = component(i) * scale;
    scaled += c * c;
  }
  return std::ldexp(std::sqrt(scaled), e);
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
  // A robust cost is (C^2/2) * sum rho(f^2/C^2). Where C^2 is not a normal
  // double (C < 2^-511 or C >= 2^512) one factor is 0 or subnormal and the
  // other inf or lost: the cost reads 0*inf = NaN or has no precision left.
  // The linear cost never forms C^2.
  if (options.loss != LossFunction::Linear &&
      !(options.f_scale >= 0x1p-511 && options.f_scale < 0x1p512)) {
    return std::unexpected(FitFailure::invalid_input(
        "f_scale must be between 2^-511 and 2^512 for a robust loss"));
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
  return scaled_euclidean_norm(a.size(), [&](std::size_t i) { return a[i] - b[i]; });
}

double euclidean_norm(std::span<const double> x) {
  return scaled_euclidean_norm(x.size(), [&](std::size_t i) { return x[i]; });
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
