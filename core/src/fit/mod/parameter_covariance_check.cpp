#include "fit/mod/parameter_covariance_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "fit/mod/statistics_counts.hpp"

// The helpers below that take or return four-double vectors are inlined into
// their callers, so no call passes such a vector across the ABI whose rules
// differ with and without AVX.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quandorix::fit {

namespace {

FitFailure not_symmetric() {
  return FitFailure::invalid_input("parameter covariance must be symmetric");
}

FitFailure not_semidefinite() {
  return FitFailure::invalid_input("parameter covariance must be positive semidefinite");
}

// Four rows of one column of the factor side by side; lane-wise IEEE
// arithmetic, the same as on scalars.
using Lanes = double __attribute__((vector_size(32)));
using LaneMask = long long __attribute__((vector_size(32)));

constexpr std::size_t kBlock = 4;

// The factorisation's working matrix, column-major with the rows padded to a
// multiple of kBlock, so that four consecutive rows of one column are one
// load. Entry (i, j), i >= j, first holds the scaled entry (S_ij D_i) D_j
// and then, once that entry is done, L_ij: each entry reads its own scaled
// value only before it writes its factor. The padding rows hold zeros; the
// upper triangle is never read.
struct Factorisation {
  std::size_t k;
  std::size_t stride;
  std::unique_ptr<double[]> work;

  explicit Factorisation(std::size_t order)
      : k(order),
        stride((order + kBlock - 1) / kBlock * kBlock),
        work(std::make_unique_for_overwrite<double[]>(order * stride)) {
    for (std::size_t j = 0; j < k; ++j) std::fill(column(j, k), column(j, stride), 0.0);
  }

