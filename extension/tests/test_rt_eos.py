"""The RtEos class: constructors, getters, scalar methods and their failures."""

import math

import pytest

from quandorix import errors
from quandorix._vantor import RtEos, holzapfel_derivative_analytical

# (constructor, valid arguments, model name)
MODELS = [
    ("baonza", (1.0, 100.0, 4.0), "Baonza"),
    ("bm2", (1.0, 100.0), "BM2"),
    ("bm3", (1.0, 100.0, 4.0), "BM3"),
    ("bm4", (1.0, 100.0, 4.0, -0.04), "BM4"),
    ("murnaghan", (1.0, 100.0, 4.0), "Murnaghan"),
    ("morse3", (1.0, 100.0, 4.0), "Morse3"),
    ("modified_tait", (1.0, 100.0, 4.0, -0.04), "ModifiedTait"),
    ("natural_strain2", (1.0, 100.0), "NaturalStrain2"),
    ("natural_strain3", (1.0, 100.0, 4.0), "NaturalStrain3"),
    ("natural_strain4", (1.0, 100.0, 4.0, -0.04), "NaturalStrain4"),
    ("rydberg_stacey", (1.0, 100.0, 4.0, 2.4), "RydbergStacey"),
    ("sun_morse3", (1.0, 100.0, 4.0), "SunMorse3"),
    ("sun_morse4", (1.0, 100.0, 4.0), "SunMorse4"),
    ("vinet", (1.0, 100.0, 4.0), "Vinet"),
    ("holzapfel", (1.0, 100.0, 4.0, 1.0, 10.0), "Holzapfel"),
]
MODEL_IDS = [name for name, _, _ in MODELS]


def build(name, args):
    return getattr(RtEos, name)(*args)


@pytest.mark.parametrize(("name", "args", "model_name"), MODELS, ids=MODEL_IDS)
def test_every_constructor_builds_its_variant(name, args, model_name):
    v0 = 2.5
    model = build(name, (v0,) + args[1:])
    assert type(model) is RtEos
    assert model.model_name == model_name
    assert model.reference_volume == v0
    assert repr(model) == f"RtEos(model_name='{model_name}')"
    # Every formula has P(V0) = 0 (up to a few ulps for two) and K(V0) = K0.
    assert model.pressure_scalar(v0) == pytest.approx(0.0, abs=1e-12)
    assert model.bulk_modulus_scalar(v0) == pytest.approx(args[1], rel=1e-12)


EPS = 2.0**-52

# (constructor, arguments, failing field, message)
CONSTRUCTION_FAILURES = [
    ("bm2", (1.0, 0.0), "K0", "must be positive and finite"),
    ("bm2", (math.nan, -1.0), "V0", "must be positive and finite"),
    ("bm3", (-1.0, 100.0, 4.0), "V0", "must be positive and finite"),
    ("baonza", (1.0, 100.0, 0.0), "K0_prime", "must be positive and finite"),
    ("vinet", (1.0, 100.0, math.inf), "K0_prime", "must be finite"),
    ("bm4", (1.0, 100.0, 4.0, math.nan), "K0_double_prime", "must be finite"),
    ("natural_strain4", (1.0, 100.0, math.inf, math.nan), "K0_prime", "must be finite"),
    ("rydberg_stacey", (1.0, 100.0, 4.0, -math.inf), "K_infinity_prime", "must be finite"),
    ("morse3", (1.0, 100.0, 1.0 + EPS), "K0_prime", "Morse3 requires K0_prime != 1"),
    ("sun_morse3", (1.0, 100.0, -1.0 / 3.0), "K0_prime", "Sun-Morse requires (n*K0_prime+1)/3 != 0"),
    ("sun_morse4", (1.0, 100.0, -0.25), "K0_prime", "Sun-Morse requires (n*K0_prime+1)/3 != 0"),
    ("modified_tait", (1.0, 100.0, -1.0, 0.1), "K0_prime/K0_double_prime", "produce a singular modified Tait EOS"),
    ("holzapfel", (1.0, 100.0, 4.0, 0.0, 10.0), "n", "must be positive and finite"),
    ("holzapfel", (1.0, 100.0, 4.0, 1.0, -10.0), "Z", "must be positive and finite"),
]


