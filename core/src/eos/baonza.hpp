// Baonza's pseudospinodal isotherm: the compressibility diverges as
// (P + B)^-0.85 at the spinodal pressure -B. Integrated,
//   P = (B^beta - ln(V/V0)*beta*K0/D)^(1/beta) - B,  beta = 1 - 0.85,
// with B = 0.85*K0/K0_prime and D = B^0.85.
#pragma once

#include <cmath>
#include <expected>

#include "eos/eos_error.hpp"
#include "eos/rt_eos.hpp"

namespace quandorix::eos::formulas {

// beta = 1 - 0.85 as computed in doubles (not the double nearest 0.15), its
// reciprocal, and 0.85 over beta.
inline constexpr double kBaonzaBeta = 0.15000000000000002;
inline constexpr double kBaonzaInverseBeta = 6.666666666666666;
inline constexpr double kBaonzaBulkExponent = 5.666666666666666;
static_assert(kBaonzaBeta == 1.0 - 0.85);
static_assert(kBaonzaInverseBeta == 1.0 / kBaonzaBeta);
static_assert(kBaonzaBulkExponent == 0.85 / kBaonzaBeta);

struct BaonzaTerms {
  double b;  // spinodal pressure magnitude B
  double d;  // B^0.85
  double y;  // (P + B)^beta
};

// y must stay positive: past the spinodal volume the expansion has no state.
inline EosResult<BaonzaTerms> baonza_terms(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const double kp = s[2];
  const double b = k0 * 0.85 / kp;
  const double d = std::pow(b, 0.85);
  const double y = std::pow(b, kBaonzaBeta) - std::log(v / s[0]) * kBaonzaBeta / (d / k0);
  if (!is_positive_finite(y)) {
    return std::unexpected(
        EosError::invalid_state("volume", "is outside the Baonza EOS pseudospinodal domain"));
  }
  return BaonzaTerms{b, d, y};
}

// Slots: V0, K0, K0_prime.
inline EosResult<double> baonza_pressure_formula(const RtEosSlots& s, double v) {
  const auto t = baonza_terms(s, v);
  if (!t) return std::unexpected(t.error());
  return std::pow(t->y, kBaonzaInverseBeta) - t->b;
}

inline EosResult<double> baonza_bulk_modulus_formula(const RtEosSlots& s, double v) {
  const double k0 = s[1];
  const auto t = baonza_terms(s, v);
  if (!t) return std::unexpected(t.error());
  return std::pow(t->y, kBaonzaBulkExponent) / (t->d / k0);
}

}  // namespace quandorix::eos::formulas