  double& at(std::size_t i, std::size_t j) { return work[j * stride + i]; }
  double* column(std::size_t j, std::size_t i) { return work.get() + j * stride + i; }
};

[[gnu::always_inline]] inline Lanes load(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline Lanes broadcast(double x) { return Lanes{x, x, x, x}; }

// The entries (i, j) for j in [begin, end) of one row, in that order, each
// summed over t ascending; false at the first that fails.
bool factor_row(Factorisation& f, std::size_t i, std::size_t begin, std::size_t end) {
  for (std::size_t j = begin; j < end; ++j) {
    double e = f.at(i, j);
    for (std::size_t t = 0; t < j; ++t) e -= f.at(i, t) * f.at(j, t);
    // A correlation that overflows, or a factor grown beyond the double
    // range, belongs to no semidefinite matrix; a NaN would otherwise slip
    // through every comparison below.
    if (!std::isfinite(e)) return false;
    const double pivot = f.at(j, j);
    if (i == j) {
      if (e < -kCovarianceTolerance) return false;
      f.at(i, i) = std::sqrt(e > 0.0 ? e : 0.0);
    } else if (pivot > kCovarianceTolerance) {
      f.at(i, j) = e / pivot;
    } else if (std::fabs(e) > kCovarianceTolerance) {
      return false;
    } else {
      f.at(i, j) = 0.0;
    }
  }
  return true;
}

// Rows i0 .. i0+3 at the columns j < i0 (i0 a multiple of kBlock), four
// columns at a time: the four rows run in the lanes and the four columns'
// sums as independent chains, each entry subtracting its terms t = 0 .. j-1
// in ascending order exactly as factor_row does. A lane that fails goes on
// with meaningless values, which reach only its own row; the column of its
// first failure is kept in failed[lane] (i0 when none).
[[gnu::always_inline]] inline void factor_block_below(Factorisation& f, std::size_t i0,
                                                      std::size_t failed[kBlock]) {
  const Lanes tolerance = broadcast(kCovarianceTolerance);
  for (std::size_t j0 = 0; j0 < i0; j0 += kBlock) {
    Lanes e[kBlock];
    for (std::size_t c = 0; c < kBlock; ++c) e[c] = load(f.column(j0 + c, i0));
    for (std::size_t t = 0; t < j0; ++t) {
      const Lanes rows = load(f.column(t, i0));
      const double* mirror = f.column(t, j0);
      for (std::size_t c = 0; c < kBlock; ++c) e[c] = e[c] - rows * broadcast(mirror[c]);
    }
    for (std::size_t c = 0; c < kBlock; ++c) {
      const std::size_t j = j0 + c;
      for (std::size_t t = j0; t < j; ++t) {
        e[c] = e[c] - load(f.column(t, i0)) * broadcast(f.at(j, t));
      }
      const double pivot = f.at(j, j);
      LaneMask bad = ~((e[c] - e[c]) == broadcast(0.0));  // not finite
      Lanes value;
      if (pivot > kCovarianceTolerance) {
        value = e[c] / broadcast(pivot);
      } else {
        const Lanes magnitude = e[c] < broadcast(0.0) ? -e[c] : e[c];
        bad |= magnitude > tolerance;
        value = broadcast(0.0);
      }
      std::memcpy(f.column(j, i0), &value, sizeof value);
      for (std::size_t lane = 0; lane < kBlock; ++lane) {
        if (bad[lane] != 0 && failed[lane] == i0) failed[lane] = j;
      }
    }
  }
}

// Rows [0, rows) of the factorisation; false at the first failing entry.
// Lanes beyond `rows` hold meaningless values, so the blocks stop where such
// a lane would overwrite a scaled entry that is still to be read (rows < k):
// the last rows then go one at a time.
[[gnu::target_clones("avx2", "default")]] bool factor_rows(Factorisation& f, std::size_t rows) {
  std::size_t i0 = 0;
  for (; i0 < rows && (i0 + kBlock <= rows || rows == f.k); i0 += kBlock) {
    std::size_t failed[kBlock] = {i0, i0, i0, i0};
    factor_block_below(f, i0, failed);
    for (std::size_t i = i0; i < std::min(i0 + kBlock, rows); ++i) {
      if (failed[i - i0] != i0 || !factor_row(f, i, i0, i + 1)) return false;
    }
  }
  for (std::size_t i = i0; i < rows; ++i) {
    if (!factor_row(f, i, 0, i + 1)) return false;
  }
  return true;
}

}  // namespace

FitResult<std::vector<double>> check_parameter_covariance(std::span<const double> covariance,
                                                          std::size_t k) {
  const std::optional<std::size_t> entries = checked_product(k, k);
  if (!entries || covariance.size() != *entries) {
    return std::unexpected(
        FitFailure::invalid_input("invalid dimensions for linear uncertainty propagation"));
  }
  auto c = [&](std::size_t i, std::size_t j) { return covariance[i * k + j]; };

  double largest = 0.0;
  for (double entry : covariance) largest = std::max(largest, std::fabs(entry));
  const double symmetry_tolerance = kCovarianceTolerance * std::max(1.0, largest);

  // Each parameter in its own units: the scaled variances are 1 and the
  // couplings are correlations. A zero, negative or subnormal variance has
  // no scale of its own and is judged at the matrix's (any scale serves an
  // all-zero matrix, which passes).
  std::vector<double> scale(k);
  const double matrix_scale = largest > 0.0 ? 1.0 / std::sqrt(largest) : 1.0;
  for (std::size_t i = 0; i < k; ++i) {
    const double variance = c(i, i);
    scale[i] = variance >= 0x1p-1022 ? 1.0 / std::sqrt(variance) : matrix_scale;
  }

  // Symmetry first, over the entries in the factorisation's order up to the
  // first that fails it: the factorisation of the entries before that one
  // decides whether a definiteness failure comes first.
  std::vector<double> symmetric(*entries);
  Factorisation f(k);
  std::size_t asymmetric_row = k;
  std::size_t asymmetric_column = 0;
  for (std::size_t i = 0; i < k && asymmetric_row == k; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      if (!(std::fabs(c(i, j) - c(j, i)) <= symmetry_tolerance)) {
        asymmetric_row = i;
        asymmetric_column = j;
        break;
      }
      // The mean of the entry and its mirror, formed as a correction of the
      // entry, so that a symmetric pair (the diagonal included) gives the
      // entry itself; the difference is finite once the test above passed.
      const double entry = c(i, j) + (c(j, i) - c(i, j)) * 0.5;
      symmetric[i * k + j] = symmetric[j * k + i] = entry;
      f.at(i, j) = (entry * scale[i]) * scale[j];
    }
  }
  if (!factor_rows(f, asymmetric_row)) return std::unexpected(not_semidefinite());
  if (asymmetric_row < k) {
    if (!factor_row(f, asymmetric_row, 0, asymmetric_column)) {
      return std::unexpected(not_semidefinite());
    }
    return std::unexpected(not_symmetric());
  }
  return symmetric;
}

}  // namespace quandorix::fit
