// What every thermal record but two begins with: its own copy of the
// reference isotherm and the reference temperature, and the three model
// primitives that come from them alone. A record derives from it, so its
// fields stay rt_eos, Tr, then its own, in that order.
#pragma once

#include <type_traits>

#include "eos/rt_eos.hpp"
#include "thermal/state_checks.hpp"

namespace quandorix::thermal {

struct ReferenceIsotherm {
  eos::RtEos rt_eos;
  double Tr;

  // The cold pressure is the isotherm's; its V0 starts the volume inversion
  // and Tr the temperature inversion.
  [[nodiscard]] EosResult<double> cold_pressure(double volume) const {
    return rt_eos.pressure(volume);
  }
  [[nodiscard]] double reference_volume() const { return rt_eos.reference_volume(); }
  [[nodiscard]] double reference_temperature() const { return Tr; }

  friend bool operator==(const ReferenceIsotherm&, const ReferenceIsotherm&) = default;
};

static_assert(std::is_trivially_copyable_v<ReferenceIsotherm>);

}  // namespace quandorix::thermal
