#include "fit/mod/parameter_covariance.hpp"

#include <gtest/gtest.h>

#include "fit/mod/statistics_test_support.hpp"

#include <array>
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

// J^T J worked directly, and its inverse by the 3 x 3 adjugate formula: a
// reference that shares nothing with the Jacobi rotations.
std::vector<double> inverse_of_normal_matrix3(const std::vector<double>& j, std::size_t m) {
  std::array<double, 9> a{};
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t p = 0; p < 3; ++p) {
      for (std::size_t q = 0; q < 3; ++q) a[p * 3 + q] += j[r * 3 + p] * j[r * 3 + q];
    }
  }
  auto e = [&](int p, int q) { return a[p * 3 + q]; };
  const double c00 = e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1);
  const double c01 = e(1, 2) * e(2, 0) - e(1, 0) * e(2, 2);
  const double c02 = e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0);
  const double det = e(0, 0) * c00 + e(0, 1) * c01 + e(0, 2) * c02;
  const double c11 = e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0);
  const double c12 = e(0, 2) * e(1, 0) - e(0, 0) * e(1, 2);
  const double c22 = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
  return {c00 / det, c01 / det, c02 / det, c01 / det, c11 / det,
          c12 / det, c02 / det, c12 / det, c22 / det};
}

// Third-order Birch-Murnaghan pressure.
double bm3(double v0, double k0, double kp, double v) {
  const double x2 = std::cbrt(v0 / v) * std::cbrt(v0 / v);
  const double f = 0.5 * (x2 - 1.0);
  return 3.0 * k0 * f * std::pow(1.0 + 2.0 * f, 2.5) * (1.0 + 1.5 * (kp - 4.0) * f);
}

// A quartz-like P-V data set: V0 = 22.688 cm^3/mol, K0 = 37.12 GPa, K' = 5.99,
// twelve pressures up to about 9 GPa with sigma_P = 0.01 GPa.
struct QuartzData {
  std::array<double, 3> theta{22.688, 37.12, 5.99};
  std::vector<double> volumes;
  double sigma_p = 0.01;
  QuartzData() {
    for (int i = 0; i < 12; ++i) volumes.push_back(22.688 * (1.0 - 0.015 * i));
  }
  // d(P/sigma_P)/d(theta) by central differences, in GPa and cm^3/mol: the
  // first rows of the residual Jacobian (3 columns, or the latent dP/dV at
  // column 3 + i when `latent` holds sigma_V for latent volumes).
  double row_entry(std::size_t i, std::size_t column) const {
    std::array<double, 3> up = theta;
    std::array<double, 3> down = theta;
    const double h = 1e-6 * theta[column];
    up[column] += h;
    down[column] -= h;
    return (bm3(up[0], up[1], up[2], volumes[i]) - bm3(down[0], down[1], down[2], volumes[i])) /
           (2.0 * h) / sigma_p;
  }
  double volume_derivative(std::size_t i) const {
    const double v = volumes[i];
    const double h = 1e-6 * v;
    return (bm3(theta[0], theta[1], theta[2], v + h) - bm3(theta[0], theta[1], theta[2], v - h)) /
           (2.0 * h) / sigma_p;
  }
};

// Column scales from laboratory units (cm^3/mol, GPa, 1) to SI (m^3/mol, Pa,
// 1): a parameter in SI is theta_SI = s * theta_lab, so the Jacobian column
// is divided by s and the covariance is S C S.
constexpr std::array<double, 3> kToSi{1e-6, 1e9, 1.0};

TEST(DenseParameterCovariance, EqualsTheInverseOfTheNormalMatrix) {
  const QuartzData data;
  std::vector<double> j;
  for (std::size_t i = 0; i < data.volumes.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) j.push_back(data.row_entry(i, c));
  }
  const FitResult<std::vector<double>> covariance = dense_parameter_covariance(j, 12, 3);
  ASSERT_TRUE(covariance.has_value());
  expect_matrix_near(*covariance, inverse_of_normal_matrix3(j, 12), 1e-9);
}

