#pragma once

#include <algorithm>
#include <cmath>

namespace quandorix::fit {

// The exponent e such that 2^-e brings `largest` (a magnitude) to [1, 2).
// It is 0 (no scaling) for 0, NaN and infinity, and at least -1022, so that
// 2^-e stays finite for a subnormal magnitude (it is scaled to below 1,
// still exactly). Multiplying by 2^-e is exact for every value that stays
// in the normal range.
inline int scaling_exponent(double largest) {
  if (!(largest > 0.0) || !std::isfinite(largest)) return 0;
  return std::max(std::ilogb(largest), -1022);
}

}  // namespace quandorix::fit
