#include "fit/mod/parameter_covariance.hpp"

#include <algorithm>
#include <optional>

#include "fit/mod/statistics_counts.hpp"
#include "fit/mod/symmetric_pseudoinverse.hpp"

namespace quandorix::fit {

namespace {

FitFailure invalid_matrix() {
  return FitFailure::invalid_input("invalid symmetric matrix for pseudoinverse");
}

// The sizes of a structured problem, every product checked.
struct StructuredSizes {
  std::size_t rows;     // m = (L+1)*P
  std::size_t columns;  // n = G + L*P
};

std::optional<StructuredSizes> structured_sizes(std::size_t g, std::size_t p, std::size_t l) {
  if (g == 0 || p == 0 || l == 0) return std::nullopt;
  const std::optional<std::size_t> rows = checked_product(l + 1, p);
  const std::optional<std::size_t> latent = checked_product(l, p);
  if (l + 1 == 0 || !rows || !latent || *latent > SIZE_MAX - g) return std::nullopt;
  return StructuredSizes{*rows, g + *latent};
}

// The saturating max(m, n) that scales the cut-off of the final inverse.
std::uint64_t cutoff_factor(std::size_t m, std::size_t n) {
  return static_cast<std::uint64_t>(std::max(m, n));
}

// A block-arrow Jacobian read entry by entry: `global(r, t)` is J[r][t] for
// t < G and `latent(r, l)` is J[r][G + l*P + p] for the point p of row r.
template <class J>
concept BlockArrowAccess = requires(const J& jacobian, std::size_t r, std::size_t c) {
  { jacobian.global(r, c) } -> std::same_as<double>;
  { jacobian.latent(r, c) } -> std::same_as<double>;
};

struct DenseAccess {
  std::span<const double> jacobian;
  std::size_t columns;
  std::size_t globals;
  std::size_t points;
  double global(std::size_t r, std::size_t t) const { return jacobian[r * columns + t]; }
  double latent(std::size_t r, std::size_t l) const {
    return jacobian[r * columns + globals + l * points + r % points];
  }
};

struct CompressedAccess {
  std::span<const double> globals_block;
  std::span<const double> latent_block;
  std::size_t globals;
  std::size_t latents;
  double global(std::size_t r, std::size_t t) const { return globals_block[r * globals + t]; }
  double latent(std::size_t r, std::size_t l) const { return latent_block[r * latents + l]; }
};

// F[j][k] += J[r][k]*J[r][j] over the rows in order, for k <= j, then the
// upper triangle from the lower: the accumulation of J^T J used everywhere.
template <class Entry>
void accumulate_information(std::size_t rows, std::size_t n, Entry&& entry,
                            std::span<double> information) {
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = 0; k <= j; ++k) information[j * n + k] += entry(r, k) * entry(r, j);
    }
  }
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t k = 0; k < j; ++k) information[k * n + j] = information[j * n + k];
  }
}

template <BlockArrowAccess J>
StructuredInformation accumulate_structured(const J& jacobian, std::size_t g, std::size_t points,
                                            std::size_t l, std::size_t rows) {
  StructuredInformation info;
  info.global_count = g;
  info.point_count = points;
  info.latent_count = l;
  info.global.assign(square_matrix_size(g), 0.0);
  info.coupling.assign(points * l * g, 0.0);
  info.latent.assign(points * l * l, 0.0);
  accumulate_information(
      rows, g, [&jacobian](std::size_t r, std::size_t t) { return jacobian.global(r, t); },
      info.global);
  for (std::size_t p = 0; p < points; ++p) {
    double* k = info.coupling.data() + p * l * g;
    double* h = info.latent.data() + p * l * l;
    // Only point p's own rows touch its latent columns.
    for (std::size_t c = 0; c <= l; ++c) {
      const std::size_t r = c * points + p;
      for (std::size_t a = 0; a < l; ++a) {
        const double v = jacobian.latent(r, a);
        for (std::size_t t = 0; t < g; ++t) k[a * g + t] += jacobian.global(r, t) * v;
        for (std::size_t b = 0; b <= a; ++b) h[a * l + b] += jacobian.latent(r, b) * v;
      }
    }
    for (std::size_t a = 0; a < l; ++a) {
      for (std::size_t b = 0; b < a; ++b) h[b * l + a] = h[a * l + b];
    }
  }
  return info;
}

}  // namespace

FitResult<std::vector<double>> dense_parameter_covariance(std::span<const double> jacobian,
                                                          std::size_t m, std::size_t n) {
  const std::optional<std::size_t> entries = checked_product(m, n);
  const std::optional<std::size_t> square = checked_product(n, n);
  if (m == 0 || n == 0 || !entries || !square || jacobian.size() != *entries) {
    return std::unexpected(invalid_matrix());
  }
  std::vector<double> information(*square, 0.0);
  accumulate_information(
      m, n, [&](std::size_t r, std::size_t t) { return jacobian[r * n + t]; }, information);
  return symmetric_pseudoinverse(information, n, cutoff_factor(m, n));
}