// In SI units the information matrix's diagonal spans about 1e32, beyond
// 1/EPS: a cut-off relative to its largest eigenvalue would give K0 a
// standard error of 0 and K' one of order 1e-18. Equilibrated, the SI
// covariance is the laboratory-unit covariance converted.
TEST(DenseParameterCovariance, SiUnitsGiveTheConvertedCovariance) {
  const QuartzData data;
  std::vector<double> lab;
  std::vector<double> si;
  for (std::size_t i = 0; i < data.volumes.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      lab.push_back(data.row_entry(i, c));
      si.push_back(data.row_entry(i, c) / kToSi[c]);
    }
  }
  // The case is the one that needs the scaling: the diagonal of J^T J in SI
  // units spans more than 1/EPS.
  std::array<double, 3> diagonal{};
  for (std::size_t i = 0; i < 12; ++i) {
    for (std::size_t c = 0; c < 3; ++c) diagonal[c] += si[i * 3 + c] * si[i * 3 + c];
  }
  EXPECT_GT(diagonal[0] / diagonal[1], 1e20);
  const FitResult<std::vector<double>> lab_covariance = dense_parameter_covariance(lab, 12, 3);
  const FitResult<std::vector<double>> si_covariance = dense_parameter_covariance(si, 12, 3);
  ASSERT_TRUE(lab_covariance && si_covariance);
  std::vector<double> converted(9);
  for (std::size_t p = 0; p < 3; ++p) {
    for (std::size_t q = 0; q < 3; ++q) {
      converted[p * 3 + q] = kToSi[p] * (*lab_covariance)[p * 3 + q] * kToSi[q];
    }
  }
  for (std::size_t p = 0; p < 3; ++p) {
    for (std::size_t q = 0; q < 3; ++q) {
      const double expected = converted[p * 3 + q];
      EXPECT_NEAR((*si_covariance)[p * 3 + q], expected, 1e-9 * std::fabs(expected)) << p << q;
    }
  }
  // K0's standard error: a fraction of a GPa, in Pa.
  const double k0_error = std::sqrt((*si_covariance)[4]);
  EXPECT_GT(k0_error, 1e7);
  EXPECT_LT(k0_error, 1e10);
}

TEST(DenseParameterCovariance, EqualColumnsGiveAFiniteRankDeficientCovariance) {
  const std::vector<double> j{1, 1, 1, 2, 2, 0, 3, 3, 1, 0, 0, 2};
  const FitResult<std::vector<double>> covariance = dense_parameter_covariance(j, 4, 3);
  ASSERT_TRUE(covariance.has_value());
  // numpy.linalg.pinv of J^T J: 3/136, -1/34 and 7/34 exactly.
  const double a = 3.0 / 136;
  const double c = -1.0 / 34;
  expect_matrix_near(*covariance, {a, a, c, a, a, c, c, c, 7.0 / 34}, 1e-13);
}

TEST(DenseParameterCovariance, RefusesJacobiansThatDoNotFitTheirDimensions) {
  const std::string invalid = "invalid symmetric matrix for pseudoinverse";
  const std::vector<double> six{1, 2, 3, 4, 5, 6};
  struct Case {
    std::vector<double> jacobian;
    std::size_t m;
    std::size_t n;
  };
  const Case cases[] = {
      {six, 2, 2}, {six, 0, 3}, {{}, 3, 0}, {{1, kInf, 0, 1}, 2, 2}, {{1, kNaN, 0, 1}, 2, 2},
  };
  for (const Case& c : cases) {
    const FitResult<std::vector<double>> covariance =
        dense_parameter_covariance(c.jacobian, c.m, c.n);
    ASSERT_FALSE(covariance.has_value()) << c.m << " x " << c.n;
    EXPECT_EQ(invalid_input_message(covariance.error()), invalid);
  }
}

// A structured problem: G globals, P points, L latent coordinates per point,
// with a block-arrow Jacobian made of smooth, distinct entries. `filler` is
// written into every structural zero.
struct BlockArrow {
  std::size_t g;
  std::size_t p;
  std::size_t l;
  std::vector<double> dense;
  std::vector<double> global;  // m x G
  std::vector<double> latent;  // m x L

  BlockArrow(std::size_t globals, std::size_t points, std::size_t latents, double filler)
      : g(globals), p(points), l(latents) {
    const std::size_t m = (l + 1) * p;
    const std::size_t n = g + l * p;
    dense.assign(m * n, filler);
    for (std::size_t r = 0; r < m; ++r) {
      const std::size_t point = r % p;
      const std::size_t component = r / p;
      for (std::size_t t = 0; t < g; ++t) {
        const double value = std::cos(0.7 * r * (t + 1) + t) * (t + 1);
        dense[r * n + t] = value;
        global.push_back(value);
      }
      for (std::size_t a = 0; a < l; ++a) {
        // Component 0 couples to every latent coordinate, component a + 1 is
        // the coordinate's own residual.
        const double value = component == 0            ? 0.5 + 0.1 * std::sin(1.0 + r + a)
                             : component == a + 1 ? 1.0 + 0.05 * point
                                                  : 0.2 * std::cos(0.3 * r + a);
        dense[r * n + g + a * p + point] = value;
        latent.push_back(value);
      }
    }
  }
  std::size_t m() const { return (l + 1) * p; }
  std::size_t n() const { return g + l * p; }
  BlockArrowJacobianView view() const { return {global, latent, g, p, l}; }
};

