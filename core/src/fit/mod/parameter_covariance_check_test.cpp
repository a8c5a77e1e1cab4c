#include "fit/mod/parameter_covariance_check.hpp"

#include <gtest/gtest.h>

#include "fit/mod/statistics_test_support.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

namespace quandorix::fit {
namespace {

const std::string kPasses = "";
const std::string kSymmetric = "parameter covariance must be symmetric";
const std::string kSemidefinite = "parameter covariance must be positive semidefinite";

std::string outcome(const std::vector<double>& c, std::size_t k) {
  const FitResult<std::vector<double>> result = check_parameter_covariance(c, k);
  if (result) return kPasses;
  return testing::invalid_input_message(result.error());
}

TEST(CheckParameterCovariance, KeepsTheOutcomesOfTheSmallExamples) {
  struct Case {
    std::vector<double> c;
    std::size_t k;
    std::string expected;
  };
  const Case cases[] = {
      {{}, 0, kPasses},
      {{1, 2, 2, 1}, 2, kSemidefinite},
      {{0, 0, 0, 1}, 2, kPasses},
      {{0, 1, 1, 1}, 2, kSemidefinite},
      {{1, 0.5, 0.4, 1}, 2, kSymmetric},
      {{1, 0.5, 0.5 + 1e-13, 1}, 2, kPasses},
      {{-1}, 1, kSemidefinite},
      // Perfectly correlated: semidefinite, not definite.
      {{4, 6, 6, 9}, 2, kPasses},
      {{1, 0.5, 0.5, 1}, 2, kPasses},
      // The first failing entry decides: (1, 0) is asymmetric before (1, 1)
      // is negative.
      {{1, 0.5, 0.4, -1}, 2, kSymmetric},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.c, c.k), c.expected) << c.c.size();
}

// Definiteness is judged in correlations, symmetry at the scale of the
// largest entry; a zero, negative or subnormal variance is judged at the
// matrix's scale. Outcomes worked by hand from those two scales.
TEST(CheckParameterCovariance, JudgesDefinitenessInCorrelations) {
  // V0 in A^3 (sigma 0.01) beside K0 in Pa (sigma 1e7), correlation 0.9.
  const double sv = 0.01;
  const double sk = 1e7;
  const double over = (1.0 + 1e-9) * sv * sk;
  struct Case {
    std::vector<double> c;
    std::string expected;
  };
  const Case cases[] = {
      {{sv * sv, 0.9 * sv * sk, 0.9 * sv * sk, sk * sk}, kPasses},
      // Correlation 0.5, the first standard deviation (100) far below
      // 1e-12 times the largest entry.
      {{1e4, 5e9, 5e9, 1e16}, kPasses},
      // Correlation just above 1 in the same units.
      {{sv * sv, over, over, sk * sk}, kSemidefinite},
      // Correlation 1e5: definite at the scale of 1e20, not in correlations.
      {{1e-20, 1e5, 1e5, 1e20}, kSemidefinite},
      // Correlation 1e10 with a variance of 1e-300.
      {{1e-300, 1e-140, 1e-140, 1}, kSemidefinite},
      // A negative variance far smaller than 1 but -1 at the matrix's scale.
      {{1e-16, 0, 0, -1e-14}, kSemidefinite},
      // A zero variance whose coupling is about 3e13 at the matrix's scale
      // (the second variance, 2.51e-155, is normal and scales its row).
      {{0, 2.322e-126, 2.322e-126, 2.51e-155}, kSemidefinite},
      // An asymmetry larger than 1e-12 (the floor of the symmetry test).
      {{1e-6, 1e-9, 2e-9, 1e-6}, kSymmetric},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.c, 2), c.expected) << c.c[0] << " " << c.c[1];
}

// Within 1e-12 of the matrix's own scale: an asymmetry below the floor 1e-12,
// negative variances, a coupling of 1e-300 to a zero variance, and a zero
// variance with an exactly zero row.
TEST(CheckParameterCovariance, AcceptsDeviationsWithinTheToleranceOfTheMatrixScale) {
  const std::vector<double> cases[] = {
      {1, 1e-13, 0, 1e-6},
      {1, 1e-13, 0, 1},
      {1, 0, 0, -1e-30},
      {-1e-300, 0, 0, 1},
      {1, 1e-300, 1e-300, 0},
      {0, 0, 0, 1},
      {0, 0, 0, 0},
      {1, 0, 0, 0, 0, 0, 0, 0, 2},
  };
  for (const std::vector<double>& c : cases) {
    const std::size_t k = c.size() == 4 ? 2 : 3;
    EXPECT_EQ(outcome(c, k), kPasses) << c[0] << " " << c[1] << " " << c[3];
  }
}

