// Four doubles side by side, for kernels that run four independent sums in
// the lanes of one register. The arithmetic on them is lane-wise IEEE, the
// same as on scalars (GCC vector extensions; with -ffp-contract=off no
// multiply and add are fused).
//
// These helpers are always inlined into their callers, so no call passes
// such a vector across the ABI whose rules differ with and without AVX.
// Files that hold the kernels silence -Wpsabi for their own helpers too.
#pragma once

#include <cstring>

namespace quandorix::fit {

using Lanes = double __attribute__((vector_size(32)));
using LaneMask = long long __attribute__((vector_size(32)));

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Four consecutive doubles from p, which need not be aligned.
[[gnu::always_inline]] inline Lanes load_lanes(const double* p) noexcept {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void store_lanes(double* p, Lanes v) noexcept {
  std::memcpy(p, &v, sizeof v);
}

// x in every lane. Written as a shuffle of lane 0, which GCC turns into one
// broadcast (from memory when x is loaded there); the plain {x, x, x, x}
// inlined into an AVX2 clone becomes a duplicate and a lane insert, an
// extra shuffle on the floating-point pipes for every broadcast.
[[gnu::always_inline]] inline Lanes broadcast_lanes(double x) noexcept {
  return __builtin_shuffle(Lanes{x, 0.0, 0.0, 0.0}, LaneMask{0, 0, 0, 0});
}

#pragma GCC diagnostic pop

}  // namespace quandorix::fit
