#include "thermal/debye_function.hpp"

#include <gtest/gtest.h>

#include "thermal/ulp_distance.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>

namespace quandorix::thermal {
namespace {

using testing::ulp_distance;

struct Reference {
  double x;
  double d3;
};

// D3 at exact double arguments, computed with mpmath at 50 digits outside the
// project: for x <= 1 from the Bernoulli series
//   D3 = 1 - 3x/8 + 3*sum_k B_2k x^2k / ((2k + 3)(2k)!),
// above from the exact tail form
//   D3 = pi^4/(5x^3) - (3/x^3)*sum_k e^(-kx)(x^3/k + 3x^2/k^2 + 6x/k^3 + 6/k^4);
// both agree with mpmath.quad of the integral to 1e-44 where they overlap.
constexpr Reference kSeriesRegime[] = {
    {1e-300, 1.0},
    {1e-06, 0.999999625000050000000017},
    {0.0005, 0.9998125124999999627937166},
    {0.0009999999999999998, 0.9996250499999994048354051},  // just below 0.001
};
constexpr Reference kQuadratureRegime[] = {
    {0.001, 0.9996250499999994047541116},
    {0.0010000000000000002, 0.9996250499999994046728181},
    {0.01, 0.9962549999940476299926698},
    {0.1, 0.9629999404872111476458113},
    {0.5, 0.8249629689762337231532354},
    {1.0, 0.6744155640778146800996186},
    {2.0, 0.4411284737276241811318311},
    {3.5, 0.2269112918634890736934599},
    {5.0, 0.1175974117999339645001527},
    {10.0, 0.01929576569034548956256004},
    {20.0, 0.002435220067480547982698981},
    {50.0, 0.0001558545456544038989635456},
    {100.0, 0.00001948181820680048744728807},
    {149.9, 0.000005783950771114366803962881},
    {150.0, 0.000005772390579792737021418686},
};
constexpr Reference kLimitRegime[] = {
    {150.00000000000003, 0.000005772390579792733740194531},  // just above 150
    {200.0, 0.000002435227275850060930911008},
    {1000.0, 1.948181820680048744728807e-8},
    {100000.0, 1.948181820680048744728807e-14},
};

// The largest distance in ulps over a table, printed with its argument.
std::uint64_t worst_ulps(const char* regime, std::span<const Reference> table) {
  std::uint64_t worst = 0;
  double worst_x = 0.0;
  for (const Reference& r : table) {
    const EosResult<double> d3 = debye_function_d3(r.x);
    EXPECT_TRUE(d3.has_value()) << r.x;
    if (!d3) continue;
    const std::uint64_t ulps = ulp_distance(*d3, r.d3);
    if (ulps >= worst) {
      worst = ulps;
      worst_x = r.x;
    }
  }
  std::printf("D3 %s regime: worst %llu ulps at x = %.17g\n", regime,
              static_cast<unsigned long long>(worst), worst_x);
  return worst;
}

TEST(DebyeFunction, AgreesWithIndependentValuesInEachRegime) {
  // The truncated series and the limit are a few roundings each; the limit
  // carries the pi^4 literal, one ulp from pi^4.
  EXPECT_LE(worst_ulps("series", kSeriesRegime), 2u);
  EXPECT_LE(worst_ulps("limit", kLimitRegime), 4u);
  // The quadrature accepts a panel within (|S|*1e-10 + 1e-10)/32; its
  // Richardson-corrected panels land far closer, a few ulps at small x and
  // about 1e-13 relative (some 500 ulps) near x = 150, where most of the
  // integral sits in panels whose integrand is already tiny.
  EXPECT_LE(worst_ulps("quadrature", kQuadratureRegime), 1024u);
}

TEST(DebyeFunction, RegimesMeetAtTheirBoundaries) {
  const auto series = [](double x) {
    return 1.0 - 3.0 * x / 8.0 + x * x / 20.0 - (x * x) * (x * x) / 1680.0;
  };
  const double below = std::nextafter(0.001, 0.0);
  EXPECT_EQ(debye_function_d3(below).value(), series(below));
  EXPECT_NEAR(debye_function_d3(0.001).value(), series(0.001), 1e-15);

  const auto limit = [](double x) { return 97.40909103400242 / (5.0 * (x * x * x)); };
  const double above = std::nextafter(150.0, 200.0);
  EXPECT_EQ(debye_function_d3(above).value(), limit(above));
  EXPECT_LE(std::fabs(debye_function_d3(150.0).value() / limit(150.0) - 1.0), 1e-13);

  // D3 tends to 1 at small arguments.
  EXPECT_EQ(debye_function_d3(1e-300).value(), 1.0);
}

TEST(DebyeFunction, QuadratureConvergesAcrossItsWholeRegime) {
  // Every panel passes its tolerance test before depth 0, so no argument
  // between the two limits ends with ConvergenceFailed; D3 falls steadily.
  double previous = 1.0;
  for (int i = 0; i <= 4000; ++i) {
    const double x = 0.001 * std::pow(150000.0, i / 4000.0);
    const EosResult<double> d3 = debye_function_d3(x);
    ASSERT_TRUE(d3.has_value()) << x;
    EXPECT_LT(*d3, previous) << x;
    previous = *d3;
  }
}

TEST(DebyeFunction, RejectsArgumentsThatAreNotPositiveAndFinite) {
  const EosError expected = EosError::invalid_state("Debye-function argument",
                                                    "must be positive and finite");
  for (double x : {0.0, -0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity()}) {
    const EosResult<double> d3 = debye_function_d3(x);
    ASSERT_FALSE(d3.has_value()) << x;
    EXPECT_EQ(d3.error(), expected);
  }
  EXPECT_TRUE(debye_function_d3(std::numeric_limits<double>::denorm_min()).has_value());
}

}  // namespace
}  // namespace quandorix::thermal
