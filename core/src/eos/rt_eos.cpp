#include "eos/rt_eos.hpp"

#include "eos/baonza.hpp"
#include "eos/birch_murnaghan.hpp"
#include "eos/holzapfel.hpp"
#include "eos/modified_tait.hpp"
#include "eos/morse.hpp"
#include "eos/murnaghan.hpp"
#include "eos/natural_strain.hpp"
#include "eos/rt_eos_evaluation.hpp"
#include "eos/vinet.hpp"

#include <utility>

namespace quandorix::eos {
namespace {

using namespace formulas;

// The one dispatch on the tag; every tag 0-14 has its case.
EosResult<double> pressure_formula(const RtEos& eos, double v) {
  const RtEosSlots& s = eos.slots;
  switch (eos.variant) {
    case RtEosVariant::Baonza: return baonza_pressure_formula(s, v);
    case RtEosVariant::BM2: return bm2_pressure(s, v);
    case RtEosVariant::BM3: return bm3_pressure(s, v);
    case RtEosVariant::BM4: return bm4_pressure(s, v);
    case RtEosVariant::Morse3: return morse3_pressure(s, v);
    case RtEosVariant::Murnaghan: return murnaghan_pressure(s, v);
    case RtEosVariant::ModifiedTait: return modified_tait_pressure_formula(s, v);
    case RtEosVariant::NaturalStrain2: return natural_strain2_pressure(s, v);
    case RtEosVariant::NaturalStrain3: return natural_strain3_pressure(s, v);
    case RtEosVariant::NaturalStrain4: return natural_strain4_pressure(s, v);
    case RtEosVariant::RydbergStacey: return rydberg_stacey_pressure(s, v);
    case RtEosVariant::SunMorse3: return sun_morse_pressure(s, v, kSunMorse3);
    case RtEosVariant::SunMorse4: return sun_morse_pressure(s, v, kSunMorse4);
    case RtEosVariant::Vinet: return vinet_pressure(s, v);
    case RtEosVariant::Holzapfel: return holzapfel_pressure(s, v);
  }
  std::unreachable();
}

EosResult<double> bulk_modulus_formula(const RtEos& eos, double v) {
  const RtEosSlots& s = eos.slots;
  switch (eos.variant) {
    case RtEosVariant::Baonza: return baonza_bulk_modulus_formula(s, v);
    case RtEosVariant::BM2: return bm2_bulk_modulus(s, v);
    case RtEosVariant::BM3: return bm3_bulk_modulus(s, v);
    case RtEosVariant::BM4: return bm4_bulk_modulus(s, v);
    case RtEosVariant::Morse3: return morse3_bulk_modulus(s, v);
    case RtEosVariant::Murnaghan: return murnaghan_bulk_modulus(s, v);
    case RtEosVariant::ModifiedTait: return modified_tait_bulk_modulus_formula(s, v);
    case RtEosVariant::NaturalStrain2: return natural_strain2_bulk_modulus(s, v);
    case RtEosVariant::NaturalStrain3: return natural_strain3_bulk_modulus(s, v);
    case RtEosVariant::NaturalStrain4: return natural_strain4_bulk_modulus(s, v);
    case RtEosVariant::RydbergStacey: return rydberg_stacey_bulk_modulus(s, v);
    case RtEosVariant::SunMorse3: return sun_morse_bulk_modulus(s, v, kSunMorse3);
    case RtEosVariant::SunMorse4: return sun_morse_bulk_modulus(s, v, kSunMorse4);
    case RtEosVariant::Vinet: return vinet_bulk_modulus(s, v);
    case RtEosVariant::Holzapfel: return holzapfel_bulk_modulus(s, v);
  }
  std::unreachable();
}

}  // namespace

EosResult<double> RtEos::pressure(double volume) const {
  return evaluate_checked(volume, [this](double v) { return pressure_formula(*this, v); });
}

EosResult<double> RtEos::bulk_modulus(double volume) const {
  return evaluate_checked(volume, [this](double v) { return bulk_modulus_formula(*this, v); });
}

EosResult<double> modified_tait_pressure(const RtEosSlots& slots, double volume) {
  return evaluate_checked(volume,
                          [&slots](double v) { return modified_tait_pressure_formula(slots, v); });
}

}  // namespace quandorix::eos
