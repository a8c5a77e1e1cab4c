#include "fit/mod/symmetric_pseudoinverse.hpp"

#include <gtest/gtest.h>

#include "fit/mod/statistics_test_support.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quandorix::fit {
namespace {

using testing::expect_matrix_near;
using testing::invalid_input_message;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SymmetricPseudoinverse, SmallMatricesWithKnownInverses) {
  struct Case {
    const char* name;
    std::vector<double> matrix;
    std::vector<double> expected;
  };
  const Case cases[] = {
      // No rotation; a zero diagonal keeps the scale 1 and an eigenvalue 0.
      {"diagonal", {4, 0, 0, 0, 0, 0, 0, 0, 0.5}, {0.25, 0, 0, 0, 0, 0, 0, 0, 2}},
      {"two by two", {2, 1, 1, 2}, {2.0 / 3, -1.0 / 3, -1.0 / 3, 2.0 / 3}},
      // Read as its symmetric part ((1, 1), (1, 1)).
      {"asymmetric", {1, 2, 0, 1}, {0.25, 0.25, 0.25, 0.25}},
      {"zero", {0, 0, 0, 0}, {0, 0, 0, 0}},
      // A slightly negative eigenvalue within the cut-off is dropped.
      {"slightly negative", {1, 0, 0, -1e-17}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.name == std::string("diagonal") ? 3 : 2;
    const FitResult<std::vector<double>> b = symmetric_pseudoinverse(c.matrix, n, n);
    ASSERT_TRUE(b.has_value()) << c.name;
    expect_matrix_near(*b, c.expected, 4 * 0x1p-52);
  }
}

TEST(SymmetricPseudoinverse, RankDeficientMatrixDropsItsNullDirection) {
  // J^T J of J = ((1,1,1), (2,2,0), (3,3,1), (0,0,2)): two equal columns.
  // Reference: numpy.linalg.pinv(..., hermitian=True), equal to the exact
  // rationals 3/136, -1/34 and 7/34.
  const std::vector<double> m{14, 14, 4, 14, 14, 4, 4, 4, 6};
  const FitResult<std::vector<double>> b = symmetric_pseudoinverse(m, 3, 4);
  ASSERT_TRUE(b.has_value());
  const double a = 3.0 / 136;
  const double c = -1.0 / 34;
  const double d = 7.0 / 34;
  expect_matrix_near(*b, {a, a, c, a, a, c, c, c, d}, 1e-13);
}

TEST(SymmetricPseudoinverse, RefusesInvalidInputsAndIndefiniteMatrices) {
  const std::string invalid = "invalid symmetric matrix for pseudoinverse";
  const std::string indefinite = "information matrix must be positive semidefinite";
  struct Case {
    std::vector<double> matrix;
    std::size_t n;
    std::string message;
  };
  const Case cases[] = {
      {{}, 0, invalid},
      {{1, 0, 0}, 2, invalid},
      {{1, kNaN, kNaN, 1}, 2, invalid},
      {{1, 0, 0, kInf}, 2, invalid},
      {{-1}, 1, indefinite},
      {{1, 2, 2, 1}, 2, indefinite},
      // A negative variance far below the other's scale is still negative:
      // its scale is 1, not its magnitude.
      {{1e20, 0, 0, -1}, 2, indefinite},
      // Scaled, the coupling overflows (2^498 * 1e200); unscaled, the
      // eigenvalues are +-1e200.
      {{0, 1e200, 1e200, 1e-300}, 2, indefinite},
  };
  for (const Case& c : cases) {
    const FitResult<std::vector<double>> b = symmetric_pseudoinverse(c.matrix, c.n, 4);
    ASSERT_FALSE(b.has_value()) << c.matrix.size();
    EXPECT_EQ(invalid_input_message(b.error()), c.message);
  }
}

// A Schur complement, scaled by the diagonal of the information it came
// from (1 here), carries rounding errors of that information's size, EPS,
// however small the complement: a negative eigenvalue down to
// -factor * EPS * max(max|lambda|, 1) is such rounding and contributes
// nothing, while the cut-off of positive eigenvalues stays relative to
// max|lambda|. Without the scale diagonal both are relative to max|lambda|.
TEST(SymmetricPseudoinverse, AScaledComplementDropsNegativeRoundingOfItsInformation) {
  const std::string indefinite = "information matrix must be positive semidefinite";
  const std::vector<double> unit{1, 1};
  std::vector<double> out(4);
  PseudoinverseWorkspace work;
  // Factor 4: negative eigenvalues down to -4 EPS = -8.9e-16 are rounding.
  ASSERT_TRUE(symmetric_pseudoinverse_into(std::vector<double>{-1e-17, 0, 0, 1e-16}, 2, 4, work,
                                           out, unit));
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 1e16}));
  ASSERT_TRUE(symmetric_pseudoinverse_into(std::vector<double>{-8e-16, 0, 0, -2e-17}, 2, 4, work,
                                           out, unit));
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 0}));
  for (const std::vector<double>& refused :
       {std::vector<double>{-1e-15, 0, 0, 1e-16}, std::vector<double>{-2, 0, 0, 1}}) {
    const FitResult<void> done = symmetric_pseudoinverse_into(refused, 2, 4, work, out, unit);
    ASSERT_FALSE(done.has_value()) << refused[0];
    EXPECT_EQ(invalid_input_message(done.error()), indefinite);
  }
  // Unprofiled, a matrix of nothing but a rounding-sized negative
  // eigenvalue is judged at its own scale.
  const std::vector<double> negative{-1e-17, 0, 0, 0};
  ASSERT_TRUE(symmetric_pseudoinverse_into(negative, 2, 4, work, out, unit));
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 0}));
  const FitResult<std::vector<double>> unscaled = symmetric_pseudoinverse(negative, 2, 4);
  ASSERT_FALSE(unscaled.has_value());
  EXPECT_EQ(invalid_input_message(unscaled.error()), indefinite);
}

