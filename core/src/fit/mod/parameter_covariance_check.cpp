#include "fit/mod/parameter_covariance_check.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fit/mod/four_lanes.hpp"
#include "fit/mod/statistics_counts.hpp"
#include "fit/mod/symmetric_eigenvalues.hpp"

namespace quandorix::fit {

// The helpers below that take or return four-double vectors are inlined into
// their callers, so no call passes such a vector across the ABI whose rules
// differ with and without AVX.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

FitFailure not_symmetric() {
  return FitFailure::invalid_input("parameter covariance must be symmetric");
}

FitFailure not_semidefinite() {
  return FitFailure::invalid_input("parameter covariance must be positive semidefinite");
}

constexpr std::size_t kBlock = 4;

// The factorisation's working matrix: the lower triangle in panels of kBlock
// rows, each panel holding its rows' entries column after column with the
// kBlock rows of one column side by side, so that those four entries are one
// load and a panel is read front to back as a sum runs over t. Panel b
// (rows kBlock*b ..) holds the columns 0 .. kBlock*b + kBlock - 1. Entry
// (i, j), i >= j, first holds the scaled entry (S_ij D_i) D_j and then, once
// that entry is done, L_ij: each entry reads its own scaled value only before
// it writes its factor. Rows beyond k and the upper triangles of the
// diagonal blocks, which the lanes read along, hold zeros.
struct Factorisation {
  std::size_t k;
  std::unique_ptr<double[]> work;

  explicit Factorisation(std::size_t order)
      : k(order), work(std::make_unique<double[]>(panel_start((order + kBlock - 1) / kBlock))) {}

