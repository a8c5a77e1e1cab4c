#include "fit/mod/scaled_linear_system.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quandorix::fit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool singular(const std::vector<double>& m, const std::vector<double>& b) {
  const auto x = solve_scaled_linear_system(m, b, b.size());
  return !x && std::holds_alternative<FitFailure::SingularSystem>(x.error().value);
}

TEST(ScaledLinearSystem, RegularSystems) {
  EXPECT_EQ(*solve_scaled_linear_system(std::vector<double>{4.0}, std::vector<double>{2.0}, 1),
            std::vector<double>{0.5});
  EXPECT_EQ(*solve_scaled_linear_system(std::vector<double>{-4.0}, std::vector<double>{2.0}, 1),
            std::vector<double>{-0.5});
  // A diagonal of 1e-300: the scaled pivots are 1.
  const auto tiny = solve_scaled_linear_system(std::vector<double>{1e-300, 0.0, 0.0, 1e-300},
                                               std::vector<double>{1e-300, 2e-300}, 2);
  ASSERT_TRUE(tiny);
  EXPECT_DOUBLE_EQ((*tiny)[0], 1.0);
  EXPECT_DOUBLE_EQ((*tiny)[1], 2.0);
  // Needs a row exchange: ((0, 2), (3, 1)) x = (4, 5) gives x = (1, 2).
  const auto swapped = solve_scaled_linear_system(std::vector<double>{0.0, 2.0, 3.0, 1.0},
                                                  std::vector<double>{4.0, 5.0}, 2);
  ASSERT_TRUE(swapped);
  EXPECT_DOUBLE_EQ((*swapped)[0], 1.0);
  EXPECT_DOUBLE_EQ((*swapped)[1], 2.0);
}

TEST(ScaledLinearSystem, SingularSystems) {
  EXPECT_TRUE(singular({0.0, 0.0, 0.0, 0.0}, {1.0, 1.0}));
  EXPECT_TRUE(singular({1.0, 2.0, 2.0, 4.0}, {1.0, 2.0}));
}

// A NaN pivot compares false with everything, so a test "pivot <= tolerance"
// lets it through and the solve returns NaN; non-finite pivots and results
// must be SingularSystem.
TEST(ScaledLinearSystem, NonFiniteEntriesAreSingular) {
  EXPECT_TRUE(singular({kNaN}, {1.0}));
  EXPECT_TRUE(singular({1.0, kNaN, kNaN, 1.0}, {1.0, 1.0}));
  EXPECT_TRUE(singular({kInf, 1.0, 1.0, 1.0}, {1.0, 1.0}));
  // Finite matrix, finite pivots, a solution that overflows.
  EXPECT_TRUE(singular({1e-300}, {1e300}));
  EXPECT_TRUE(singular({1.0}, {kNaN}));
}

}  // namespace
}  // namespace quandorix::fit
