// The thermal reference-state model in the Python class ThermalEos: its
// static constructor. It answers only the eight common names; its own bulk
// modulus reaches "bulk_modulus", "thermal_expansivity" and
// "isothermal_compressibility" through the generic layer.
#pragma once

#include <string>

#include "lib/thermal_constructor_table.hpp"
#include "lib/thermal_option_strings.hpp"
#include "thermal/thermal_reference_state.hpp"

namespace quandorix::py {

template <>
struct ThermalConstructor<ThermalConstructorSlot::ThermalReferenceState> {
  static constexpr ConstructorSignature parameters = constructor_signature(
      "ThermalEos.thermal_reference_state",
      {param::model("rt_eos"), param::number("tr"), param::number("alpha0"),
       param::number("dk_dt"), param::number("alpha1", "0.0"),
       param::option("thermal_expansion_law", "\"constant\""),
       param::option("reference_volume_law", "\"integrated_expansivity\""),
       param::option("bulk_modulus_law", "\"linear_temperature\""),
       param::number("beta1", "0.0"), param::number("beta2", "0.0"),
       param::number("beta3", "0.0"), param::number("kprime_log_coefficient", "0.0")});
  static constexpr Signature signature = parameters.signature;

  // bulk_modulus_law with its betas first, then the two other options, then
  // the model's checks and those of its bulk-modulus law.
  static ThermalBuild build(const ConstructorArguments& a) {
    auto kind = parse_option(kBulkModulusLaw, a.option(7));
    if (!kind) return std::unexpected(std::move(kind.error()));
    const thermal::BulkModulusLaw law{*kind, a.number(8), a.number(9), a.number(10)};
    if (law.kind == thermal::BulkModulusLaw::Kind::LinearTemperature &&
        !(law.beta1 == 0.0 && law.beta2 == 0.0 && law.beta3 == 0.0)) {
      return std::unexpected(validation_error(std::string(kBulkModulusLaw.message)));
    }
    auto expansion = parse_option(kThermalExpansionLaw, a.option(5));
    if (!expansion) return std::unexpected(std::move(expansion.error()));
    auto volume = parse_option(kReferenceVolumeLaw, a.option(6));
    if (!volume) return std::unexpected(std::move(volume.error()));
    const auto record = thermal::ThermalReferenceStateEOS::create(
        a.rt_eos(0), a.number(1), a.number(2), a.number(3), a.number(4), *expansion, *volume);
    if (!record) return thermal_value(record);
    return thermal_value(record->with_bulk_modulus_law(law, a.number(11)));
  }
};

}  // namespace quandorix::py