  // kBlock * kBlock * (1 + 2 + ... + b): the panels before panel b.
  static std::size_t panel_start(std::size_t b) { return kBlock * kBlock * (b * (b + 1) / 2); }
  // The entries of column j for the kBlock rows from i (a multiple of
  // kBlock), side by side.
  double* column(std::size_t j, std::size_t i) {
    return work.get() + (panel_start(i / kBlock) + kBlock * j);
  }
  double& at(std::size_t i, std::size_t j) {
    return work[panel_start(i / kBlock) + kBlock * j + i % kBlock];
  }
};

// The tests of entry (i, j) once its e is complete; false when it fails,
// else its factor is written.
bool settle(Factorisation& f, std::size_t i, std::size_t j, double e) {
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
  return true;
}

// The entries (i, j) for j in [begin, end) of one row, in that order, each
// e = scaled(i, j) - sum over t ascending of L_it L_jt; false at the first
// that fails.
bool factor_row(Factorisation& f, std::size_t i, std::size_t begin, std::size_t end) {
  for (std::size_t j = begin; j < end; ++j) {
    double e = f.at(i, j);
    for (std::size_t t = 0; t < j; ++t) e -= f.at(i, t) * f.at(j, t);
    if (!settle(f, i, j, e)) return false;
  }
  return true;
}

// e(i0 + lane, j0 + c) for the Columns columns from j0 and the four rows from
// i0, less their terms t < j0 in ascending order: Columns independent
// chains of four lanes, e[c] holding column j0 + c of the four rows. At each
// t the four rows' factors are one load and each column's factor one
// broadcast from memory, which costs a load and no arithmetic pipe.
template <std::size_t Columns>
[[gnu::always_inline]] inline void prefix_sums(Factorisation& f, std::size_t i0, std::size_t j0,
                                               Lanes e[Columns]) {
  for (std::size_t c = 0; c < Columns; ++c) e[c] = load_lanes(f.column(j0 + c, i0));
  for (std::size_t t = 0; t < j0; ++t) {
    const Lanes rows = load_lanes(f.column(t, i0));
    const double* columns = f.column(t, j0);
    for (std::size_t c = 0; c < Columns; ++c) {
      // Column j0 + c at t sits in panel (j0 + c) / kBlock, lane c % kBlock.
      const double factor = c < kBlock ? columns[c] : f.column(t, j0 + c - c % kBlock)[c % kBlock];
      e[c] = e[c] - rows * broadcast_lanes(factor);
    }
  }
}

// The Columns columns from j0 (below the rows' diagonal block) once e[c]
// holds the terms t < j0 of column j0 + c: the remaining terms t = j0 .. j-1
// in ascending order, then the tests of every lane. Each column's factors
// replace its sums in e as soon as they are known, so that the later columns
// read them from registers. A lane that fails goes on with meaningless
// values, which reach only its own row; the column of its first failure is
// kept in failed[lane] (i0 when none).
template <std::size_t Columns>
[[gnu::always_inline]] inline void finish_columns(Factorisation& f, std::size_t i0,
                                                  std::size_t j0, Lanes e[Columns],
                                                  std::size_t failed[kBlock]) {
  const Lanes tolerance = broadcast_lanes(kCovarianceTolerance);
#pragma GCC unroll 16
  for (std::size_t c = 0; c < Columns; ++c) {
    const std::size_t j = j0 + c;
#pragma GCC unroll 16
    for (std::size_t t = 0; t < c; ++t) e[c] = e[c] - e[t] * broadcast_lanes(f.at(j, j0 + t));
    const double pivot = f.at(j, j);
    LaneMask bad = ~((e[c] - e[c]) == broadcast_lanes(0.0));  // not finite
    if (pivot > kCovarianceTolerance) {
      e[c] = e[c] / broadcast_lanes(pivot);
    } else {
      const Lanes magnitude = e[c] < broadcast_lanes(0.0) ? -e[c] : e[c];
      bad |= magnitude > tolerance;
      e[c] = broadcast_lanes(0.0);
    }
    store_lanes(f.column(j, i0), e[c]);
    if ((bad[0] | bad[1] | bad[2] | bad[3]) != 0) {
      for (std::size_t lane = 0; lane < kBlock; ++lane) {
        if (bad[lane] != 0 && failed[lane] == i0) failed[lane] = j;
      }
    }
  }
}

// Rows i0 .. i0+3 (i0 a multiple of kBlock) at the columns j < i0: the four
// rows run in the lanes and eight (or four) columns' sums as independent
// chains, each entry subtracting its terms t = 0 .. j-1 in ascending order
// exactly as factor_row does. Then the diagonal block's
// e(i0 + lane, i0 + c) over t < i0 only, into diagonal[c].
[[gnu::always_inline]] inline void factor_block_below(Factorisation& f, std::size_t i0,
                                                      std::size_t failed[kBlock],
                                                      Lanes diagonal[kBlock]) {
  std::size_t j0 = 0;
  for (; j0 + 2 * kBlock <= i0; j0 += 2 * kBlock) {
    Lanes e[2 * kBlock];
    prefix_sums<2 * kBlock>(f, i0, j0, e);
    finish_columns<2 * kBlock>(f, i0, j0, e, failed);
  }
  for (; j0 < i0; j0 += kBlock) {
    Lanes e[kBlock];
    prefix_sums<kBlock>(f, i0, j0, e);
    finish_columns<kBlock>(f, i0, j0, e, failed);
  }
  prefix_sums<kBlock>(f, i0, i0, diagonal);
}

// Rows [0, rows) of the factorisation; false at the first failing entry.
// Lanes beyond `rows` hold meaningless values, so the blocks stop where such
// a lane would overwrite a scaled entry that is still to be read (rows < k):
// the last rows then go one at a time.
[[gnu::target_clones("avx2", "default")]] bool factor_rows(Factorisation& f, std::size_t rows) {
  std::size_t i0 = 0;
  for (; i0 < rows && (i0 + kBlock <= rows || rows == f.k); i0 += kBlock) {
    std::size_t failed[kBlock] = {i0, i0, i0, i0};
    Lanes diagonal[kBlock];
    factor_block_below(f, i0, failed, diagonal);
    for (std::size_t lane = 0; lane < std::min(kBlock, rows - i0); ++lane) {
      if (failed[lane] != i0) return false;
      const std::size_t i = i0 + lane;
      for (std::size_t c = 0; c <= lane; ++c) {
        const std::size_t j = i0 + c;
        double e = diagonal[c][lane];
        for (std::size_t t = i0; t < j; ++t) e -= f.at(i, t) * f.at(j, t);
        if (!settle(f, i, j, e)) return false;
      }
    }
  }
  for (std::size_t i = i0; i < rows; ++i) {
    if (!factor_row(f, i, 0, i + 1)) return false;
  }
  return true;
}

// Entry (i, j), j <= i, and its mirror: the symmetry test (true when it
// fails), then both replaced by their mean and the scaled entry written to
// the factorisation.
[[gnu::always_inline]] inline bool symmetrise_entry(double* c, std::size_t k, const double* scale,
                                                    double tolerance, Factorisation& f,
                                                    std::size_t i, std::size_t j) {
  const double difference = c[j * k + i] - c[i * k + j];
  // The mean of the entry and its mirror, formed as a correction of the
  // entry, so that a symmetric pair (the diagonal included) gives the entry
  // itself; the difference is finite where the test passes.
  const double entry = c[i * k + j] + difference * 0.5;
  c[i * k + j] = c[j * k + i] = entry;
  f.at(i, j) = (entry * scale[i]) * scale[j];
  return !(std::fabs(difference) <= tolerance);
}

// Rows r[q] = (a_q0 .. a_q3) to columns: out[c] = (a_0c .. a_3c).
[[gnu::always_inline]] inline void transpose(const Lanes r[kBlock], Lanes out[kBlock]) {
  const Lanes t0 = __builtin_shuffle(r[0], r[1], LaneMask{0, 4, 2, 6});
  const Lanes t1 = __builtin_shuffle(r[0], r[1], LaneMask{1, 5, 3, 7});
  const Lanes t2 = __builtin_shuffle(r[2], r[3], LaneMask{0, 4, 2, 6});
  const Lanes t3 = __builtin_shuffle(r[2], r[3], LaneMask{1, 5, 3, 7});
  out[0] = __builtin_shuffle(t0, t2, LaneMask{0, 1, 4, 5});
  out[1] = __builtin_shuffle(t1, t3, LaneMask{0, 1, 4, 5});
  out[2] = __builtin_shuffle(t0, t2, LaneMask{2, 3, 6, 7});
  out[3] = __builtin_shuffle(t1, t3, LaneMask{2, 3, 6, 7});
}

// symmetrise_entry for the 4 x 4 entries at rows i .. i+3 and columns
// j .. j+3, all below the diagonal (j + 4 <= i, i a multiple of kBlock), with
// the four rows in the lanes: the block's mirror is read by rows, the block
// itself by rows and turned, so that both meet in the factorisation's layout
// of one column of four rows per vector. failed[col] lane q: whether entry
// (i + q, j + col) fails the test; false when none does.
[[gnu::always_inline]] inline bool symmetrise_block(double* c, std::size_t k, const double* scale,
                                                    double tolerance, Factorisation& f,
                                                    std::size_t i, std::size_t j,
                                                    LaneMask failed[kBlock]) {
  Lanes rows[kBlock];
  Lanes entries[kBlock];
  for (std::size_t q = 0; q < kBlock; ++q) rows[q] = load_lanes(c + (i + q) * k + j);
  transpose(rows, entries);
  const Lanes row_scale = load_lanes(scale + i);
  LaneMask any = {0, 0, 0, 0};
  for (std::size_t col = 0; col < kBlock; ++col) {
    double* mirror = c + (j + col) * k + i;
    const Lanes difference = load_lanes(mirror) - entries[col];
    const Lanes magnitude = difference < broadcast_lanes(0.0) ? -difference : difference;
    failed[col] = ~(magnitude <= broadcast_lanes(tolerance));
    any |= failed[col];
    entries[col] = entries[col] + difference * broadcast_lanes(0.5);
    store_lanes(mirror, entries[col]);
    store_lanes(f.column(j + col, i), (entries[col] * row_scale) * broadcast_lanes(scale[j + col]));
  }
  transpose(entries, rows);
  for (std::size_t q = 0; q < kBlock; ++q) store_lanes(c + (i + q) * k + j, rows[q]);
  return (any[0] | any[1] | any[2] | any[3]) != 0;
}

// The symmetry of every entry, in tiles that keep an entry and its mirror in
// cache, and the first entry in the factorisation's order (i, then j <= i)
// that fails it (i * k + j; k * k when none): the factorisation of the
// entries before that one decides whether a definiteness failure comes
// first. Entries after it are formed too but never read. Each pair is read
// before it is replaced by its mean, and no pair is read twice.
[[gnu::target_clones("avx2", "default")]] std::size_t symmetrise_into(
    double* c, std::size_t k, const double* scale, double tolerance, Factorisation& f) {
  std::size_t first_asymmetric = k * k;
  auto entry = [&](std::size_t i, std::size_t j) {
    if (symmetrise_entry(c, k, scale, tolerance, f, i, j)) {
      first_asymmetric = std::min(first_asymmetric, i * k + j);
    }
  };
  constexpr std::size_t kTile = 32;
  for (std::size_t i0 = 0; i0 < k; i0 += kTile) {
    const std::size_t i_end = std::min(k, i0 + kTile);
    for (std::size_t j0 = 0; j0 <= i0; j0 += kTile) {
      std::size_t i = i0;
      // Four rows at a time in blocks of four columns left of their
      // diagonal block, the rest entry by entry.
      for (; i + kBlock <= i_end; i += kBlock) {
        const std::size_t blocks_end = std::min(i, j0 + kTile);
        std::size_t j = j0;
        for (; j < blocks_end; j += kBlock) {
          LaneMask failed[kBlock];
          if (!symmetrise_block(c, k, scale, tolerance, f, i, j, failed)) continue;
          for (std::size_t col = 0; col < kBlock; ++col) {
            for (std::size_t q = 0; q < kBlock; ++q) {
              if (failed[col][q] != 0) {
                first_asymmetric = std::min(first_asymmetric, (i + q) * k + (j + col));
              }
            }
          }
        }
        for (std::size_t q = 0; q < kBlock; ++q) {
          for (std::size_t jj = j; jj < std::min(i + q + 1, j0 + kTile); ++jj) entry(i + q, jj);
        }
      }
      for (; i < i_end; ++i) {
        for (std::size_t j = j0; j < std::min(i + 1, j0 + kTile); ++j) entry(i, j);
      }
    }
  }
  return first_asymmetric;
}

// The largest |x| of the values, 0 for none; NaNs are passed over, as
// std::max(largest, NaN) keeps largest. Four lanes each keep their own
// maximum; the maximum of non-NaN magnitudes does not depend on the order in
// which they are met.
[[gnu::target_clones("avx2", "default")]] double largest_magnitude(std::span<const double> values) {
  Lanes largest = broadcast_lanes(0.0);
  std::size_t i = 0;
  for (; i + kBlock <= values.size(); i += kBlock) {
    const Lanes x = load_lanes(values.data() + i);
    const Lanes magnitude = x < broadcast_lanes(0.0) ? -x : x;
    largest = magnitude > largest ? magnitude : largest;
  }
  double result = 0.0;
  for (std::size_t lane = 0; lane < kBlock; ++lane) result = std::max(result, largest[lane]);
  for (; i < values.size(); ++i) result = std::max(result, std::fabs(values[i]));
  return result;
}

// Whether every coupling of a row on the fallback scale (one whose variance
// is zero, negative or subnormal) obeys Cauchy-Schwarz within the
// tolerance on the scaled matrix held by f: |a_ij| <= sqrt(max(a_ii, 0) *
// max(a_jj, 0)) + 1e-12. Such a row is not brought to unit variance, so its
// couplings are not correlations, and the rounding allowance of either
// later test would let them through: a coupling b to a zero variance
// enters the factorisation as b^2 against the pivot after it, and the
// smallest eigenvalue as -b^2, so that a zero variance coupled by up to
// 1e-6 would pass when it comes first (the eigenvalue test) or last (the
// factorisation). Rows of normal variance are scaled to correlations,
// where both tests are linear in the coupling, and need nothing more.
bool fallback_couplings_within_bound(Factorisation& f, std::span<const std::size_t> fallback) {
  for (const std::size_t i : fallback) {
    const double own = std::max(f.at(i, i), 0.0);
    for (std::size_t j = 0; j < f.k; ++j) {
      if (j == i) continue;
      const double coupling = j < i ? f.at(i, j) : f.at(j, i);
      const double bound = std::sqrt(own * std::max(f.at(j, j), 0.0)) + kCovarianceTolerance;
      if (!(std::fabs(coupling) <= bound)) return false;
    }
  }
  return true;
}

// Whether the symmetric s, which the factorisation refused, is semidefinite
// within rounding all the same: the eigenvalues of the same scaled matrix
// D S D that the factorisation read, with its smallest at least
// -1e-12 * max(1, largest). Without pivoting, a pivot that should be zero
// but is left at 1e-16 by rounding passes the test with L_jj = 1e-8, and
// the entries below it, divided by that, carry their rounding errors grown
// a hundred million times into the later pivots; the eigenvalues move by no
// more than a small multiple of EPS times the matrix's norm. Eigenvalues
// beyond the double range come from entries far larger than the unit
// diagonal, which no semidefinite matrix has.
bool semidefinite_within_rounding(std::span<const double> s, std::size_t k,
                                  const std::vector<double>& scale) {
  std::vector<double> scaled(s.size());
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      scaled[i * k + j] = scaled[j * k + i] = (s[i * k + j] * scale[i]) * scale[j];
    }
  }
  const std::optional<std::vector<double>> eigenvalues = symmetric_eigenvalues(scaled, k);
  if (!eigenvalues) return false;
  const double smallest = eigenvalues->front();
  const double largest = eigenvalues->back();
  return std::isfinite(smallest) && std::isfinite(largest) &&
         smallest >= -kCovarianceTolerance * std::max(1.0, largest);
}

}  // namespace

