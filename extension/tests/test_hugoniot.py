"""The HugoniotEos class: construction, the ten quantities, their checks, repr."""

import math
from fractions import Fraction

import pytest

from quandorix._vantor import HugoniotEos
from quandorix.errors import EosNumericalError, EosValidationError

# An aluminium-like Hugoniot (specific volume in cm^3/g, velocities in km/s,
# pressures in GPa): rho0*Us*up is a pressure directly.
V0, RHO0, C0, S = 1 / 2.7, 2.7, 5.35, 1.34


@pytest.fixture
def aluminium():
    return HugoniotEos.linear_us_up(V0, RHO0, C0, S, 0.0)


@pytest.fixture
def unit():
    # v0 = rho0 = c0 = 1, s = 2: every quantity is a small rational number.
    return HugoniotEos.linear_us_up(1.0, 1.0, 1.0, 2.0, 0.0)


def test_reference_state(aluminium):
    q = aluminium.evaluate_scalar
    assert q("pressure", V0) == 0.0
    assert q("shock_velocity", V0) == C0
    assert q("particle_velocity", V0) == 0.0
    assert q("tangent_modulus", V0) == pytest.approx(RHO0 * C0 * C0, rel=1e-15)
    assert q("density", V0) == pytest.approx(RHO0, rel=1e-15)
    assert q("specific_internal_energy_change", V0) == pytest.approx(0.0, abs=1e-15)
    assert q("volume", 0.0) == V0


def test_unit_hugoniot_by_hand(unit):
    # V = 0.75: eta = 1/4, 1 - s*eta = 1/2, so Us = 2, up = 1/2,
    # P = (1/4)/(1/4) = 1, rho = 4/3, energy = (1 - 3/4)*(1/2) = 1/8,
    # tangent = (3/4)*(3/2)/(1/8) = 9.
    expected = {
        "pressure": 1.0,
        "shock_velocity": 2.0,
        "particle_velocity": 0.5,
        "density": 4 / 3,
        "specific_internal_energy_change": 0.125,
        "tangent_modulus": 9.0,
    }
    for quantity, value in expected.items():
        assert unit.evaluate_scalar(quantity, 0.75) == pytest.approx(value, rel=1e-15), quantity
    assert unit.evaluate_scalar("volume", 1.0) == pytest.approx(0.75, rel=1e-15)
    assert unit.evaluate_scalar("volume_from_particle_velocity", 0.5) == pytest.approx(0.75, rel=1e-15)
    assert unit.evaluate_scalar("pressure_from_particle_velocity", 0.5) == 1.0
    assert unit.evaluate_scalar("shock_velocity_from_particle_velocity", 0.5) == 2.0


def test_compressed_state_obeys_the_jump_conditions(aluminium):
    # Choose up = 1 km/s: Us = 6.69, eta = up/Us, and the Rankine-Hugoniot
    # relations give P = rho0*Us*up and E = up^2/2 (p0 = 0), worked in exact
    # rational arithmetic.
    up = Fraction(1)
    us = Fraction(C0) + Fraction(S) * up
    volume = float((1 - up / us) * Fraction(V0))
    q = aluminium.evaluate_scalar
    assert q("volume_from_particle_velocity", 1.0) == pytest.approx(volume, rel=1e-15)
    assert q("shock_velocity", volume) == pytest.approx(float(us), rel=1e-14)
    assert q("particle_velocity", volume) == pytest.approx(1.0, rel=1e-14)
    assert q("pressure", volume) == pytest.approx(float(Fraction(RHO0) * us * up), rel=1e-14)
    assert q("pressure_from_particle_velocity", 1.0) == pytest.approx(float(Fraction(RHO0) * us), rel=1e-15)
    assert q("specific_internal_energy_change", volume) == pytest.approx(0.5, rel=1e-13)
    assert q("density", volume) == pytest.approx(float(Fraction(RHO0) * us / (us - up)), rel=1e-15)
    # The tangent modulus is -V dP/dV: compare with a central difference.
    h = 1e-6 * volume
    slope = (q("pressure", volume + h) - q("pressure", volume - h)) / (2 * h)
    assert q("tangent_modulus", volume) == pytest.approx(-volume * slope, rel=1e-8)


