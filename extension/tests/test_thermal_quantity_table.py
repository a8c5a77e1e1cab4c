"""The whole (model, quantity) table of the thermal dispatch: every pair is
answered with a float or refused with the unavailable-quantity failure."""

import math

import pytest

from quandorix._vantor import RtEos, ThermalEos
from thermal_support import QUANTITY_NAMES, expect_unavailable

COMMON = set(QUANTITY_NAMES[:8])
MIE_GRUNEISEN_TYPE = COMMON | {
    "thermal_energy", "thermal_internal_energy", "thermal_entropy",
    "thermal_helmholtz_free_energy", "thermal_enthalpy", "thermal_gibbs_free_energy",
    "heat_capacity_v", "molar_heat_capacity_v", "heat_capacity_p", "molar_heat_capacity_p",
    "adiabatic_bulk_modulus", "gruneisen_parameter", "characteristic_temperature",
    "vibrational_pressure",
}
HOLLAND_POWELL_TYPE = COMMON | {
    "heat_capacity_v", "molar_heat_capacity_v", "heat_capacity_p", "molar_heat_capacity_p",
    "adiabatic_bulk_modulus", "gruneisen_parameter",
}
V0 = 1.1248


def rt():
    return RtEos.bm3(V0, 160.2, 3.99)


# model name -> (constructor, its arguments after the isotherm, the names it answers)
MODELS = {
    "AsymptoticPowerLawMieGruneisenDebye": (
        "asymptotic_power_law_mie_gruneisen_debye", (300.0, 773.0, 1.524, 0.2, 1.5, 2.0),
        MIE_GRUNEISEN_TYPE,
    ),
    "Dewaele2006": (
        "dewaele_2006", (300.0, 800.0, 1.5, 0.8, 2.0, 2e-5, 3.0, 3e-5, 1.5, 2.0),
        COMMON | {"gruneisen_parameter", "characteristic_temperature",
                  "vibrational_pressure_increment", "anharmonic_pressure_increment",
                  "electronic_pressure_increment"},
    ),
    "DorogokupetsOganov2007": (
        "dorogokupets_oganov_2007",
        (300.0, 700.0, 1.5, 1.5, 300.0, 2.5, 1.5, 600.0, 1.5, 900.0, 1.5, 1.5, 0.5, 2.5, 10.0,
         5.0, 20.0, 1.5, 30000.0, 5.0, 2.0),
        COMMON | {"thermal_energy", "thermal_internal_energy", "thermal_entropy",
                  "thermal_helmholtz_free_energy", "heat_capacity_v", "molar_heat_capacity_v",
                  "thermal_enthalpy", "thermal_gibbs_free_energy", "heat_capacity_p",
                  "molar_heat_capacity_p", "adiabatic_bulk_modulus", "gruneisen_parameter",
                  "absolute_thermal_pressure"},
    ),
    "LinearThermalPressure": ("linear_thermal_pressure", (300.0, 0.005), COMMON),
    "DebyeQuadraticThermalPressure": (
        "debye_quadratic_thermal_pressure", (300.0, 773.0, 1.524, 1.65, 2.0, 1e-7, 1.0), COMMON,
    ),
    "LogVolumeThermalPressure": ("log_volume_thermal_pressure", (300.0, 0.004, 0.0025), COMMON),
    "SecondOrderTaylorThermalPressure": (
        "second_order_taylor_thermal_pressure",
        (300.0, 0.02, 0.1, 2.0, 0.004, 5.0, 1e-7, 0.001), COMMON,
    ),
    "MieGruneisenDebye": ("mie_gruneisen_debye", (300.0, 773.0, 1.524, 1.65, 2.0),
                          MIE_GRUNEISEN_TYPE),
    "MieGruneisenEinstein": ("mie_gruneisen_einstein", (300.0, 600.0, 1.5, 1.2, 2.0),
                             MIE_GRUNEISEN_TYPE),
    "HollandPowellThermalPressure": (
        "holland_powell_thermal_pressure", (300.0, 500.0, 3e-5, 2.0), HOLLAND_POWELL_TYPE,
    ),
    "ThermalModifiedTait": ("thermal_modified_tait", (300.0, 500.0, 3e-5, 2.0),
                            HOLLAND_POWELL_TYPE),
    "MultiOscillatorGruneisenThermalEOS": (
        "multi_oscillator_gruneisen",
        (300.0, 350.0, 3.0, 750.0, 2.0, 0.05, 1.0, 8.0, 3.0, 1.5, 15.0, 0.3, 500.0, 2.0, 0.5,
         900.0, 1.5, 0.5, 2.0),
        COMMON,
    ),
    "ThermalReferenceStateEOS": ("thermal_reference_state", (300.0, 3e-5, -0.01), COMMON),
}
assert len(MODELS) == 13
assert sum(len(answered) for _, _, answered in MODELS.values()) == 176


def build(model_name):
    constructor, arguments, _ = MODELS[model_name]
    if not hasattr(ThermalEos, constructor):
        pytest.skip(f"{model_name}: its constructor {constructor} is not built in this branch")
    isotherm = (
        RtEos.modified_tait(V0, 160.2, 3.99, -0.025) if model_name == "ThermalModifiedTait" else rt()
    )
    return getattr(ThermalEos, constructor)(isotherm, *arguments)


def arguments(thermal, quantity, volume=1.05, temperature=1200.0):
    """(first, second) of a regular state as the quantity takes them."""
    if quantity in ("volume", "temperature"):
        pressure = thermal.evaluate_scalar("pressure", volume, temperature)
        return (pressure, temperature) if quantity == "volume" else (pressure, volume)
    return volume, temperature


@pytest.mark.parametrize("model_name", list(MODELS))
def test_every_pair_is_answered_or_refused(model_name):
    thermal = build(model_name)
    assert thermal.model_name == model_name
    answered = MODELS[model_name][2]
    for quantity in QUANTITY_NAMES:
        if quantity in answered:
            value = thermal.evaluate_scalar(quantity, *arguments(thermal, quantity))
            assert isinstance(value, float) and math.isfinite(value), quantity
        else:
            for first, second in ((1.05, 1200.0), (math.nan, math.nan)):
                expect_unavailable(thermal, quantity, first, second)