// The latent block of one observation of a thermal fit in SI units: a
// pressure residual in Pa (sigma 0.1 GPa) that depends on the latent volume
// (m^3/mol) and temperature (K), and the two coordinate residuals with
// sigma_V = 1e-8 m^3/mol and sigma_T^2 = 5.25 K^2. Its eigenvalues are 1e16
// and about 0.19: relative to the larger, the smaller is below the cut-off,
// so an unscaled pseudoinverse gives var(T) of order 1e-39.
TEST(SymmetricPseudoinverse, EquilibrationKeepsTheSmallScaleDirectionOfALatentBlock) {
  const double dp_dv = -(3.7e10 / 2.27e-5) / 1e8;
  const double dp_dt = 3.0e6 / 1e8;
  const double inv_sigma_v = 1e8;
  const double inv_sigma_t = 1.0 / std::sqrt(5.25);
  const double h00 = dp_dv * dp_dv + inv_sigma_v * inv_sigma_v;
  const double h01 = dp_dt * dp_dv;
  const double h11 = dp_dt * dp_dt + inv_sigma_t * inv_sigma_t;
  const FitResult<std::vector<double>> b =
      symmetric_pseudoinverse(std::vector<double>{h00, h01, h01, h11}, 2, 3);
  ASSERT_TRUE(b.has_value());
  // The inverse by the 2 x 2 adjugate formula.
  const double det = h00 * h11 - h01 * h01;
  expect_matrix_near(*b, {h11 / det, -h01 / det, -h01 / det, h00 / det}, 1e-12);
  // The latent temperature keeps a variance close to sigma_T^2.
  EXPECT_NEAR((*b)[3], 5.25, 0.05);
}

// A latent block of one coordinate is a 1 x 1 matrix h, cut off at factor 2:
// its pseudoinverse is the correctly rounded 1/h, with no rounding from the
// scaling, and 0 for h = 0. The subnormal 1e-308 keeps the scale 1.
TEST(SymmetricPseudoinverse, OneByOneMatrixGivesTheCorrectlyRoundedReciprocal) {
  for (double h : {3.0, 12.0, 0.1, 7.0, 1.0 / 3.0, 5.25e-17, 1e-300, 6e300, 1e-308}) {
    const FitResult<std::vector<double>> b = symmetric_pseudoinverse(std::vector<double>{h}, 1, 2);
    ASSERT_TRUE(b.has_value()) << h;
    EXPECT_EQ((*b)[0], 1.0 / h) << h;
  }
  const FitResult<std::vector<double>> zero = symmetric_pseudoinverse(std::vector<double>{0.0}, 1, 2);
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ((*zero)[0], 0.0);
}

TEST(SymmetricPseudoinverse, WellScaledMatrixAgreesWithTheExactInverse) {
  // A symmetric positive definite matrix with unit-order entries, whose
  // inverse is its adjugate over the determinant 13, worked by hand.
  const std::vector<double> m{3, -1, 1, -1, 3, 0, 1, 0, 2};
  const std::vector<double> inverse{6.0 / 13, 2.0 / 13, -3.0 / 13, 2.0 / 13, 5.0 / 13,
                                    -1.0 / 13, -3.0 / 13, -1.0 / 13, 8.0 / 13};
  const FitResult<std::vector<double>> b = symmetric_pseudoinverse(m, 3, 3);
  ASSERT_TRUE(b.has_value());
  expect_matrix_near(*b, inverse, 1e-14);
}

TEST(SymmetricPseudoinverse, WorkspaceIsReusedAcrossOrders) {
  PseudoinverseWorkspace work;
  std::vector<double> out(9);
  ASSERT_TRUE(symmetric_pseudoinverse_into(std::vector<double>{3, -1, 1, -1, 3, 0, 1, 0, 2}, 3, 3,
                                           work, out));
  std::vector<double> small(1);
  ASSERT_TRUE(symmetric_pseudoinverse_into(std::vector<double>{8}, 1, 2, work, small));
  EXPECT_EQ(small[0], 0.125);
  // An output of the wrong size is refused, not overrun.
  EXPECT_FALSE(symmetric_pseudoinverse_into(std::vector<double>{8}, 1, 2, work, out));
}

}  // namespace
}  // namespace quandorix::fit
