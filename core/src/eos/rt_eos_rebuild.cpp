// New values from an existing one with some supplied parameters replaced.
// Both go through RtEos::build, so tolerance tests are repeated and derived
// constants recomputed from the new parameters.
#include <algorithm>
#include <array>
#include <expected>
#include <span>

#include "eos/rt_eos.hpp"
#include "eos/rt_eos_rules.hpp"

namespace quandorix::eos {
namespace {

struct SuppliedParameters {
  std::array<double, kMaxSuppliedParameters> values;
  std::size_t count;

  std::span<const double> view() const { return std::span<const double>(values).first(count); }
};

SuppliedParameters supplied_of(const RtEos& eos) {
  SuppliedParameters p{{}, 0};
  const auto supplied = eos.supplied_parameters();
  std::copy(supplied.begin(), supplied.end(), p.values.begin());
  p.count = supplied.size();
  return p;
}

}  // namespace

EosResult<RtEos> RtEos::with_v0_k0(double v0, double k0) const {
  SuppliedParameters p = supplied_of(*this);
  p.values[0] = v0;
  p.values[1] = k0;
  return build(variant, p.view());
}

EosResult<RtEos> RtEos::with_k0_prime_shift(double delta) const {
  // A zero shift is the identity for every variant, those that refuse
  // shifts included.
  if (delta == 0.0) return *this;
  if (!rt_eos_rules(variant).accepts_k0_prime_shift) {
    return std::unexpected(EosError::invalid_parameter(
        "kprime_log_coefficient", "reference EOS does not support a pressure-derivative shift"));
  }
  SuppliedParameters p = supplied_of(*this);
  p.values[2] = delta + slots[2];
  return build(variant, p.view());
}

}  // namespace quandorix::eos
