#include "fit/mod/symmetric_eigenvalues.hpp"

#include <algorithm>
#include <cmath>

#include "fit/mod/power_of_two_scaling.hpp"
#include "fit/mod/statistics_counts.hpp"

namespace quandorix::fit {

namespace {

// Householder reduction of the symmetric a (n >= 2) to the tridiagonal
// matrix with diagonal d and off-diagonal e (e[i] couples i and i + 1,
// i < n - 1). Step k reflects the column below a_kk onto its first entry:
// with x that column and alpha = -sign(x_0) |x|, v = x - alpha e_1 and
// beta = 2 / v^T v, the trailing block B becomes H B H for
// H = I - beta v v^T, which is B - v w^T - w v^T with p = beta B v and
// w = p - (beta/2)(v^T p) v. Both triangles of B are updated, so that the
// loops run along rows; each entry and its mirror form the same products,
// so the block stays exactly symmetric. v^T v = 2 (|x|^2 - x_0 alpha) sums
// two terms of one sign.
[[gnu::target_clones("avx2", "default")]] void tridiagonalise(double* a, std::size_t n, double* d,
                                                              double* e, double* v, double* p) {
  for (std::size_t k = 0; k + 2 < n; ++k) {
    const std::size_t m = n - k - 1;  // the order of the trailing block
    double* block = a + (k + 1) * n + (k + 1);
    d[k] = a[k * n + k];
    double squares = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
      v[i] = a[(k + 1 + i) * n + k];
      squares += v[i] * v[i];
    }
    // A column whose squares are at most EPS^2 is taken as already reduced:
    // the matrix's largest entry lies in [1, 2), so dropping the column
    // (and its mirror) moves the eigenvalues by at most its norm, EPS. A
    // smaller column would also make 1 / v^T v overflow once its squares
    // are subnormal.
    if (!(squares > kEpsilon * kEpsilon)) {
      e[k] = 0.0;
      continue;
    }
    const double norm = std::sqrt(squares);
    const double alpha = v[0] >= 0.0 ? -norm : norm;
    const double beta = 1.0 / (squares - v[0] * alpha);  // 2 / v^T v
    v[0] = v[0] - alpha;
    e[k] = alpha;

    // p = beta B v, as a sum of B's rows (B is symmetric), each entry its
    // own chain.
    std::fill(p, p + m, 0.0);
    for (std::size_t j = 0; j < m; ++j) {
      const double* row = block + j * n;
      const double vj = v[j];
      for (std::size_t i = 0; i < m; ++i) p[i] += row[i] * vj;
    }
    double vp = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
      p[i] *= beta;
      vp += v[i] * p[i];
    }
    const double half_k = 0.5 * beta * vp;
    for (std::size_t i = 0; i < m; ++i) p[i] -= half_k * v[i];  // p now holds w
    for (std::size_t i = 0; i < m; ++i) {
      double* row = block + i * n;
      const double vi = v[i];
      const double wi = p[i];
      for (std::size_t j = 0; j < m; ++j) row[j] -= vi * p[j] + wi * v[j];
    }
  }
  d[n - 2] = a[(n - 2) * n + (n - 2)];
  d[n - 1] = a[(n - 1) * n + (n - 1)];
  e[n - 2] = a[(n - 1) * n + (n - 2)];
}

// The eigenvalues of the tridiagonal (d, e) into d, by the implicit QL
// iteration: an off-diagonal entry within EPS of its two diagonal
// neighbours, or within EPS of the tridiagonal's norm (its largest absolute
// row sum, taken once before the iteration), splits the matrix, and each
// unsplit block is swept with the Wilkinson shift from its leading 2 x 2
// until its first off-diagonal entry vanishes. The absolute test keeps the
// iteration backward stable (setting such an entry to zero moves the
// eigenvalues by at most EPS times the norm) and splits a cluster of
// eigenvalues that are zero up to rounding at once: between two of them
// the relative test would ask for an entry of order EPS^2, which the
// sweeps do not reach. e has n entries, the last one 0. false when an
// eigenvalue takes more than kEigenvalueSweepLimit sweeps; else
// *most_sweeps (when given) is the largest number of sweeps any eigenvalue
// took.
bool tridiagonal_eigenvalues(double* d, double* e, std::size_t n, int* most_sweeps) {
  double norm = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double row = (i > 0 ? std::fabs(e[i - 1]) : 0.0) + std::fabs(d[i]) + std::fabs(e[i]);
    norm = std::max(norm, row);
  }
  const double negligible = kEpsilon * norm;
  int most = 0;
  for (std::size_t l = 0; l < n; ++l) {
    for (int sweep = 0;; ++sweep) {
      std::size_t m = l;
      for (; m + 1 < n; ++m) {
        const double entry = std::fabs(e[m]);
        if (entry <= kEpsilon * (std::fabs(d[m]) + std::fabs(d[m + 1])) || entry <= negligible) {
          break;
        }
      }
      if (m == l) {
        most = std::max(most, sweep);
        break;
      }
      if (sweep == kEigenvalueSweepLimit) return false;
      // e[l] != 0 here, since it failed the split test.
      double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
      double r = std::hypot(g, 1.0);
      g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
      double s = 1.0;
      double c = 1.0;
      double p = 0.0;
      bool underflow = false;
      for (std::size_t i = m; i-- > l;) {
        const double f = s * e[i];
        const double b = c * e[i];
        r = std::hypot(f, g);
        e[i + 1] = r;
        if (r == 0.0) {
          // The rotation would divide by zero: the block splits at i + 1.
          d[i + 1] -= p;
          e[m] = 0.0;
          underflow = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
      }
      if (underflow) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0;
    }
  }
  if (most_sweeps != nullptr) *most_sweeps = most;
  return true;
}

}  // namespace

std::optional<std::vector<double>> symmetric_eigenvalues(std::span<double> a, std::size_t n,
                                                         int* most_sweeps) {
  const std::optional<std::size_t> entries = checked_product(n, n);
  if (!entries || a.size() != *entries) return std::nullopt;
  double largest = 0.0;
  for (const double x : a) {
    if (!std::isfinite(x)) return std::nullopt;
    largest = std::max(largest, std::fabs(x));
  }
  std::vector<double> d(n);
  if (most_sweeps != nullptr) *most_sweeps = 0;
  if (n == 0) return d;
  if (n == 1) {
    d[0] = a[0];
    return d;
  }
  const int exponent = scaling_exponent(largest);
  for (double& x : a) x = std::ldexp(x, -exponent);

  std::vector<double> e(n, 0.0);
  std::vector<double> work(2 * n);
  tridiagonalise(a.data(), n, d.data(), e.data(), work.data(), work.data() + n);
  if (!tridiagonal_eigenvalues(d.data(), e.data(), n, most_sweeps)) return std::nullopt;
  for (double& lambda : d) lambda = std::ldexp(lambda, exponent);
  std::sort(d.begin(), d.end());
  return d;
}

}  // namespace quandorix::fit