// Standard deviations 1e-3, 1e-2 and 1e8 with correlations 0.9 (correlation
// eigenvalues 0.1, 0.1 and 2.8): accepted in every order of the parameters.
TEST(CheckParameterCovariance, MixedUnitsPassInEveryOrder) {
  std::array<std::size_t, 3> order{0, 1, 2};
  const double sd[] = {1e-3, 1e-2, 1e8};
  int orders = 0;
  do {
    std::vector<double> c(9);
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) {
        const double correlation = i == j ? 1.0 : 0.9;
        c[i * 3 + j] = correlation * (sd[order[i]] * sd[order[j]]);
      }
    }
    EXPECT_EQ(outcome(c, 3), kPasses) << order[0] << order[1] << order[2];
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 6);
}

// The first failing entry decides the message.
TEST(CheckParameterCovariance, TheFirstFailingEntryDecidesTheMessage) {
  // (1, 0) couples to a zero variance before (2, 1) is asymmetric.
  EXPECT_EQ(outcome({0, 1, 0, 1, 1, 0, 0, 5, 1}, 3), kSemidefinite);
  // (1, 0) is a valid coupling (correlation 0.5); the asymmetry of 1e9 at
  // (2, 1) is beyond 1e-12 times the largest entry, 1e4.
  EXPECT_EQ(outcome({1e4, 5e9, 0, 5e9, 1e16, 1e9, 0, 0, 1e16}, 3), kSymmetric);
}

// The same rule in a larger matrix, whose rows the factorisation takes four
// at a time: in the identity of order 13 a correlation 1.5 between
// parameters 9 and 6 gives L_96 = 1.5 and fails at the diagonal entry
// (9, 9), where 1 - 1.5^2 < 0; an asymmetry fails at its own entry. Whichever of the two comes first in the order (i, then j <= i)
// decides, whatever row of its block of four it lies in.
TEST(CheckParameterCovariance, TheFirstFailingEntryDecidesInEveryRowOfABlock) {
  constexpr std::size_t k = 13;
  struct Case {
    std::size_t row, column;  // the asymmetric entry
    const std::string& expected;
  };
  const Case cases[] = {
      {9, 3, kSymmetric},     {9, 6, kSymmetric},    {9, 8, kSymmetric},
      {10, 0, kSemidefinite}, {8, 1, kSymmetric},    {12, 11, kSemidefinite},
      {6, 4, kSymmetric},     {11, 7, kSemidefinite},
  };
  for (const Case& c : cases) {
    std::vector<double> m(k * k, 0.0);
    for (std::size_t i = 0; i < k; ++i) m[i * k + i] = 1.0;
    m[9 * k + 6] = m[6 * k + 9] = 1.5;
    m[c.row * k + c.column] += 0.25;
    EXPECT_EQ(outcome(m, k), c.expected) << c.row << ", " << c.column;
  }
  // Without the asymmetry the correlation fails; without both it passes.
  std::vector<double> m(k * k, 0.0);
  for (std::size_t i = 0; i < k; ++i) m[i * k + i] = 1.0;
  EXPECT_EQ(outcome(m, k), kPasses);
  m[9 * k + 6] = m[6 * k + 9] = 1.5;
  EXPECT_EQ(outcome(m, k), kSemidefinite);
}

// In mixed units the symmetry tolerance (1e-12 of the largest entry, 1e14
// here) exceeds the small-unit entries: each matrix below passes the
// symmetry test, its lower triangle is a covariance, and its symmetric part,
// the matrix propagated, is not: ((1e-4, 25), (25, 1e-4)) and ((1e-20,
// 1.5e-20), (1.5e-20, 1e-20)) have correlations 2.5e5 and 1.5.
TEST(CheckParameterCovariance, JudgesTheSymmetricPart) {
  const std::vector<double> cases[] = {
      {1e-4, 50, 0, 5e-5, 1e-4, 0, 0, 0, 1e14},
      {1e-4, 5e-5, 0, 50, 1e-4, 0, 0, 0, 1e14},
      {1e-20, 3e-20, 0, 1e-20},
      {1e-20, 0, 3e-20, 1e-20},
  };
  for (const std::vector<double>& c : cases) {
    EXPECT_EQ(outcome(c, c.size() == 9 ? 3 : 2), kSemidefinite) << c[1] << " " << c[2];
  }
}