def test_volume_inverts_pressure_on_the_compression_branch(aluminium):
    lowest = V0 * (1 - 1 / S)
    for fraction in (0.999999, 0.99, 0.9, 0.75, 0.5, 0.3):
        volume = lowest + fraction * (V0 - lowest)
        pressure = aluminium.evaluate_scalar("pressure", volume)
        assert aluminium.evaluate_scalar("volume", pressure) == pytest.approx(volume, rel=1e-12)


def _raises(hugoniot, quantity, value, kind, code, field=None):
    with pytest.raises(kind) as caught:
        hugoniot.evaluate_scalar(quantity, value)
    assert caught.value.code == code
    assert caught.value.operation == "eos"
    assert caught.value.field == field
    return caught.value


@pytest.mark.parametrize(
    "quantity, value, code, field, message",
    [
        ("particle_velocity", -1.0, "eos.invalid_state", "volume",
         "invalid state variable volume: must be positive and finite"),
        ("pressure", 0.0, "eos.invalid_state", "volume",
         "invalid state variable volume: must be positive and finite"),
        ("density", 1.5, "eos.invalid_state", "volume",
         "invalid state variable volume: must not exceed V0 on a compression Hugoniot"),
        ("pressure", 0.5, "eos.outside_invertible_range", None,
         "pressure is outside the invertible expansion range"),
        ("density", 0.5, "eos.outside_invertible_range", None,
         "pressure is outside the invertible expansion range"),
        ("shock_velocity_from_particle_velocity", -1.0, "eos.invalid_state", "particle_velocity",
         "invalid state variable particle_velocity: must be non-negative"),
        ("shock_velocity_from_particle_velocity", math.nan, "eos.invalid_parameter",
         "particle_velocity", "invalid parameter particle_velocity: must be finite"),
        ("volume", -1e-12, "eos.outside_invertible_range", None,
         "pressure is outside the invertible expansion range"),
        ("volume", math.inf, "eos.invalid_parameter", "pressure",
         "invalid parameter pressure: must be finite"),
    ],
)
def test_state_checks(unit, quantity, value, code, field, message):
    error = _raises(unit, quantity, value, EosValidationError, code, field)
    assert str(error) == message


def test_particle_velocity_beyond_the_reachable_compression():
    # With s < 1 the linear law reaches V = 0 at up = c0/(1 - s) = 2.
    soft = HugoniotEos.linear_us_up(1.0, 1.0, 1.0, 0.5, 0.0)
    assert soft.evaluate_scalar("volume_from_particle_velocity", 1.0) == pytest.approx(1 / 3, rel=1e-15)
    for up in (2.0, 3.0):
        _raises(soft, "volume_from_particle_velocity", up, EosValidationError,
                "eos.outside_invertible_range")


def test_zero_particle_velocity_of_either_sign_is_the_reference_state(unit):
    for up in (0.0, -0.0):
        assert unit.evaluate_scalar("volume_from_particle_velocity", up) == 1.0
        assert unit.evaluate_scalar("shock_velocity_from_particle_velocity", up) == 1.0


def test_non_finite_results(unit):
    huge = HugoniotEos.linear_us_up(1.0, 1e308, 1e308, 2.0, 0.0)
    _raises(huge, "pressure", 0.75, EosNumericalError, "eos.non_finite_result")
    _raises(unit, "shock_velocity_from_particle_velocity", 1e308, EosNumericalError,
            "eos.non_finite_result")