FitResult<void> symmetrise_parameter_covariance(std::span<double> covariance, std::size_t k) {
  const std::optional<std::size_t> entries = checked_product(k, k);
  if (!entries || covariance.size() != *entries) {
    return std::unexpected(
        FitFailure::invalid_input("invalid dimensions for linear uncertainty propagation"));
  }
  auto c = [&](std::size_t i, std::size_t j) -> double& { return covariance[i * k + j]; };

  const double largest = largest_magnitude(covariance);
  const double symmetry_tolerance = kCovarianceTolerance * std::max(1.0, largest);

  // Each parameter in its own units: the scaled variances are 1 and the
  // couplings are correlations. A zero, negative or subnormal variance has
  // no scale of its own and is judged at the matrix's (any scale serves an
  // all-zero matrix, which passes).
  std::vector<double> scale(k);
  std::vector<std::size_t> fallback;
  const double matrix_scale = largest > 0.0 ? 1.0 / std::sqrt(largest) : 1.0;
  for (std::size_t i = 0; i < k; ++i) {
    const double variance = c(i, i);
    if (variance >= 0x1p-1022) {
      scale[i] = 1.0 / std::sqrt(variance);
    } else {
      scale[i] = matrix_scale;
      fallback.push_back(i);
    }
  }

  Factorisation f(k);
  const std::size_t first_asymmetric =
      symmetrise_into(covariance.data(), k, scale.data(), symmetry_tolerance, f);
  if (first_asymmetric < *entries) {
    const std::size_t row = first_asymmetric / k;
    if (!factor_rows(f, row) || !factor_row(f, row, 0, first_asymmetric % k)) {
      return std::unexpected(not_semidefinite());
    }
    return std::unexpected(not_symmetric());
  }
  if (!fallback_couplings_within_bound(f, fallback)) return std::unexpected(not_semidefinite());
  if (!factor_rows(f, k) && !semidefinite_within_rounding(covariance, k, scale)) {
    return std::unexpected(not_semidefinite());
  }
  return {};
}

FitResult<std::vector<double>> check_parameter_covariance(std::span<const double> covariance,
                                                          std::size_t k) {
  std::vector<double> symmetric(covariance.begin(), covariance.end());
  FitResult<void> checked = symmetrise_parameter_covariance(symmetric, k);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return symmetric;
}

}  // namespace quandorix::fit
