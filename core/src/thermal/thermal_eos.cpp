#include "thermal/thermal_eos.hpp"

#include "thermal/thermal_derived.hpp"

namespace quandorix::thermal {

EosResult<double> ThermalEos::pressure(const ThermalEos& value, double volume,
                                       double temperature) {
  return std::visit(
      [volume, temperature](const auto& model) { return total_pressure(model, volume, temperature); },
      value.model());
}

}  // namespace quandorix::thermal