// The profiled covariance of the globals is the global block of the full
// covariance over every parameter (the inverse of a partitioned matrix).
TEST(StructuredParameterCovariance, IsTheGlobalBlockOfTheFullCovariance) {
  for (const std::array<std::size_t, 3> counts :
       {std::array<std::size_t, 3>{2, 5, 1}, {3, 4, 2}, {1, 3, 2}}) {
    const BlockArrow problem(counts[0], counts[1], counts[2], 0.0);
    const FitResult<std::vector<double>> profiled =
        structured_parameter_covariance(problem.dense, problem.g, problem.p, problem.l);
    const FitResult<std::vector<double>> full =
        dense_parameter_covariance(problem.dense, problem.m(), problem.n());
    ASSERT_TRUE(profiled && full);
    std::vector<double> block;
    for (std::size_t t = 0; t < problem.g; ++t) {
      for (std::size_t u = 0; u < problem.g; ++u) block.push_back((*full)[t * problem.n() + u]);
    }
    expect_matrix_near(*profiled, block, 1e-10);
  }
}

TEST(StructuredParameterCovariance, DenseCompressedAndInformationFormsAgreeBitForBit) {
  const BlockArrow problem(3, 6, 2, 0.0);
  // Structural zeros are never read: NaN there changes nothing.
  const BlockArrow poisoned(3, 6, 2, kNaN);
  const FitResult<std::vector<double>> from_dense =
      structured_parameter_covariance(problem.dense, 3, 6, 2);
  const FitResult<std::vector<double>> from_poisoned =
      structured_parameter_covariance(poisoned.dense, 3, 6, 2);
  const FitResult<std::vector<double>> from_blocks = structured_parameter_covariance(problem.view());
  const FitResult<StructuredInformation> information = structured_information(problem.view());
  ASSERT_TRUE(from_dense && from_poisoned && from_blocks && information);
  const FitResult<std::vector<double>> from_information =
      profiled_parameter_covariance(information->view());
  ASSERT_TRUE(from_information);
  EXPECT_EQ(*from_poisoned, *from_dense);
  EXPECT_EQ(*from_blocks, *from_dense);
  EXPECT_EQ(*from_information, *from_dense);
}

TEST(StructuredParameterCovariance, AZeroLatentBlockContributesNothing) {
  // Point 1's latent column is zero: H = 0 pseudo-inverts to 0 and the
  // coupling is zero too, so the point leaves F unchanged.
  BlockArrow problem(2, 3, 1, 0.0);
  for (std::size_t r = 1; r < problem.m(); r += problem.p) {
    problem.dense[r * problem.n() + problem.g + 1] = 0.0;
  }
  const FitResult<std::vector<double>> profiled =
      structured_parameter_covariance(problem.dense, 2, 3, 1);
  const FitResult<std::vector<double>> full =
      dense_parameter_covariance(problem.dense, problem.m(), problem.n());
  ASSERT_TRUE(profiled && full);
  expect_matrix_near(*profiled, {(*full)[0], (*full)[1], (*full)[5], (*full)[6]}, 1e-10);
}

TEST(StructuredParameterCovariance, RefusesMismatchedDimensionsAndNonFiniteEntries) {
  const std::string invalid = "invalid symmetric matrix for pseudoinverse";
  const BlockArrow problem(2, 3, 1, 0.0);
  std::vector<double> infinite = problem.dense;
  infinite[problem.g] = kInf;  // the latent entry of row 0
  const std::vector<double> short_jacobian(problem.dense.begin(), problem.dense.end() - 1);
  for (const FitResult<std::vector<double>>& result :
       {structured_parameter_covariance(short_jacobian, 2, 3, 1),
        structured_parameter_covariance(problem.dense, 2, 3, 0),
        structured_parameter_covariance(problem.dense, 0, 3, 1),
        structured_parameter_covariance(problem.dense, 3, 3, 1),
        structured_parameter_covariance(infinite, 2, 3, 1),
        structured_parameter_covariance(BlockArrowJacobianView{problem.global, problem.latent, 2, 3, 2}),
        profiled_parameter_covariance(StructuredInformationView{{}, {}, {}, 2, 3, 1})}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(invalid_input_message(result.error()), invalid);
  }
}

