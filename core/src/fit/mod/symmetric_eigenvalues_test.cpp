#include "fit/mod/symmetric_eigenvalues.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace quandorix::fit {
namespace {

std::vector<double> eigenvalues(std::vector<double> a, std::size_t n) {
  const std::optional<std::vector<double>> result = symmetric_eigenvalues(a, n);
  EXPECT_TRUE(result.has_value());
  return result.value_or(std::vector<double>{});
}

void expect_eigenvalues_near(const std::vector<double>& actual, const std::vector<double>& expected,
                             double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "eigenvalue " << i;
  }
}

// Small matrices whose eigenvalues are known in closed form.
TEST(SymmetricEigenvalues, SmallMatricesWorkedByHand) {
  EXPECT_EQ(eigenvalues({}, 0), std::vector<double>{});
  EXPECT_EQ(eigenvalues({-3.5}, 1), std::vector<double>{-3.5});
  // Already diagonal: no reflection and no sweep changes a bit.
  EXPECT_EQ(eigenvalues({3, 0, 0, 0, -1, 0, 0, 0, 2}, 3), (std::vector<double>{-1, 2, 3}));
  expect_eigenvalues_near(eigenvalues({2, 1, 1, 2}, 2), {1, 3}, 4e-16);
  // ((0, 1), (1, 1)): (1 -+ sqrt 5)/2.
  expect_eigenvalues_near(eigenvalues({0, 1, 1, 1}, 2),
                          {(1 - std::sqrt(5.0)) / 2, (1 + std::sqrt(5.0)) / 2}, 4e-16);
  // An integer Gram matrix whose determinant is exactly 0: its other
  // eigenvalues are the roots of x^2 - 261 x + 10702 (the trace, and the
  // sum 1 + 2601 + 8100 of its principal 2 x 2 minors).
  const double root = std::sqrt(261.0 * 261.0 - 4.0 * 10702.0);
  const std::vector<double> gram = eigenvalues({41, 73, -33, 73, 130, -60, -33, -60, 90}, 3);
  expect_eigenvalues_near(gram, {0, (261 - root) / 2, (261 + root) / 2}, 1e-13);
}

// Orders that take several reflections: the second-difference matrix
// (2 on the diagonal, -1 beside it) of order n has the eigenvalues
// 2 - 2 cos(j pi / (n + 1)); reflected as H T H by H = I - 2 u u^T / u^T u,
// it is dense with the same eigenvalues. The all-ones matrix has n and a
// zero of multiplicity n - 1.
TEST(SymmetricEigenvalues, DenseMatricesOfKnownSpectrum) {
  for (const std::size_t n : {2u, 3u, 5u, 8u, 13u, 40u, 97u}) {
    std::vector<double> u(n);
    double uu = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      u[i] = static_cast<double>((i * 7 + 3) % 11) - 5.0;
      uu += u[i] * u[i];
    }
    std::vector<double> h(n * n);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) h[i * n + j] = (i == j ? 1.0 : 0.0) - 2.0 * u[i] * u[j] / uu;
    }
    std::vector<double> t(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      t[i * n + i] = 2.0;
      if (i + 1 < n) t[i * n + i + 1] = t[(i + 1) * n + i] = -1.0;
    }
    // H T H, summed in one fixed order and mirrored so both triangles agree.
    std::vector<double> ht(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t l = 0; l < n; ++l) ht[i * n + j] += h[i * n + l] * t[l * n + j];
      }
    }
    std::vector<double> a(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j <= i; ++j) {
        double sum = 0.0;
        for (std::size_t l = 0; l < n; ++l) sum += ht[i * n + l] * h[l * n + j];
        a[i * n + j] = a[j * n + i] = sum;
      }
    }
    std::vector<double> expected(n);
    for (std::size_t j = 1; j <= n; ++j) {
      expected[j - 1] = 2.0 - 2.0 * std::cos(static_cast<double>(j) * std::numbers::pi /
                                             static_cast<double>(n + 1));
    }
    expect_eigenvalues_near(eigenvalues(a, n), expected, 64.0 * n * 0x1p-52);

    std::vector<double> ones(n * n, 1.0);
    std::vector<double> expected_ones(n, 0.0);
    expected_ones.back() = static_cast<double>(n);
    expect_eigenvalues_near(eigenvalues(ones, n), expected_ones, 4.0 * n * n * 0x1p-52);
  }
}

// The matrix is brought to a largest entry in [1, 2) by a power of two
// first, so that entries near the ends of the double range neither
// overflow the sums of squares nor lose their bits: a matrix scaled by 2^s
// has exactly the eigenvalues scaled by 2^s.
TEST(SymmetricEigenvalues, PowersOfTwoScaleTheEigenvaluesExactly) {
  const std::vector<double> a{4, 1, -2, 0.5, 1, 3, 0.25, -1, -2, 0.25, 5, 2, 0.5, -1, 2, 1};
  const std::vector<double> reference = eigenvalues(a, 4);
  for (const int s : {-1000, -600, -1, 1, 600, 1000}) {
    std::vector<double> scaled = a;
    for (double& x : scaled) x = std::ldexp(x, s);
    std::vector<double> expected = reference;
    for (double& x : expected) x = std::ldexp(x, s);
    EXPECT_EQ(eigenvalues(scaled, 4), expected) << s;
  }
  // Entries near the largest double.
  const double big = 0x1p1020;
  expect_eigenvalues_near(eigenvalues({big, big, big, big}, 2), {0, 2 * big}, 4 * big * 0x1p-52);
}

