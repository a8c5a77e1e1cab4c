#include "eos/rt_eos.hpp"

#include "eos/modified_tait.hpp"
#include "eos/rt_eos_evaluation.hpp"
#include "eos/rt_eos_formula_dispatch.hpp"

namespace quandorix::eos {
namespace {

// The formula at one volume, for the scalar methods.
constexpr auto at_volume(double v) {
  return [v](const auto& formula) { return formula(v); };
}

}  // namespace

EosResult<double> RtEos::pressure(double volume) const {
  return evaluate_checked(volume,
                          [this](double v) { return visit_pressure_formula(*this, at_volume(v)); });
}

EosResult<double> RtEos::bulk_modulus(double volume) const {
  return evaluate_checked(
      volume, [this](double v) { return visit_bulk_modulus_formula(*this, at_volume(v)); });
}

EosResult<double> modified_tait_pressure(const RtEosSlots& slots, double volume) {
  return evaluate_checked(volume,
                          [&slots](double v) { return formulas::modified_tait_pressure_formula(slots, v); });
}

}  // namespace quandorix::eos