FitResult<StructuredInformation> structured_information(const BlockArrowJacobianView& jacobian) {
  const std::size_t g = jacobian.global_count;
  const std::size_t l = jacobian.latent_count;
  const std::optional<StructuredSizes> sizes = structured_sizes(g, jacobian.point_count, l);
  if (!sizes) return std::unexpected(invalid_matrix());
  const std::optional<std::size_t> global_entries = checked_product(sizes->rows, g);
  const std::optional<std::size_t> latent_entries = checked_product(sizes->rows, l);
  if (!global_entries || !latent_entries || jacobian.global.size() != *global_entries ||
      jacobian.latent.size() != *latent_entries) {
    return std::unexpected(invalid_matrix());
  }
  return accumulate_structured(CompressedAccess{jacobian.global, jacobian.latent, g, l}, g,
                               jacobian.point_count, l, sizes->rows);
}

FitResult<StructuredInformation> structured_information(std::span<const double> jacobian,
                                                        std::size_t global_count,
                                                        std::size_t point_count,
                                                        std::size_t latent_count) {
  const std::optional<StructuredSizes> sizes =
      structured_sizes(global_count, point_count, latent_count);
  if (!sizes) return std::unexpected(invalid_matrix());
  const std::optional<std::size_t> entries = checked_product(sizes->rows, sizes->columns);
  if (!entries || jacobian.size() != *entries) return std::unexpected(invalid_matrix());
  return accumulate_structured(DenseAccess{jacobian, sizes->columns, global_count, point_count},
                               global_count, point_count, latent_count, sizes->rows);
}

FitResult<std::vector<double>> profiled_parameter_covariance(
    const StructuredInformationView& information) {
  const std::size_t g = information.global_count;
  const std::size_t points = information.point_count;
  const std::size_t l = information.latent_count;
  const std::optional<StructuredSizes> sizes = structured_sizes(g, points, l);
  if (!sizes) return std::unexpected(invalid_matrix());
  const std::optional<std::size_t> global = checked_product(g, g);
  const std::optional<std::size_t> coupling = checked_product(sizes->rows - points, g);
  const std::optional<std::size_t> latent = checked_product(sizes->rows - points, l);
  if (!global || !coupling || !latent || information.global.size() != *global ||
      information.coupling.size() != *coupling || information.latent.size() != *latent) {
    return std::unexpected(invalid_matrix());
  }

  std::vector<double> schur(information.global.begin(), information.global.end());
  std::vector<double> inverse(l * l);
  PseudoinverseWorkspace work;
  for (std::size_t p = 0; p < points; ++p) {
    const std::span<const double> k = information.coupling.subspan(p * l * g, l * g);
    const std::span<const double> h = information.latent.subspan(p * l * l, l * l);
    if (FitResult<void> done = symmetric_pseudoinverse_into(h, l, l + 1, work, inverse); !done) {
      return std::unexpected(std::move(done.error()));
    }
    for (std::size_t t = 0; t < g; ++t) {
      for (std::size_t u = 0; u < g; ++u) {
        double profiled = 0.0;
        for (std::size_t a = 0; a < l; ++a) {
          for (std::size_t b = 0; b < l; ++b) profiled += k[a * g + t] * inverse[a * l + b] * k[b * g + u];
        }
        schur[t * g + u] -= profiled;
      }
    }
  }
  // Scaled by the globals' information before profiling (see
  // symmetric_pseudoinverse_into).
  std::vector<double> global_diagonal(g);
  for (std::size_t t = 0; t < g; ++t) global_diagonal[t] = information.global[t * g + t];
  std::vector<double> covariance(schur.size());
  if (FitResult<void> done =
          symmetric_pseudoinverse_into(schur, g, cutoff_factor(sizes->rows, sizes->columns), work,
                                       covariance, global_diagonal);
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  return covariance;
}

FitResult<std::vector<double>> structured_parameter_covariance(std::span<const double> jacobian,
                                                               std::size_t global_count,
                                                               std::size_t point_count,
                                                               std::size_t latent_count) {
  FitResult<StructuredInformation> information =
      structured_information(jacobian, global_count, point_count, latent_count);
  if (!information) return std::unexpected(std::move(information.error()));
  return profiled_parameter_covariance(information->view());
}

FitResult<std::vector<double>> structured_parameter_covariance(
    const BlockArrowJacobianView& jacobian) {
  FitResult<StructuredInformation> information = structured_information(jacobian);
  if (!information) return std::unexpected(std::move(information.error()));
  return profiled_parameter_covariance(information->view());
}

}  // namespace quandorix::fit