// A column far smaller than the largest entry: the part below the diagonal
// of the first column is t, whose square is subnormal for t below about
// 1e-154, and would make the reflector's 1 / v^T v overflow. Such a column
// is taken as reduced; the eigenvalues are those of t = 0 within t^2: 1 and
// the three of the singular Gram matrix worked above.
TEST(SymmetricEigenvalues, TinyColumnsAreAlreadyReduced) {
  const double root = std::sqrt(261.0 * 261.0 - 4.0 * 10702.0);
  for (const double t : {0.0, 1e-170, 1e-162, 1e-157, 1e-153, 1e-150, 1e-20}) {
    const std::vector<double> c{1, t,  0,   0,  t, 41,  73,  -33,
                                0, 73, 130, -60, 0, -33, -60, 90};
    SCOPED_TRACE(t);
    expect_eigenvalues_near(eigenvalues(c, 4), {0, 1, (261 - root) / 2, (261 + root) / 2}, 1e-12);
  }
}

// Draws of a fixed linear congruential sequence: small integers in
// [-bound, bound] and uniform doubles in [-1, 1).
class Draws {
 public:
  explicit Draws(std::uint64_t seed) : state_(seed) {}
  std::int64_t integer(std::int64_t bound) {
    return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(2 * bound + 1)) - bound;
  }
  double uniform() { return std::ldexp(static_cast<double>(next() >> 11), -52) - 1.0; }

 private:
  std::uint64_t next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return state_ >> 11;
  }
  std::uint64_t state_;
};

// F F^T of an integer k x rank matrix F with entries in [-9, 9], formed in
// int64: exactly singular for rank < k, and exact as doubles.
std::vector<double> integer_gram(Draws& draws, std::size_t k, std::size_t rank) {
  std::vector<std::int64_t> f(k * rank);
  for (std::int64_t& x : f) x = draws.integer(9);
  std::vector<double> gram(k * k);
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j < k; ++j) {
      std::int64_t sum = 0;
      for (std::size_t t = 0; t < rank; ++t) sum += f[i * rank + t] * f[j * rank + t];
      gram[i * k + j] = static_cast<double>(sum);
    }
  }
  return gram;
}

// The QL iteration gives up after kEigenvalueSweepLimit (60) sweeps of one
// eigenvalue, a guard that no matrix below comes near. The hardest are
// exactly singular Gram matrices, whose zero eigenvalues come out as a
// cluster of rounding: an off-diagonal entry between two of them stalls near
// EPS times the norm, and is split off as soon as it gets there. No
// eigenvalue below takes more than 7 sweeps (the Gram matrix of order 64
// and rank 57); the dense matrices of order 400 (uniform, graded from 1
// down to 1e-29, of rank 3, all ones) take at most 5.
TEST(SymmetricEigenvalues, EveryEigenvalueSettlesInAFewSweeps) {
  constexpr int kMostSweeps = 7;
  Draws draws(0x9e3779b97f4a7c15u);
  auto most_sweeps = [](std::vector<double> a, std::size_t n) {
    int sweeps = -1;
    EXPECT_TRUE(symmetric_eigenvalues(a, n, &sweeps).has_value()) << n;
    return sweeps;
  };
  for (const std::size_t k : {64u, 100u, 150u, 200u}) {
    for (std::size_t tenth = 1; tenth <= 9; tenth += 2) {
      const std::size_t rank = tenth * k / 10;
      EXPECT_LE(most_sweeps(integer_gram(draws, k, rank), k), kMostSweeps)
          << "k " << k << ", rank " << rank;
    }
  }
  constexpr std::size_t n = 400;
  std::vector<double> uniform(n * n);
  std::vector<double> graded(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      uniform[i * n + j] = uniform[j * n + i] = draws.uniform();
      // 0.92^(i + j): from 1 down to 1e-29.
      graded[i * n + j] = graded[j * n + i] =
          draws.uniform() * std::pow(0.92, static_cast<double>(i + j));
    }
  }
  EXPECT_LE(most_sweeps(uniform, n), kMostSweeps);
  EXPECT_LE(most_sweeps(graded, n), kMostSweeps);
  EXPECT_LE(most_sweeps(integer_gram(draws, n, 3), n), kMostSweeps);
  EXPECT_LE(most_sweeps(std::vector<double>(n * n, 1.0), n), kMostSweeps);
}

TEST(SymmetricEigenvalues, NonFiniteEntriesAndWrongSizesGiveNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::vector<double>& a : {std::vector<double>{1, inf, inf, 1},
                                       std::vector<double>{nan, 0, 0, 1}}) {
    std::vector<double> copy = a;
    EXPECT_FALSE(symmetric_eigenvalues(copy, 2).has_value());
  }
  std::vector<double> three(3, 1.0);
  EXPECT_FALSE(symmetric_eigenvalues(three, 2).has_value());
}

}  // namespace
}  // namespace quandorix::fit