@pytest.mark.parametrize("name", ["Pressure", "pressure ", " pressure", "", "volumes", "VOLUME"])
def test_unknown_quantity_names(unit, name):
    error = _raises(unit, name, 0.75, EosValidationError, "eos.invalid_state", "quantity")
    assert str(error) == "invalid state variable quantity: unknown shock Hugoniot quantity"
    # The name is tested before the value.
    _raises(unit, name, math.nan, EosValidationError, "eos.invalid_state", "quantity")


@pytest.mark.parametrize(
    "arguments, field, message",
    [
        ((0.0, 1.0, 1.0, 1.0, 0.0), "V0", "must be positive and finite"),
        ((1.0, -2.7, 1.0, 1.0, 0.0), "rho0", "must be positive and finite"),
        ((1.0, 1.0, math.nan, 1.0, 0.0), "c0", "must be positive and finite"),
        ((1.0, 1.0, 1.0, 0.0, 0.0), "s", "must be positive and finite"),
        ((1.0, 1.0, 1.0, 1.0, math.inf), "P0", "must be finite"),
        # The first failing check wins.
        ((math.inf, -1.0, 0.0, 0.0, math.nan), "V0", "must be positive and finite"),
    ],
)
def test_constructor_checks_in_order(arguments, field, message):
    with pytest.raises(EosValidationError) as caught:
        HugoniotEos.linear_us_up(*arguments)
    assert caught.value.code == "eos.invalid_parameter"
    assert caught.value.field == field
    assert str(caught.value) == f"invalid parameter {field}: {message}"


@pytest.mark.parametrize(
    "arguments, text",
    [
        ((10.0, 2.7, 5.35, 1.34, 0.0), "v0: 10.0, rho0: 2.7, c0: 5.35, s: 1.34, p0: 0.0"),
        ((1.0, 1.0, 1.0, 1.0, 1e-5), "v0: 1.0, rho0: 1.0, c0: 1.0, s: 1.0, p0: 1e-5"),
        ((1e16, 1.0, 1.0, 1.0, -0.0), "v0: 1e16, rho0: 1.0, c0: 1.0, s: 1.0, p0: -0.0"),
        ((12345.0, 0.0001, 2.5e-5, 1e20, -3.5), "v0: 12345.0, rho0: 0.0001, c0: 2.5e-5, s: 1e20, p0: -3.5"),
        ((0.1 + 0.2, 1.0, 1.0, 1.0, 0.0), "v0: 0.30000000000000004, rho0: 1.0, c0: 1.0, s: 1.0, p0: 0.0"),
    ],
)
def test_repr_uses_shortest_round_trip_numbers(arguments, text):
    hugoniot = HugoniotEos.linear_us_up(*arguments)
    assert repr(hugoniot) == f"HugoniotEos(LinearUsUpHugoniot {{ {text} }})"


def test_class_shape():
    assert HugoniotEos.__doc__ == "Private native representation of a built-in shock Hugoniot."
    assert HugoniotEos.linear_us_up.__text_signature__ == "(v0, rho0, c0, s, p0)"
    assert HugoniotEos.evaluate_scalar.__text_signature__ == "($self, quantity, value)"
    with pytest.raises(TypeError):
        HugoniotEos()
    hugoniot = HugoniotEos.linear_us_up(1.0, 1.0, 1.0, 2.0, 0.0)
    with pytest.raises(AttributeError):
        hugoniot.v0 = 2.0


def test_argument_conversion():
    hugoniot = HugoniotEos.linear_us_up(1, 1, 1, 2, 0)
    assert hugoniot.evaluate_scalar(quantity="pressure", value=1) == 0.0
    with pytest.raises(TypeError) as caught:
        hugoniot.evaluate_scalar(b"pressure", 0.75)
    assert caught.value.__notes__ == ["while processing 'quantity'"]
    with pytest.raises(TypeError) as caught:
        hugoniot.evaluate_scalar("pressure", None)
    assert caught.value.__notes__ == ["while processing 'value'"]
