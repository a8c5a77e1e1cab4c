#pragma once

#include <algorithm>
#include <cmath>

namespace quandorix::fit {

// The exponent e such that 2^-e brings `largest` (a magnitude) to [1, 2).
// It is 0 (no scaling) for 0, NaN and infinity, and lies in [-1022, 1022],
// so that 2^-e is a normal number: a subnormal magnitude is scaled to below
// 1 (still exactly), one of at least 2^1023 to [2, 4), and no product with
// a subnormal factor (slow on common hardware) is formed. Multiplying by
// 2^-e is exact for every value that stays in the normal range.
inline int scaling_exponent(double largest) {
  if (!(largest > 0.0) || !std::isfinite(largest)) return 0;
  return std::clamp(std::ilogb(largest), -1022, 1022);
}

// The power of two d = 2^-k with k = floor(ilogb(x)/2), within a factor 2
// of 1/sqrt(x), so that d*d*x lies in [1, 4): the square-root scale of a
// variance or an information entry, without the rounding of 1/sqrt(x). It is 1 where x is
// not a positive normal number (0, negative, subnormal, NaN, infinity): a
// subnormal entry has lost precision, and scaling it up would magnify that
// loss instead of removing a unit. |k| <= 511, so d is always finite.
inline double square_root_scale(double x) {
  if (!(x >= 0x1p-1022) || !std::isfinite(x)) return 1.0;
  const int e = std::ilogb(x);
  const int k = e >> 1;  // floor(e / 2): >> is an arithmetic shift
  return std::ldexp(1.0, -k);
}

}  // namespace quandorix::fit
