// The propagated variances of many outputs over few parameters (k <= 8):
// variance_l = (sum over m ascending of T_lm J_lm) + v_l, clamped at 0, with
// T_lm = sum over j ascending of J_lj S_jm, each sum from +0 and each
// product rounded before it is added. Four outputs run side by side, one in
// each lane, so the sums of a row are those of the scalar loops bit for bit;
// T is never stored.
#pragma once

#include <cstddef>

namespace quandorix::fit {

inline constexpr std::size_t kFewParameters = 8;

// J: r x k, S: k x k, v: r, all row-major, 1 <= k <= kFewParameters; writes
// variance[0 .. r-1].
void few_parameter_variances(const double* jacobian, std::size_t r, std::size_t k,
                             const double* symmetric, const double* state_variance,
                             double* variance) noexcept;

}  // namespace quandorix::fit