// A global whose column is a multiple of the latent columns is determined by
// them entirely: its profiled information is rounding error of the size of
// its unprofiled information. Whatever the units, it gets zero variance and
// leaves the other global's variance as if it were absent.
TEST(StructuredParameterCovariance, AGlobalConfoundedWithTheLatentsGetsZeroVarianceInAnyUnits) {
  const std::size_t p = 5;
  for (double scale : {1.0, 1e8, 1e-8}) {
    std::vector<double> global;
    std::vector<double> alone;
    std::vector<double> latent;
    for (std::size_t r = 0; r < 2 * p; ++r) {
      const double l = (r < p ? 0.5 + 0.1 * std::sin(1.0 * r) : 1.0 + 0.05 * r) * scale;
      latent.push_back(l);
      global.push_back(std::cos(0.7 * r));
      global.push_back(0.3 * l);
      alone.push_back(std::cos(0.7 * r));
    }
    const FitResult<std::vector<double>> both =
        structured_parameter_covariance(BlockArrowJacobianView{global, latent, 2, p, 1});
    const FitResult<std::vector<double>> single =
        structured_parameter_covariance(BlockArrowJacobianView{alone, latent, 1, p, 1});
    ASSERT_TRUE(both && single) << scale;
    EXPECT_NEAR((*both)[0], (*single)[0], 1e-10 * (*single)[0]) << scale;
    EXPECT_EQ((*both)[3], 0.0) << scale;
  }
}

// A global whose column is a multiple of the latent one at every row is
// determined by the latent coordinates alone: its profiled information is
// zero in exact arithmetic, and rounding of either sign, of the size EPS of
// the information before profiling, in floating point. A negative rounding
// is never a refusal: it contributes nothing, and the variance is 0. A
// positive one above the cut-off is kept, as a direction that the data
// barely determine would be: its variance is of order 1/(EPS F).
TEST(StructuredParameterCovariance, AGlobalThatOnlyTheLatentsDetermineIsNeverRefused) {
  const std::size_t p = 7;
  int zero = 0;
  for (int multiple = 1; multiple <= 40; ++multiple) {
    std::vector<double> global;
    std::vector<double> latent;
    double information = 0.0;
    for (std::size_t r = 0; r < 2 * p; ++r) {
      const double l = 0.1 * static_cast<double>((r * 5 + multiple) % 13) + 0.37;
      latent.push_back(l);
      global.push_back(l * (0.01 * multiple + 0.003));
      information += global.back() * global.back();
    }
    const FitResult<std::vector<double>> covariance =
        structured_parameter_covariance(BlockArrowJacobianView{global, latent, 1, p, 1});
    ASSERT_TRUE(covariance.has_value()) << multiple;
    const double variance = (*covariance)[0];
    EXPECT_TRUE(variance == 0.0 || variance * information > 1e12) << multiple << " " << variance;
    zero += variance == 0.0;
  }
  // Both signs of rounding occur among these multiples.
  EXPECT_GT(zero, 0);
  EXPECT_LT(zero, 40);
}

// The quartz data with latent volumes (sigma_V = 0.005 cm^3/mol): the same
// problem in laboratory and in SI units gives the same covariance, converted.
TEST(StructuredParameterCovariance, SiUnitsGiveTheConvertedCovariance) {
  const QuartzData data;
  const std::size_t p = data.volumes.size();
  const double sigma_v = 0.005;
  auto jacobian = [&](bool si) {
    BlockArrow problem(3, p, 1, 0.0);
    std::vector<double> latent;
    std::vector<double> global;
    for (std::size_t r = 0; r < 2 * p; ++r) {
      const std::size_t i = r % p;
      for (std::size_t c = 0; c < 3; ++c) {
        const double value = r < p ? data.row_entry(i, c) : 0.0;
        global.push_back(si ? value / kToSi[c] : value);
      }
      const double value = r < p ? data.volume_derivative(i) : 1.0 / sigma_v;
      latent.push_back(si ? value / kToSi[0] : value);
    }
    problem.global = std::move(global);
    problem.latent = std::move(latent);
    return problem;
  };
  const BlockArrow lab = jacobian(false);
  const BlockArrow si = jacobian(true);
  const FitResult<std::vector<double>> lab_covariance = structured_parameter_covariance(lab.view());
  const FitResult<std::vector<double>> si_covariance = structured_parameter_covariance(si.view());
  ASSERT_TRUE(lab_covariance && si_covariance);
  for (std::size_t a = 0; a < 3; ++a) {
    for (std::size_t b = 0; b < 3; ++b) {
      const double expected = kToSi[a] * (*lab_covariance)[a * 3 + b] * kToSi[b];
      EXPECT_NEAR((*si_covariance)[a * 3 + b], expected, 1e-9 * std::fabs(expected)) << a << b;
    }
  }
  EXPECT_GT((*si_covariance)[4], 0.0);
}

}  // namespace
}  // namespace quandorix::fit