@pytest.mark.parametrize(("name", "args", "field", "message"), CONSTRUCTION_FAILURES)
def test_construction_rules_reach_python(name, args, field, message):
    with pytest.raises(errors.EosValidationError) as raised:
        build(name, args)
    error = raised.value
    assert str(error) == f"invalid parameter {field}: {message}"
    assert (error.code, error.operation, error.field) == ("eos.invalid_parameter", "eos", field)


def test_constructions_next_to_the_failing_ones_succeed():
    assert RtEos.bm3(1.0, 100.0, 0.0).model_name == "BM3"
    assert RtEos.morse3(1.0, 100.0, 1.0 + 2 * EPS).model_name == "Morse3"
    assert RtEos.bm2(1e-310, 1.0).reference_volume == 1e-310


def test_hand_worked_pressures_and_bulk_moduli():
    # BM2 at V0/8: r = 2, f = 1.5, P = 3*100*1.5*32, K = (7*1.5 + 1)*100*32
    bm2 = RtEos.bm2(1.0, 100.0)
    assert bm2.pressure_scalar(0.125) == 14400.0
    assert bm2.bulk_modulus_scalar(0.125) == pytest.approx(36800.0, rel=1e-15)
    # Murnaghan at V0/2: P = 100*(2^4 - 1)/4, K = 100*2^4
    murnaghan = RtEos.murnaghan(1.0, 100.0, 4.0)
    assert murnaghan.pressure_scalar(0.5) == pytest.approx(375.0, rel=1e-15)
    assert murnaghan.bulk_modulus_scalar(0.5) == pytest.approx(1600.0, rel=1e-15)


@pytest.mark.parametrize(("name", "args", "model_name"), MODELS, ids=MODEL_IDS)
@pytest.mark.parametrize("volume", [0.0, -1.0, math.nan, math.inf])
def test_evaluation_volume_must_be_positive_and_finite(name, args, model_name, volume):
    model = build(name, args)
    for method in (model.pressure_scalar, model.bulk_modulus_scalar):
        with pytest.raises(errors.EosValidationError) as raised:
            method(volume)
        assert str(raised.value) == "invalid state variable volume: must be positive and finite"
        assert (raised.value.code, raised.value.field) == ("eos.invalid_state", "volume")


def test_domain_failures_reach_python():
    # a = 1/3: the modified Tait domain ends at (1 - a)*V0
    tait = RtEos.modified_tait(1.0, 100.0, 4.0, 0.1)
    with pytest.raises(errors.EosValidationError, match="^invalid state variable volume: is outside the modified Tait EOS domain$"):
        tait.pressure_scalar(0.5)
    with pytest.raises(errors.EosValidationError, match="is outside the Baonza EOS pseudospinodal domain$"):
        RtEos.baonza(1.0, 100.0, 4.0).pressure_scalar(1e6)


@pytest.mark.parametrize(("name", "args", "model_name"), MODELS, ids=MODEL_IDS)
@pytest.mark.parametrize("ratio", [0.55, 0.8, 0.97, 1.02, 1.1])
def test_volume_scalar_inverts_pressure_scalar(name, args, model_name, ratio):
    v0 = 3.0
    model = build(name, (v0,) + args[1:])
    volume = ratio * v0
    pressure = model.pressure_scalar(volume)
    found = model.volume_scalar(pressure)
    assert abs(model.pressure_scalar(found) - pressure) <= max(abs(pressure), 1.0) * 1e-8
    assert found == pytest.approx(volume, rel=1e-6)


@pytest.mark.parametrize(("name", "args", "model_name"), MODELS, ids=MODEL_IDS)
def test_volume_scalar_at_zero_pressure_is_the_reference_volume(name, args, model_name):
    model = build(name, (2.75,) + args[1:])
    assert model.volume_scalar(0.0) == 2.75


