#include "thermal/debye_function.hpp"

#include "thermal/panel_quadrature.hpp"

namespace quandorix::thermal {

EosResult<double> debye_function_d3(double x) {
  if (!eos::is_positive_finite(x)) {
    return std::unexpected(
        EosError::invalid_state("Debye-function argument", eos::kMustBePositiveAndFinite));
  }
  const double x3 = x * x * x;
  if (x < kDebyeSeriesLimit) {
    const double x2 = x * x;
    return 1.0 - 3.0 * x / 8.0 + x2 / 20.0 - x2 * x2 / 1680.0;
  }
  if (x > kDebyeAsymptoticLimit) return kPiToTheFourth / (5.0 * x3);
  const EosResult<double> integral = integrate_32_panels(DebyeIntegrand{}, 0.0, x);
  if (!integral) return integral;
  return eos::finite_result(3.0 * *integral / x3);
}

}  // namespace quandorix::thermal