// The checked matrix is returned for propagation: (C + C^T)/2, formed as
// C_ij + (C_ji - C_ij)/2. 1 + 2^-42 and 1 - 2^-42 (an asymmetry of 4.5e-13,
// within 1e-12 * 4) average to 1 exactly; a symmetric matrix comes back bit
// for bit.
TEST(CheckParameterCovariance, ReturnsTheSymmetricPart) {
  const auto asymmetric = check_parameter_covariance(
      std::vector<double>{4, 1 + 0x1p-42, 1 - 0x1p-42, 3}, 2);
  ASSERT_TRUE(asymmetric);
  EXPECT_EQ(*asymmetric, (std::vector<double>{4, 1, 1, 3}));
  const std::vector<double> symmetric{1e-6, 0.9e-3 * 1e-2, -0.3e-3 * 1e8, 0.9e-3 * 1e-2,
                                      1e-4, 0.1e-2 * 1e8,  -0.3e-3 * 1e8, 0.1e-2 * 1e8,
                                      1e16};
  const auto same = check_parameter_covariance(symmetric, 3);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, symmetric);
}

// A A^T of the k x rank matrix a (row-major), summed in order: exact for the
// small integers of these tests.
std::vector<double> gram_matrix(const std::vector<double>& a, std::size_t k, std::size_t rank) {
  std::vector<double> gram(k * k, 0.0);
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = 0; j < k; ++j) {
      for (std::size_t t = 0; t < rank; ++t) gram[i * k + j] += a[i * rank + t] * a[j * rank + t];
    }
  }
  return gram;
}

// Integer Gram matrices A A^T of rank r < k are exactly singular, and
// exactly representable: the factorisation alone refuses some of them (the
// first below among them), since without pivoting a zero pivot that rounding
// leaves at 1e-16 divides the entries below it. Their eigenvalues, computed
// backward stably, are zero within rounding, and every one passes.
TEST(CheckParameterCovariance, ExactlySingularGramMatricesPass) {
  EXPECT_EQ(outcome({41, 73, -33, 73, 130, -60, -33, -60, 90}, 3), kPasses);
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  auto small_integer = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(static_cast<int>((state >> 33) % 19) - 9);
  };
  for (std::size_t k = 3; k <= 40; ++k) {
    for (std::size_t rank = 1; rank < k; rank += (k < 8 ? 1 : 5)) {
      std::vector<double> a(k * rank);
      for (double& x : a) x = small_integer();
      EXPECT_EQ(outcome(gram_matrix(a, k, rank), k), kPasses) << "k " << k << ", rank " << rank;
    }
  }
}

// The eigenvalue rule: lambda_min >= -1e-12 * max(1, lambda_max) of the
// matrix scaled to correlations. A singular correlation matrix R less
// delta on its diagonal scales to (R - delta I)/(1 - delta), whose smallest
// eigenvalue is -delta/(1 - delta): 1e-14 is rounding, 1e-10 is not
// (lambda_max <= k = 12 here), nor is a variance lowered by 1e-6.
TEST(CheckParameterCovariance, ClearlyNegativeEigenvaluesAreStillRefused) {
  constexpr std::size_t k = 12;
  constexpr std::size_t rank = 5;
  std::vector<double> a(k * rank);
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t t = 0; t < rank; ++t) a[i * rank + t] = static_cast<double>((i * 3 + t * 7) % 11);
  }
  const std::vector<double> gram = gram_matrix(a, k, rank);
  for (const auto& [delta, expected] :
       {std::pair{0.0, kPasses}, std::pair{1e-14, kPasses}, std::pair{1e-10, kSemidefinite},
        std::pair{1e-6, kSemidefinite}}) {
    std::vector<double> c = gram;
    for (std::size_t i = 0; i < k; ++i) c[i * k + i] -= delta * gram[i * k + i];
    EXPECT_EQ(outcome(c, k), expected) << delta;
  }
  // An asymmetric matrix keeps the text of its first failing entry.
  std::vector<double> asymmetric = gram;
  asymmetric[k * k - 2] += 1.0;
  EXPECT_EQ(outcome(asymmetric, k), kSymmetric);
}

