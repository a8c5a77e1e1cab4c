// Three ways to dK/dP. The two numerical ones differ on purpose in what their
// callers see: the general one treats its step as a state variable and equal
// pressures as a state outside the invertible range; the Holzapfel one
// treats its step as a parameter and lets equal pressures end in a
// non-finite quotient. The general one evaluates both pressures before any
// bulk modulus, the Holzapfel one both bulk moduli first.
#include <cmath>
#include <expected>

#include "eos/holzapfel.hpp"
#include "eos/rt_eos.hpp"
#include "eos/rt_eos_evaluation.hpp"

namespace quandorix::eos {
namespace {

constexpr EosError kVolumeNotPositive =
    EosError::invalid_state("volume", kMustBePositiveAndFinite);

}  // namespace

EosResult<double> RtEos::bulk_modulus_derivative(double volume, double relative_step) const {
  if (!is_positive_finite(volume)) return std::unexpected(kVolumeNotPositive);
  if (!is_positive_finite(relative_step)) {
    return std::unexpected(EosError::invalid_state("relative_step", kMustBePositiveAndFinite));
  }
  if (relative_step >= 1.0) {
    return std::unexpected(EosError::invalid_state("relative_step", kMustBeSmallerThanOne));
  }
  const double h = relative_step * volume;

  const auto p_plus = pressure(volume + h);
  if (!p_plus) return std::unexpected(p_plus.error());
  const auto p_minus = pressure(volume - h);
  if (!p_minus) return std::unexpected(p_minus.error());
  const double dp = *p_plus - *p_minus;
  if (dp == 0.0) return std::unexpected(EosError::outside_invertible_range());

  const auto k_plus = bulk_modulus(volume + h);
  if (!k_plus) return std::unexpected(k_plus.error());
  const auto k_minus = bulk_modulus(volume - h);
  if (!k_minus) return std::unexpected(k_minus.error());
  return finite_result((*k_plus - *k_minus) / dp);
}

EosResult<double> holzapfel_bulk_modulus_derivative(const RtEosSlots& slots, double volume,
                                                    double eps) {
  if (!is_positive_finite(volume)) return std::unexpected(kVolumeNotPositive);
  if (!is_positive_finite(eps)) {
    return std::unexpected(EosError::invalid_parameter("eps", kMustBePositiveAndFinite));
  }
  if (eps >= 1.0) {
    return std::unexpected(EosError::invalid_parameter("eps", kMustBeSmallerThanOne));
  }

  const double v_plus = (eps + 1.0) * volume;
  if (!is_positive_finite(v_plus)) return std::unexpected(kVolumeNotPositive);
  const auto k_plus = finite_result(formulas::holzapfel_bulk_modulus(slots, v_plus));
  if (!k_plus) return k_plus;

  const double v_minus = volume * (1.0 - eps);
  if (!is_positive_finite(v_minus)) return std::unexpected(kVolumeNotPositive);
  const auto k_minus = finite_result(formulas::holzapfel_bulk_modulus(slots, v_minus));
  if (!k_minus) return k_minus;

  const auto pressure_at = [&slots](double v) { return formulas::holzapfel_pressure(slots, v); };
  const auto p_plus = evaluate_checked(v_plus, pressure_at);
  if (!p_plus) return p_plus;
  const auto p_minus = evaluate_checked(v_minus, pressure_at);
  if (!p_minus) return p_minus;
  return finite_result((*k_plus - *k_minus) / (*p_plus - *p_minus));
}

EosResult<double> holzapfel_analytical_bulk_modulus_derivative(double v0, double volume,
                                                               double kt, double k0, double c0,
                                                               double c2) {
  if (!is_positive_finite(v0)) {
    return std::unexpected(EosError::invalid_parameter("V0", kMustBePositiveAndFinite));
  }
  if (!is_positive_finite(volume)) return std::unexpected(kVolumeNotPositive);
  if (!is_finite(kt)) return std::unexpected(EosError::invalid_parameter("KT", kMustBeFinite));
  if (!is_positive_finite(k0)) {
    return std::unexpected(EosError::invalid_parameter("K0", kMustBePositiveAndFinite));
  }
  if (!is_finite(c0)) return std::unexpected(EosError::invalid_parameter("c0", kMustBeFinite));
  if (!is_finite(c2)) return std::unexpected(EosError::invalid_parameter("c2", kMustBeFinite));

  // The AP2 modulus written as K(x) = -K0*E*A/x^3 in x = cbrt(V/V0), with
  // g = 1 + c2*x*(1 - x), r = dg/dx, t = 1/x - 1 and v = 4/x - 5/x^2.
  const double x = std::cbrt(volume / v0);
  const double x2 = x * x;
  const double x3 = x * x2;
  const double x4 = x2 * x2;
  const double e = std::exp((1.0 - x) * c0);
  const double g = c2 * x + 1.0 - x * (c2 * x);
  const double r = c2 - (2.0 * c2) * x;
  const double t = 1.0 / x - 1.0;
  const double v = 4.0 / x - 5.0 / x2;
  const double a = v * g - t * g * c0 + t * r;

  const double b = k0 * e;
  const double a_prime = (c0 / x2) * g + (v * r + (10.0 / x3 - 4.0 / x2) * g) - t * r * c0 -
                         r / x2 - (2.0 * c2) * t;
  const double dk_dx = c0 * b * a / x3 + (3.0 / x4) * k0 * e * a - b * a_prime / x3;

  // dP/dx = -3*K/x; the caller's K is used as given, not recomputed.
  return finite_result(dk_dx / (-kt / x) / 3.0);
}

}  // namespace quandorix::eos
