"""Tests of the ThermalEos class: constructors, options, getter, repr and the
scalar quantity dispatch."""

import pytest

from quandorix import errors
from quandorix._vantor import RtEos, ThermalEos


@pytest.fixture
def rt():
    return RtEos.vinet(0.90902, 277.0, 5.08)


def test_every_constructor_builds_its_model(rt):
    cases = [
        (ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 2.72, 0.5, 1.0), "MieGruneisenDebye"),
        (ThermalEos.mie_gruneisen_einstein(rt, 300.0, 180.0, 2.72, 0.5, 1.0), "MieGruneisenEinstein"),
        (ThermalEos.linear_thermal_pressure(rt, 300.0, 0.005), "LinearThermalPressure"),
        (ThermalEos.log_volume_thermal_pressure(rt, 300.0, 0.005, 1e-4), "LogVolumeThermalPressure"),
        (
            ThermalEos.second_order_taylor_thermal_pressure(rt, 300.0, 0.0, 0.1, 1, 2, 3, 4, 5),
            "SecondOrderTaylorThermalPressure",
        ),
    ]
    for model, name in cases:
        assert model.model_name == name
        assert repr(model) == f"ThermalEos(model_name='{name}')"


def test_unanswered_quantity_and_unknown_option(rt):
    model = ThermalEos.linear_thermal_pressure(rt, 300.0, 0.005)
    with pytest.raises(errors.UnsupportedOperationError) as caught:
        model.evaluate_scalar("thermal_energy", 0.9, 1000.0)
    assert str(caught.value) == "quantity 'thermal_energy' is unavailable for this thermal model"
    with pytest.raises(errors.ValidationError):
        ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 2.72, 0.5, 1.0, "Integrated_gruneisen")
