// The linear, log-volume and second-order Taylor thermal pressures in the
// Python class ThermalEos: their three static constructors. They answer only
// the eight names every record answers, so they need no quantity table.
#pragma once

#include "lib/thermal_constructor_table.hpp"
#include "thermal/closed_form_thermal_pressures.hpp"

namespace quandorix::py {

template <>
struct ThermalConstructor<ThermalConstructorSlot::LinearThermalPressure> {
  static constexpr ConstructorSignature parameters = constructor_signature(
      "ThermalEos.linear_thermal_pressure",
      {param::model("rt_eos"), param::number("tr"), param::number("alpha_kt")});
  static constexpr Signature signature = parameters.signature;

  static ThermalBuild build(const ConstructorArguments& a) {
    return thermal_value(
        thermal::LinearThermalPressure::create(a.rt_eos(0), a.number(1), a.number(2)));
  }
};

template <>
struct ThermalConstructor<ThermalConstructorSlot::LogVolumeThermalPressure> {
  static constexpr ConstructorSignature parameters = constructor_signature(
      "ThermalEos.log_volume_thermal_pressure",
      {param::model("rt_eos"), param::number("tr"), param::number("alpha_kt_ref"),
       param::number("dk_dt_v")});
  static constexpr Signature signature = parameters.signature;

  static ThermalBuild build(const ConstructorArguments& a) {
    return thermal_value(thermal::LogVolumeThermalPressure::create(a.rt_eos(0), a.number(1),
                                                                   a.number(2), a.number(3)));
  }
};

template <>
struct ThermalConstructor<ThermalConstructorSlot::SecondOrderTaylorThermalPressure> {
  static constexpr ConstructorSignature parameters = constructor_signature(
      "ThermalEos.second_order_taylor_thermal_pressure",
      {param::model("rt_eos"), param::number("tr"), param::number("eta0"), param::number("c0"),
       param::number("c1"), param::number("c2"), param::number("c3"), param::number("c4"),
       param::number("c5")});
  static constexpr Signature signature = parameters.signature;

  static ThermalBuild build(const ConstructorArguments& a) {
    return thermal_value(thermal::SecondOrderTaylorThermalPressure::create(
        a.rt_eos(0), a.number(1), a.number(2), a.number(3), a.number(4), a.number(5),
        a.number(6), a.number(7), a.number(8)));
  }
};

}  // namespace quandorix::py
