// The one dispatch on a model's tag, written once for every caller: the
// scalar methods take it per call, the array methods once per run of
// elements and then call the variant's inline formula directly.
#pragma once

#include "eos/baonza.hpp"
#include "eos/birch_murnaghan.hpp"
#include "eos/eos_error.hpp"
#include "eos/holzapfel.hpp"
#include "eos/modified_tait.hpp"
#include "eos/morse.hpp"
#include "eos/murnaghan.hpp"
#include "eos/natural_strain.hpp"
#include "eos/rt_eos.hpp"
#include "eos/vinet.hpp"

#include <utility>

namespace quandorix::eos {

namespace detail {

// visit(formula) with the formula bound to the slots: a callable
// double -> EosResult<double>, the formula alone without the checks of
// evaluate_checked. Each formula is its own lambda type, so the call inside
// visit is direct.
template <class Visit>
struct FormulaBinder {
  const RtEosSlots& slots;
  Visit& visit;
  template <class Formula>
  decltype(auto) operator()(Formula formula) const {
    return visit([&slots = slots, formula](double v) -> EosResult<double> { return formula(slots, v); });
  }
};

}  // namespace detail

// Calls visit(formula) with the model's pressure formula; every tag 0-14 has
// its case.
template <class Visit>
decltype(auto) visit_pressure_formula(const RtEos& eos, Visit&& visit) {
  using namespace formulas;
  const detail::FormulaBinder<Visit> bind{eos.slots, visit};
  switch (eos.variant) {
    case RtEosVariant::Baonza:
      return bind([](const RtEosSlots& t, double v) { return baonza_pressure_formula(t, v); });
    case RtEosVariant::BM2:
      return bind([](const RtEosSlots& t, double v) { return bm2_pressure(t, v); });
    case RtEosVariant::BM3:
      return bind([](const RtEosSlots& t, double v) { return bm3_pressure(t, v); });
    case RtEosVariant::BM4:
      return bind([](const RtEosSlots& t, double v) { return bm4_pressure(t, v); });
    case RtEosVariant::Morse3:
      return bind([](const RtEosSlots& t, double v) { return morse3_pressure(t, v); });
    case RtEosVariant::Murnaghan:
      return bind([](const RtEosSlots& t, double v) { return murnaghan_pressure(t, v); });
    case RtEosVariant::ModifiedTait:
      return bind([](const RtEosSlots& t, double v) { return modified_tait_pressure_formula(t, v); });
    case RtEosVariant::NaturalStrain2:
      return bind([](const RtEosSlots& t, double v) { return natural_strain2_pressure(t, v); });
    case RtEosVariant::NaturalStrain3:
      return bind([](const RtEosSlots& t, double v) { return natural_strain3_pressure(t, v); });
    case RtEosVariant::NaturalStrain4:
      return bind([](const RtEosSlots& t, double v) { return natural_strain4_pressure(t, v); });
    case RtEosVariant::RydbergStacey:
      return bind([](const RtEosSlots& t, double v) { return rydberg_stacey_pressure(t, v); });
    case RtEosVariant::SunMorse3:
      return bind([](const RtEosSlots& t, double v) { return sun_morse_pressure(t, v, kSunMorse3); });
    case RtEosVariant::SunMorse4:
      return bind([](const RtEosSlots& t, double v) { return sun_morse_pressure(t, v, kSunMorse4); });
    case RtEosVariant::Vinet:
      return bind([](const RtEosSlots& t, double v) { return vinet_pressure(t, v); });
    case RtEosVariant::Holzapfel:
      return bind([](const RtEosSlots& t, double v) { return holzapfel_pressure(t, v); });
  }
  std::unreachable();
}

// Calls visit(formula) with the model's bulk-modulus formula.
template <class Visit>
decltype(auto) visit_bulk_modulus_formula(const RtEos& eos, Visit&& visit) {
  using namespace formulas;
  const detail::FormulaBinder<Visit> bind{eos.slots, visit};
  switch (eos.variant) {
    case RtEosVariant::Baonza:
      return bind([](const RtEosSlots& t, double v) { return baonza_bulk_modulus_formula(t, v); });
    case RtEosVariant::BM2:
      return bind([](const RtEosSlots& t, double v) { return bm2_bulk_modulus(t, v); });
    case RtEosVariant::BM3:
      return bind([](const RtEosSlots& t, double v) { return bm3_bulk_modulus(t, v); });
    case RtEosVariant::BM4:
      return bind([](const RtEosSlots& t, double v) { return bm4_bulk_modulus(t, v); });
    case RtEosVariant::Morse3:
      return bind([](const RtEosSlots& t, double v) { return morse3_bulk_modulus(t, v); });
    case RtEosVariant::Murnaghan:
      return bind([](const RtEosSlots& t, double v) { return murnaghan_bulk_modulus(t, v); });
    case RtEosVariant::ModifiedTait:
      return bind([](const RtEosSlots& t, double v) { return modified_tait_bulk_modulus_formula(t, v); });
    case RtEosVariant::NaturalStrain2:
      return bind([](const RtEosSlots& t, double v) { return natural_strain2_bulk_modulus(t, v); });
    case RtEosVariant::NaturalStrain3:
      return bind([](const RtEosSlots& t, double v) { return natural_strain3_bulk_modulus(t, v); });
    case RtEosVariant::NaturalStrain4:
      return bind([](const RtEosSlots& t, double v) { return natural_strain4_bulk_modulus(t, v); });
    case RtEosVariant::RydbergStacey:
      return bind([](const RtEosSlots& t, double v) { return rydberg_stacey_bulk_modulus(t, v); });
    case RtEosVariant::SunMorse3:
      return bind([](const RtEosSlots& t, double v) { return sun_morse_bulk_modulus(t, v, kSunMorse3); });
    case RtEosVariant::SunMorse4:
      return bind([](const RtEosSlots& t, double v) { return sun_morse_bulk_modulus(t, v, kSunMorse4); });
    case RtEosVariant::Vinet:
      return bind([](const RtEosSlots& t, double v) { return vinet_bulk_modulus(t, v); });
    case RtEosVariant::Holzapfel:
      return bind([](const RtEosSlots& t, double v) { return holzapfel_bulk_modulus(t, v); });
  }
  std::unreachable();
}

}  // namespace quandorix::eos
