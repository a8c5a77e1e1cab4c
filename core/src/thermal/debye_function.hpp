// The Debye function D3(x) = (3/x^3) * integral from 0 to x of t^3/(e^t - 1) dt,
// which carries the temperature dependence of every Debye-type energy.
#pragma once

#include <cmath>

#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

// Below this argument the series 1 - 3x/8 + x^2/20 - x^4/1680 is used; its
// first omitted term, x^6/90720, is below 1.2e-23 there.
inline constexpr double kDebyeSeriesLimit = 0.001;
// Above this argument D3 = pi^4/(5x^3); the omitted tail is of order e^-150.
inline constexpr double kDebyeAsymptoticLimit = 150.0;
inline constexpr double kPiToTheFourth = 97.40909103400242;

// t^3/expm1(t), and exactly 0 for |t| < 2^-52 (t = 0 included, where the
// quotient is 0/0).
struct DebyeIntegrand {
  EosResult<double> operator()(double t) const {
    if (std::fabs(t) < 0x1p-52) return 0.0;
    return eos::finite_result(t * t * t / std::expm1(t));
  }
};

// InvalidState "Debye-function argument" unless 0 < x < +inf; the models pass
// theta(V)/T, so an underflowed theta and an overflowed theta/T both land here.
// 0.001 <= x <= 150 is integrated by the 32-panel quadrature.
[[nodiscard]] EosResult<double> debye_function_d3(double x);

}  // namespace quandorix::thermal
