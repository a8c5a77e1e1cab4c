#include "fit/mod/few_parameter_variances.hpp"

#include "fit/mod/four_lanes.hpp"

namespace quandorix::fit {

// The helpers below that take or return four-double vectors are inlined into
// their callers, so no call passes such a vector across the ABI whose rules
// differ with and without AVX.
#pragma GCC diagnostic ignored "-Wpsabi"
// GCC takes the lanes of the columns below, each set whole before it is
// read, for possibly uninitialised in the AVX2 clone.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {

// Rows l .. l+3 with K parameters: lane q holds row l + q throughout.
template <std::size_t K>
[[gnu::always_inline]] inline void four_rows(const double* jacobian, const double* symmetric,
                                             const double* state_variance, std::size_t l,
                                             double* variance) noexcept {
  const double* row = jacobian + l * K;
  Lanes column[K];
  for (std::size_t j = 0; j < K; ++j) {
    column[j] = Lanes{row[j], row[K + j], row[2 * K + j], row[3 * K + j]};
  }
  Lanes sum{0.0, 0.0, 0.0, 0.0};
  for (std::size_t m = 0; m < K; ++m) {
    Lanes t{0.0, 0.0, 0.0, 0.0};
    for (std::size_t j = 0; j < K; ++j) {
      const double s = symmetric[j * K + m];
      const Lanes product = column[j] * broadcast_lanes(s);
      t = t + product;
    }
    const Lanes product = t * column[m];
    sum = sum + product;
  }
  const Lanes v{state_variance[l], state_variance[l + 1], state_variance[l + 2],
                state_variance[l + 3]};
  const Lanes value = sum + v;
  const Lanes zero{0.0, 0.0, 0.0, 0.0};
  const Lanes clamped = value > zero ? value : zero;
  for (std::size_t q = 0; q < 4; ++q) variance[l + q] = clamped[q];
}

// One row, the same sums on scalars.
void one_row(const double* jacobian, std::size_t k, const double* symmetric,
             const double* state_variance, std::size_t l, double* variance) noexcept {
  const double* row = jacobian + l * k;
  double sum = 0.0;
  for (std::size_t m = 0; m < k; ++m) {
    double t = 0.0;
    for (std::size_t j = 0; j < k; ++j) t += row[j] * symmetric[j * k + m];
    sum += t * row[m];
  }
  const double value = sum + state_variance[l];
  variance[l] = value > 0.0 ? value : 0.0;
}

template <std::size_t K>
[[gnu::always_inline]] inline void all_rows(const double* jacobian, std::size_t r,
                                            const double* symmetric,
                                            const double* state_variance,
                                            double* variance) noexcept {
  std::size_t l = 0;
  for (; l + 4 <= r; l += 4) four_rows<K>(jacobian, symmetric, state_variance, l, variance);
  for (; l < r; ++l) one_row(jacobian, K, symmetric, state_variance, l, variance);
}

}  // namespace

[[gnu::target_clones("avx2", "default")]] void few_parameter_variances(
    const double* jacobian, std::size_t r, std::size_t k, const double* symmetric,
    const double* state_variance, double* variance) noexcept {
  switch (k) {
    case 1: all_rows<1>(jacobian, r, symmetric, state_variance, variance); break;
    case 2: all_rows<2>(jacobian, r, symmetric, state_variance, variance); break;
    case 3: all_rows<3>(jacobian, r, symmetric, state_variance, variance); break;
    case 4: all_rows<4>(jacobian, r, symmetric, state_variance, variance); break;
    case 5: all_rows<5>(jacobian, r, symmetric, state_variance, variance); break;
    case 6: all_rows<6>(jacobian, r, symmetric, state_variance, variance); break;
    case 7: all_rows<7>(jacobian, r, symmetric, state_variance, variance); break;
    case 8: all_rows<8>(jacobian, r, symmetric, state_variance, variance); break;
    default: break;
  }
}

}  // namespace quandorix::fit
