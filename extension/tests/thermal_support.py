"""What the table-driven ThermalEos quantity tests share: the 26 quantity
names (written out here, independently of the dispatch table they check),
the tolerances against independently worked values, and the checks that
walk those tables.

The test modules import it by name: conftest.py puts this directory on
sys.path.
"""

import struct

import pytest

from quandorix import errors

QUANTITY_NAMES = [
    "volume", "pressure", "temperature", "bulk_modulus", "thermal_pressure",
    "thermal_pressure_increment", "thermal_expansivity", "isothermal_compressibility",
    "thermal_energy", "thermal_internal_energy", "thermal_entropy",
    "thermal_helmholtz_free_energy", "thermal_enthalpy", "thermal_gibbs_free_energy",
    "heat_capacity_v", "molar_heat_capacity_v", "heat_capacity_p", "molar_heat_capacity_p",
    "adiabatic_bulk_modulus", "gruneisen_parameter", "characteristic_temperature",
    "vibrational_pressure", "vibrational_pressure_increment", "anharmonic_pressure_increment",
    "electronic_pressure_increment", "absolute_thermal_pressure",
]
assert len(QUANTITY_NAMES) == 26

# The central differences of the code (relative steps 1e-6 in V, 1e-5 in T)
# carry truncation and rounding errors these bounds cover; everything else is
# a closed formula or D3 to a few ulps.
TOLERANCE = {
    "bulk_modulus": 1e-7,
    "isothermal_compressibility": 1e-7,
    "thermal_expansivity": 1e-7,
    "heat_capacity_v": 1e-8,
    "molar_heat_capacity_v": 1e-8,
    "heat_capacity_p": 1e-7,
    "molar_heat_capacity_p": 1e-7,
    "adiabatic_bulk_modulus": 1e-7,
}
DIRECT_TOLERANCE = 1e-13


def reference_cases(reference):
    """(model, (V, T), quantity, value) of a {model: {(V, T): {quantity:
    value}}} table, and their test ids."""
    cases = [
        (model, state, quantity, value)
        for model, states in reference.items()
        for state, values in states.items()
        for quantity, value in values.items()
    ]
    return cases, [f"{m}-{s[0]:.4g}-{s[1]:g}-{q}" for m, s, q, _ in cases]


def expect_reference_value(model, state, quantity, expected):
    value = model.evaluate_scalar(quantity, *state)
    if expected == 0.0:
        assert abs(value) <= 1e-15
    else:
        tolerance = TOLERANCE.get(quantity, DIRECT_TOLERANCE)
        assert value == pytest.approx(expected, rel=tolerance, abs=0.0)


def expect_inversions(model, volume, temperature, v0):
    """"volume" at (20 GPa, 1500 K) and "temperature" at (30 GPa, 0.9 V0)
    against independent roots."""
    # The solvers stop at a relative residual or width near 1e-12.
    assert model.evaluate_scalar("volume", 20.0, 1500.0) == pytest.approx(volume, rel=1e-10)
    assert model.evaluate_scalar("temperature", 30.0, 0.9 * v0) == pytest.approx(
        temperature, rel=1e-10
    )


def expect_unavailable(model, quantity, first, second):
    with pytest.raises(errors.UnsupportedOperationError) as caught:
        model.evaluate_scalar(quantity, first, second)
    assert str(caught.value) == f"quantity '{quantity}' is unavailable for this thermal model"
    assert caught.value.code == "operation.unsupported"


def expect_answers_exactly(model, label, answered, refused_at):
    """Every name in `answered` is answered at (1, 1000): a value, or a
    failure of the model's own, never the unavailable-quantity failure;
    every other name is refused at `refused_at`."""
    for name in QUANTITY_NAMES:
        if name in answered:
            try:
                model.evaluate_scalar(name, 1.0, 1000.0)
            except errors.UnsupportedOperationError:
                pytest.fail(f"{name} is not answered by {label}")
            except (errors.EosValidationError, errors.EosNumericalError):
                pass  # answered, with a failure of the model's own at this state
        else:
            expect_unavailable(model, name, *refused_at)


def record_outcome(hasher, call):
    """Feeds a digest the outcome of call(): a float by its 64 bits, a
    failure by its class, code and message."""
    try:
        value = call()
    except errors.QuandorixError as failure:
        hasher.update(f"{type(failure).__name__}|{failure.code}|{failure}".encode())
    else:
        hasher.update(struct.pack("<d", value))