def test_volume_scalar_failures():
    bm3 = RtEos.bm3(1.0, 100.0, 4.0)
    with pytest.raises(errors.EosValidationError) as raised:
        bm3.volume_scalar(-1e6)
    assert str(raised.value) == "pressure is outside the invertible expansion range"
    assert (raised.value.code, raised.value.field) == ("eos.outside_invertible_range", None)

    with pytest.raises(errors.EosValidationError, match="^failed to bracket a root$") as raised:
        RtEos.murnaghan(1.0, 1.0, 0.0).volume_scalar(1e6)
    assert raised.value.code == "eos.bracketing_failed"

    with pytest.raises(errors.EosNumericalError, match="^numerical solver failed to converge$") as raised:
        RtEos.bm3(1e-10, 100.0, 4.0).volume_scalar(50.0)
    assert raised.value.code == "eos.convergence_failed"

    with pytest.raises(errors.EosValidationError) as raised:
        bm3.volume_scalar(math.nan)
    assert str(raised.value) == "invalid state variable pressure: must be finite"

    # A model failure inside the search is passed on, not turned into a
    # bracketing failure.
    with pytest.raises(errors.EosValidationError, match="is outside the modified Tait EOS domain$"):
        RtEos.modified_tait(1.0, 100.0, 4.0, 0.1).volume_scalar(1e9)


def holzapfel_constants(v0, k0, k0_prime, n, z):
    fermi_pressure = 1003.6 * (n * z / (10.0 * v0)) ** 1.6666666666666667
    log_ratio = math.log(3.0 * k0 / fermi_pressure)
    return -log_ratio, 1.5 * (k0_prime - 3.0) + log_ratio


def test_holzapfel_derivatives():
    parameters = (1.0, 100.0, 4.5, 1.0, 10.0)
    model = RtEos.holzapfel(*parameters)
    c0, c2 = holzapfel_constants(*parameters)
    # At V0 with KT = K0 the closed form is K0_prime.
    assert holzapfel_derivative_analytical(1.0, 1.0, 100.0, 100.0, c0, c2) == pytest.approx(4.5, rel=1e-13)
    assert holzapfel_derivative_analytical(
        v0=1.0, volume=1.0, bulk_modulus=100.0, k0=100.0, c0=c0, c2=c2
    ) == pytest.approx(4.5, rel=1e-13)
    for volume in (0.6, 0.8, 1.0, 1.1):
        numerical = model.bulk_modulus_derivative_scalar(volume, 1e-5)
        analytic = holzapfel_derivative_analytical(1.0, volume, model.bulk_modulus_scalar(volume), 100.0, c0, c2)
        assert numerical == pytest.approx(analytic, rel=1e-7)


def test_holzapfel_derivative_failures():
    model = RtEos.holzapfel(1.0, 100.0, 4.0, 1.0, 10.0)
    with pytest.raises(errors.EosValidationError) as raised:
        model.bulk_modulus_derivative_scalar(1.0, 1.0)
    assert str(raised.value) == "invalid parameter eps: must be smaller than one"
    assert (raised.value.code, raised.value.field) == ("eos.invalid_parameter", "eps")
    with pytest.raises(errors.EosValidationError, match="^invalid state variable volume: must be positive and finite$"):
        model.bulk_modulus_derivative_scalar(0.0, 1e-5)
    with pytest.raises(errors.EosNumericalError, match="^model returned a non-finite result$"):
        holzapfel_derivative_analytical(1.0, 1.0, 0.0, 100.0, 1.0, 1.0)
    with pytest.raises(errors.EosValidationError, match="^invalid parameter KT: must be finite$"):
        holzapfel_derivative_analytical(1.0, 1.0, math.nan, -1.0, 1.0, 1.0)


@pytest.mark.parametrize(("name", "args", "model_name"), [m for m in MODELS if m[0] != "holzapfel"], ids=MODEL_IDS[:-1])
def test_derivative_is_holzapfel_only(name, args, model_name):
    model = build(name, args)
    with pytest.raises(errors.UnsupportedOperationError) as raised:
        model.bulk_modulus_derivative_scalar(1.0, 1e-5)
    error = raised.value
    assert str(error) == "bulk-modulus derivative is only defined for Holzapfel"
    assert (error.code, error.operation, error.field) == ("operation.unsupported", None, None)
    # Even an invalid step is not looked at: the variant test comes first...
    with pytest.raises(errors.UnsupportedOperationError):
        model.bulk_modulus_derivative_scalar(1.0, 5.0)
    # ...but only after both arguments are converted.
    with pytest.raises(TypeError) as raised:
        model.bulk_modulus_derivative_scalar("a", 1e-5)
    assert raised.value.__notes__ == ["while processing 'volume'"]
