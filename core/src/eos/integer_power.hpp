// Small integer powers by binary powering, so that every formula rounds
// them the same way: x^4 = (x*x)*(x*x), x^5 = x*x^4, x^7 = (x*x^2)*x^4.
#pragma once

namespace quandorix::eos {

template <unsigned N>
constexpr double integer_power(double x) {
  double result = 1.0;
  double square = x;
  for (unsigned n = N; n != 0; n >>= 1) {
    if (n & 1u) result *= square;
    square *= square;
  }
  return result;
}

static_assert(integer_power<5>(2.0) == 32.0);
static_assert(integer_power<7>(3.0) == 2187.0);

}  // namespace quandorix::eos