// A parameter of variance 1 beside the singular Gram matrix above, coupled
// to its first parameter by t (t / sqrt(41) in correlations): the
// factorisation refuses each matrix, for rounding, and the eigenvalues
// accept them all, although the reflection of a column of 1e-157 would
// divide by a subnormal sum of squares.
TEST(CheckParameterCovariance, ATinyCouplingBesideASingularBlockPasses) {
  for (const double t : {0.0, 1e-162, 1e-157, 1e-153, 1e-150}) {
    const std::vector<double> c{1, t,  0,   0,  t, 41,  73,  -33,
                                0, 73, 130, -60, 0, -33, -60, 90};
    EXPECT_EQ(outcome(c, 4), kPasses) << t;
  }
}

// A variance that is zero, negative or subnormal keeps the matrix's scale,
// so its couplings are not correlations; they must obey Cauchy-Schwarz,
// |a_ij| <= sqrt(max(a_ii, 0) max(a_jj, 0)) + 1e-12 on the scaled matrix,
// which for these is |a_ij| <= 1e-12. Each case is a parameter z of that
// variance coupled by b to a parameter x of variance vx, beside a third of
// variance 1: a_zx = b s_z s_x, with s_z = 1/sqrt(largest entry), the
// matrix's scale, and s_x = 1/sqrt(vx) (the matrix's scale too where vx is
// 0). The factorisation alone accepts a coupling up to about 1e-6 when z
// comes last (it enters the last pivot as -b^2), and the eigenvalue test
// (the smallest eigenvalue about -b^2) where the factorisation refuses it;
// the outcome must not depend on the order.
TEST(CheckParameterCovariance, CouplingsOfAZeroVarianceObeyCauchySchwarzInEveryOrder) {
  struct Case {
    double vz, vx, b;
    const std::string& expected;
  };
  const Case cases[] = {
      {0, 1, 0.9e-12, kPasses},        {0, 1, 1.1e-12, kSemidefinite},
      {0, 1, 1e-300, kPasses},         {0, 1, 1e-9, kSemidefinite},
      {0, 1, 1e-7, kSemidefinite},     {0, 1, 0.5, kSemidefinite},
      {-1e-20, 1, 0.9e-12, kPasses},   {-1e-20, 1, 1.1e-12, kSemidefinite},
      {1e-310, 1, 0.9e-12, kPasses},   {1e-310, 1, 1.1e-12, kSemidefinite},
      // x in its own units: a_zx = b * 1e10.
      {0, 1e-20, 0.9e-22, kPasses},    {0, 1e-20, 1.1e-22, kSemidefinite},
      // x the largest entry: a_zx = b * 1e-20.
      {0, 1e20, 0.9e8, kPasses},       {0, 1e20, 1.1e8, kSemidefinite},
      // x of zero variance too.
      {0, 0, 0.9e-12, kPasses},        {0, 0, 1.1e-12, kSemidefinite},
  };
  // z, x and the third parameter at the positions of each order.
  const std::array<std::array<std::size_t, 3>, 3> orders{{{0, 1, 2}, {2, 1, 0}, {1, 2, 0}}};
  for (const Case& c : cases) {
    for (const auto& [z, x, w] : orders) {
      std::vector<double> m(9, 0.0);
      m[z * 3 + z] = c.vz;
      m[x * 3 + x] = c.vx;
      m[w * 3 + w] = 1.0;
      m[z * 3 + x] = m[x * 3 + z] = c.b;
      EXPECT_EQ(outcome(m, 3), c.expected) << c.vz << " " << c.vx << " " << c.b << " z at " << z;
    }
  }
}

TEST(CheckParameterCovariance, OverflowingCorrelationsFailRatherThanPass) {
  // Variances of 1e-300 with a covariance of 1e10: the correlation, 1e310,
  // is beyond the double range.
  EXPECT_EQ(outcome({1e-300, 1e10, 1e10, 1e-300}, 2), kSemidefinite);
  // Subnormal variances, judged at the scale of the covariance 1e300: a
  // coupling of 1 to a pivot of 0.
  EXPECT_EQ(outcome({1e-310, 1e300, 1e300, 1e-310}, 2), kSemidefinite);
  EXPECT_EQ(outcome({1, 0}, 2), "invalid dimensions for linear uncertainty propagation");
}

}  // namespace
}  // namespace quandorix::fit
