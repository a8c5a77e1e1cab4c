#include "fit/mod/loss.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quandorix::fit {
namespace {

constexpr LossFunction kAllLosses[] = {LossFunction::Linear, LossFunction::SoftL1,
                                       LossFunction::Huber, LossFunction::Cauchy,
                                       LossFunction::Arctan};

TEST(LossParse, ExactNamesOnly) {
  EXPECT_EQ(parse_loss_function("linear"), LossFunction::Linear);
  EXPECT_EQ(parse_loss_function("soft_l1"), LossFunction::SoftL1);
  EXPECT_EQ(parse_loss_function("huber"), LossFunction::Huber);
  EXPECT_EQ(parse_loss_function("cauchy"), LossFunction::Cauchy);
  EXPECT_EQ(parse_loss_function("arctan"), LossFunction::Arctan);
  for (const char* name : {"Linear", "soft-l1", " huber", "cauchy ", ""}) {
    const auto parsed = parse_loss_function(name);
    ASSERT_FALSE(parsed) << name;
    EXPECT_EQ(std::get<FitFailure::InvalidInput>(parsed.error().value).message,
              std::string("unsupported loss function: ") + name);
  }
}

// rho(z) through the cost of one residual f = C sqrt(z) at C = 1: cost = rho/2.
double rho_of(double z, LossFunction loss) {
  const std::vector<double> f{std::sqrt(z)};
  return 2.0 * robust_cost(f, loss, 1.0);
}

// rho' is the weight (above its floor) and rho'' shows in the row scale
// sqrt(rho' + 2 z rho''); both are checked against central differences of rho.
TEST(LossDerivatives, WeightsAndScalesMatchDifferencesOfRho) {
  for (LossFunction loss : kAllLosses) {
    for (double z : {0.04, 0.3, 0.8, 1.7, 6.0}) {
      const double h = 1e-5;
      const double d1 = (rho_of(z + h, loss) - rho_of(z - h, loss)) / (2 * h);
      const double h2 = 1e-3;
      const double d2 =
          (rho_of(z + h2, loss) - 2 * rho_of(z, loss) + rho_of(z - h2, loss)) / (h2 * h2);
      EXPECT_NEAR(loss_weight(z, loss), std::max(d1, kLossFloor), 1e-8) << int(loss) << " " << z;
      BlockArrowJacobian j = BlockArrowJacobian::zeros(1, 1, std::nullopt);
      j.global[0] = 1.0;
      const std::vector<double> f{std::sqrt(z)};
      scale_jacobian_for_loss(j, f, loss, 1.0);
      const double v = d1 + 2 * z * d2;
      if (loss == LossFunction::Linear) {
        EXPECT_EQ(j.global[0], 1.0);
      } else if (v > 1e-4) {
        EXPECT_NEAR(j.global[0], std::sqrt(v), 1e-5) << int(loss) << " " << z;
      }
    }
  }
}

TEST(LossValues, WorkedCases) {
  const std::vector<double> f34{3.0, 4.0};
  EXPECT_EQ(robust_cost(f34, LossFunction::Linear, 1.0), 12.5);
  EXPECT_EQ(robust_cost(f34, LossFunction::Linear, 2.0), 12.5);
  // huber, C = 1, f = 2: z = 4, rho = 3, cost 1.5, weight 0.5, and
  // rho' + 2 z rho'' = 1/2 - 1/2 = 0 exactly, floored at 2^-52.
  const std::vector<double> f2{2.0};
  EXPECT_EQ(robust_cost(f2, LossFunction::Huber, 1.0), 1.5);
  EXPECT_EQ(loss_weight(4.0, LossFunction::Huber), 0.5);
  BlockArrowJacobian j = BlockArrowJacobian::zeros(1, 2, std::nullopt);
  j.global = {1.0, -2.0};
  scale_jacobian_for_loss(j, f2, LossFunction::Huber, 1.0);
  EXPECT_EQ(j.global[0], 1.4901161193847656e-08);
  EXPECT_EQ(j.global[1], -2.0 * 1.4901161193847656e-08);
  // cauchy weights of residuals 0 and C.
  std::vector<double> w(2);
  loss_weights(std::vector<double>{0.0, 3.0}, LossFunction::Cauchy, 3.0, w);
  EXPECT_EQ(w[0], 1.0);
  EXPECT_EQ(w[1], 0.5);
}

TEST(LossValues, OverflowingResidual) {
  const std::vector<double> f{1e200};
  EXPECT_EQ(robust_cost(f, LossFunction::Linear, 1.0), std::numeric_limits<double>::infinity());
  std::vector<double> w(1);
  for (LossFunction loss : {LossFunction::SoftL1, LossFunction::Huber, LossFunction::Cauchy,
                            LossFunction::Arctan}) {
    loss_weights(f, loss, 1.0, w);
    EXPECT_EQ(w[0], kLossFloor) << int(loss);
  }
}

// The linear cost is 0.5 * sum f^2 whatever C is: computed through z = f^2/C^2
// it would be 0 * inf or inf * 0 for C = 1e-200 and 1e200.
TEST(LossValues, LinearCostIsIndependentOfExtremeFScale) {
  const std::vector<double> f{3.0, 4.0};
  for (double c : {1e-200, 1e200, 5e-324, 1.7e308}) {
    EXPECT_EQ(robust_cost(f, LossFunction::Linear, c), 12.5) << c;
  }
}

// soft_l1 below z = 1 is 2z/(sqrt(1 + z) + 1), which does not cancel: the
// cost of one residual f at C = 1 is rho(f^2)/2 within an ulp of
// 2*(sqrt(1 + z) - 1) evaluated exactly (Python's decimal module at 60
// digits, for the double z = f*f). The written-out difference is 0 at
// f = 2^-30 and 1024 ulps off at 2^-10. From z = 1 on the difference itself
// is formed, bit for bit.
TEST(LossValues, SoftL1WithoutCancellation) {
  struct Case {
    double f;
    double rho;
  };
  const Case cases[] = {
      {0x1p-30, 8.673617379884035e-19},  {0x1p-10, 9.53674089032683e-07},
      {0.1, 0.009975124224178056},       {0.5, 0.2360679774997897},
      {0.75, 0.5},                       {0.999, 0.8270132649140506},
      {0.9999999, 0.8284269833248374},
  };
  for (const Case& c : cases) {
    const double cost = robust_cost(std::vector<double>{c.f}, LossFunction::SoftL1, 1.0);
    EXPECT_LE(std::fabs(2.0 * cost - c.rho), std::nextafter(c.rho, 1.0) - c.rho) << c.f;
  }
  for (double f : {1.0, 1.5, 3.0, 1e10}) {
    const double z = f * f;
    EXPECT_EQ(robust_cost(std::vector<double>{f}, LossFunction::SoftL1, 1.0),
              0.5 * (2.0 * (std::sqrt(1.0 + z) - 1.0)))
        << f;
  }
}

TEST(LossScaling, StructuredRowsScaleBothBlocks) {
  const StructuredLayout layout{1, 2, 1};
  BlockArrowJacobian j = BlockArrowJacobian::zeros(4, 3, layout);
  j.global = {1.0, 1.0, 1.0, 1.0};
  j.latent = {2.0, 2.0, 2.0, 2.0};
  const std::vector<double> f{0.0, 1.0, 2.0, 3.0};
  scale_jacobian_for_loss(j, f, LossFunction::SoftL1, 1.0);
  for (std::size_t i = 0; i < 4; ++i) {
    const double s = std::pow(1.0 + f[i] * f[i], -0.75);  // sqrt((1 + z)^-1.5)
    EXPECT_NEAR(j.global[i], s, 1e-15);
    EXPECT_NEAR(j.latent[i], 2.0 * s, 1e-15);
  }
}

}  // namespace
}  // namespace quandorix::fit
