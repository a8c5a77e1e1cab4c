#include "fit/mod/symmetric_pseudoinverse.hpp"

#include <algorithm>
#include <cmath>

#include "fit/mod/power_of_two_scaling.hpp"
#include "fit/mod/statistics_counts.hpp"

namespace quandorix::fit {

namespace {

FitFailure invalid_matrix() {
  return FitFailure::invalid_input("invalid symmetric matrix for pseudoinverse");
}

FitFailure not_semidefinite() {
  return FitFailure::invalid_input("information matrix must be positive semidefinite");
}

// At most max(64 n^2, 1) rotations, saturating rather than wrapping.
std::uint64_t rotation_limit(std::size_t n) {
  std::uint64_t limit = 64;
  const auto order = static_cast<std::uint64_t>(n);
  if (__builtin_mul_overflow(limit, order, &limit) || __builtin_mul_overflow(limit, order, &limit)) {
    return UINT64_MAX;
  }
  return limit > 0 ? limit : 1;
}

// The scale D of each index. Without `scale_diagonal` it is the power of two
// square_root_scale(M_ii), so that D M D and D B D round nothing but the
// entries that leave the normal range, and a well-scaled matrix (diagonal
// in [1, 4)) is not scaled at all. With `scale_diagonal` (a Schur
// complement, scaled by the diagonal of the information it was made from)
// it is 1/sqrt of that entry, 1 where the entry is not positive.
void choose_scale(std::span<const double> matrix, std::size_t n,
                  std::span<const double> scale_diagonal, std::vector<double>& d) {
  for (std::size_t i = 0; i < n; ++i) {
    if (scale_diagonal.empty()) {
      d[i] = square_root_scale(matrix[i * n + i]);
    } else {
      const double diagonal = scale_diagonal[i];
      d[i] = diagonal > 0.0 ? 1.0 / std::sqrt(diagonal) : 1.0;
    }
  }
}

enum class Scaling { kScaled, kOverflow };

// Symmetrises `matrix` into `a` and scales it to D a D, mirroring each
// scaled entry so that both triangles hold the same bits (the rotations read
// rows and write both triangles). kOverflow when a scaled entry is not
// finite; with D = 1 that is a symmetrised entry beyond the double range.
Scaling equilibrate(std::span<const double> matrix, std::size_t n, const std::vector<double>& d,
                    std::vector<double>& a) {
  for (std::size_t j = 0; j < n; ++j) {
    a[j * n + j] = (matrix[j * n + j] * d[j]) * d[j];
    if (!std::isfinite(a[j * n + j])) return Scaling::kOverflow;
    for (std::size_t k = 0; k < j; ++k) {
      const double mean = (matrix[j * n + k] + matrix[k * n + j]) * 0.5;
      const double scaled = (mean * d[k]) * d[j];
      if (!std::isfinite(scaled)) return Scaling::kOverflow;
      a[j * n + k] = scaled;
      a[k * n + j] = scaled;
    }
  }
  return Scaling::kScaled;
}

// Classical Jacobi on the symmetric a, accumulating the rotations in v.
void diagonalise(std::vector<double>& a, std::vector<double>& v, std::size_t n) {
  double h = 0.0;
  for (double entry : a) h = std::max(h, std::fabs(entry));
  // The threshold belongs to the input: fixed for the whole sweep.
  const double threshold = capped_count(n) * kEpsilon * h;
  const std::uint64_t limit = rotation_limit(n);
  for (std::uint64_t rotation = 0; rotation < limit; ++rotation) {
    std::size_t p = 0;
    std::size_t q = 0;
    double largest = 0.0;
    for (std::size_t row = 0; row + 1 < n; ++row) {
      for (std::size_t col = row + 1; col < n; ++col) {
        const double magnitude = std::fabs(a[row * n + col]);
        if (magnitude > largest) {
          largest = magnitude;
          p = row;
          q = col;
        }
      }
    }
    if (largest <= threshold) return;

    const double apq = a[p * n + q];
    const double theta = (a[q * n + q] - a[p * n + p]) / (apq + apq);
    const double root = std::sqrt(theta * theta + 1.0);
    const double t = theta >= 0.0 ? 1.0 / (theta + root) : -1.0 / (root - theta);
    const double c = 1.0 / std::sqrt(t * t + 1.0);
    const double s = t * c;
    for (std::size_t r = 0; r < n; ++r) {
      if (r == p || r == q) continue;
      const double arp = a[r * n + p];
      const double arq = a[r * n + q];
      a[r * n + p] = a[p * n + r] = c * arp - s * arq;
      a[r * n + q] = a[q * n + r] = arq * c + arp * s;
    }
    a[p * n + p] = a[p * n + p] - apq * t;
    a[q * n + q] = apq * t + a[q * n + q];
    a[p * n + q] = a[q * n + p] = 0.0;
    for (std::size_t r = 0; r < n; ++r) {
      const double vrp = v[r * n + p];
      const double vrq = v[r * n + q];
      v[r * n + p] = c * vrp - s * vrq;
      v[r * n + q] = vrp * s + vrq * c;
    }
  }
  // The rotation limit is not a failure: the diagonal is used as it stands.
}

}  // namespace

FitResult<void> symmetric_pseudoinverse_into(std::span<const double> matrix, std::size_t n,
                                             std::uint64_t cutoff_factor,
                                             PseudoinverseWorkspace& work, std::span<double> out,
                                             std::span<const double> scale_diagonal) {
  const std::optional<std::size_t> entries = checked_product(n, n);
  if (n == 0 || !entries || matrix.size() != *entries || out.size() != *entries ||
      (!scale_diagonal.empty() && scale_diagonal.size() != n)) {
    return std::unexpected(invalid_matrix());
  }
  auto finite = [](double x) { return std::isfinite(x); };
  if (!std::all_of(matrix.begin(), matrix.end(), finite) ||
      !std::all_of(scale_diagonal.begin(), scale_diagonal.end(), finite)) {
    return std::unexpected(invalid_matrix());
  }

  std::vector<double>& a = work.rotated;
  std::vector<double>& v = work.vectors;
  std::vector<double>& d = work.scale;
  a.resize(*entries);
  v.assign(*entries, 0.0);
  d.resize(n);
  for (std::size_t i = 0; i < n; ++i) v[i * n + i] = 1.0;
  choose_scale(matrix, n, scale_diagonal, d);
  if (equilibrate(matrix, n, d, a) == Scaling::kOverflow) {
    // A scale far from the matrix's own (a tiny diagonal beside a large
    // coupling) overflows: the unscaled rotations and cut-off then decide.
    std::fill(d.begin(), d.end(), 1.0);
    // Unscaled, only a symmetric part (M_jk + M_kj)/2 whose sum exceeds the
    // double range overflows; the rotations could not handle such entries
    // either (their threshold would be infinite), so it stays a refusal.
    if (equilibrate(matrix, n, d, a) == Scaling::kOverflow) {
      return std::unexpected(not_semidefinite());
    }
  }

  diagonalise(a, v, n);

  double lambda_max = 0.0;
  for (std::size_t k = 0; k < n; ++k) lambda_max = std::max(lambda_max, std::fabs(a[k * n + k]));
  const double tol = capped_count(cutoff_factor) * kEpsilon * lambda_max;
  // A Schur complement carries the rounding errors of the information it
  // was made from, whose scaled diagonal is 1, however small the complement
  // itself: where profiling leaves nothing but rounding, lambda_max is that
  // rounding too, and a threshold relative to it would refuse a matrix that
  // is semidefinite by construction. Negative eigenvalues down to the
  // rounding of the unprofiled information contribute nothing.
  const double refusal =
      scale_diagonal.empty() ? tol : capped_count(cutoff_factor) * kEpsilon * std::max(lambda_max, 1.0);

  std::fill(out.begin(), out.end(), 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const double lambda = a[k * n + k];
    if (lambda < -refusal) return std::unexpected(not_semidefinite());
    if (!(lambda > tol)) continue;
    for (std::size_t l = 0; l < n; ++l) {
      for (std::size_t m = 0; m < n; ++m) out[l * n + m] += (v[l * n + k] * v[m * n + k]) / lambda;
    }
  }
  // Back to the caller's units: D B D, mirrored like the scaling.
  for (std::size_t l = 0; l < n; ++l) {
    out[l * n + l] = (out[l * n + l] * d[l]) * d[l];
    for (std::size_t m = 0; m < l; ++m) {
      const double unscaled = (out[l * n + m] * d[m]) * d[l];
      out[l * n + m] = unscaled;
      out[m * n + l] = unscaled;
    }
  }
  return {};
}

FitResult<std::vector<double>> symmetric_pseudoinverse(std::span<const double> matrix,
                                                       std::size_t n,
                                                       std::uint64_t cutoff_factor) {
  const std::optional<std::size_t> entries = checked_product(n, n);
  if (n == 0 || !entries || matrix.size() != *entries) return std::unexpected(invalid_matrix());
  PseudoinverseWorkspace work;
  std::vector<double> result(*entries);
  if (FitResult<void> done = symmetric_pseudoinverse_into(matrix, n, cutoff_factor, work, result);
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  return result;
}

}  // namespace quandorix::fit
