"""Argument binding: every TypeError text must be the one the interpreter
gives for a Python function of the same signature, and a failed conversion
keeps its own exception with a note naming the parameter."""

import math

import pytest

import quandorix._vantor as native


# Pure-Python twins with the native signatures; their qualified names match
# the native display names ("RtEos.bm2", "holzapfel_derivative_analytical").
class RtEos:
    @staticmethod
    def bm2(v0, k0):
        pass

    @staticmethod
    def holzapfel(v0, k0, k0_prime, n, z):
        pass

    def pressure_scalar(self, volume):
        pass

    def bulk_modulus_derivative_scalar(self, volume, epsilon):
        pass


def holzapfel_derivative_analytical(v0, volume, bulk_modulus, k0, c0, c2):
    pass


NATIVE_INSTANCE = native.RtEos.holzapfel(1.0, 100.0, 4.0, 1.0, 10.0)
TWIN_INSTANCE = RtEos()


def native_and_twin(name):
    if name == "holzapfel_derivative_analytical":
        return native.holzapfel_derivative_analytical, holzapfel_derivative_analytical
    if name in ("pressure_scalar", "bulk_modulus_derivative_scalar"):
        return getattr(NATIVE_INSTANCE, name), getattr(TWIN_INSTANCE, name)
    return getattr(native.RtEos, name), getattr(RtEos, name)


# Keywords far from every parameter name, so that the interpreter adds no
# "Did you mean" suggestion to the twin's message.
BINDING_CASES = [
    # missing arguments: one, two ("and"), three or more (Oxford comma)
    ("bm2", (), {}),
    ("bm2", (1.0,), {}),
    ("bm2", (), {"k0": 1.0}),
    ("holzapfel", (), {}),
    ("holzapfel", (1.0, 2.0), {}),
    ("holzapfel", (1.0,), {"n": 1.0}),
    ("holzapfel_derivative_analytical", (1.0,), {"c2": 1.0}),
    ("pressure_scalar", (), {}),
    ("bulk_modulus_derivative_scalar", (), {}),
    # too many positional arguments; methods count self
    ("bm2", (1.0, 2.0, 3.0), {}),
    ("pressure_scalar", (1.0, 2.0), {}),
    ("bulk_modulus_derivative_scalar", (1.0, 2.0, 3.0, 4.0), {}),
    ("holzapfel_derivative_analytical", tuple(range(7)), {}),
    # unexpected keyword and multiple values
    ("bm2", (1.0,), {"k0": 2.0, "zzzz": 3.0}),
    ("bm2", (1.0,), {"v0": 2.0}),
    ("pressure_scalar", (1.0,), {"volume": 1.0}),
    ("pressure_scalar", (), {"qqqq": 1.0}),
    # keyword errors are reported before too many positional arguments
    ("bm2", (1.0, 2.0, 3.0), {"zzzz": 1.0}),
    ("bm2", (1.0, 2.0, 3.0), {"k0": 1.0}),
    ("pressure_scalar", (1.0, 2.0), {"volume": 1.0}),
    # the first bad keyword in call order is the one reported
    ("bm2", (), {"v0": 1.0, "wwww": 2.0, "zzzz": 3.0}),
]


@pytest.mark.parametrize(("name", "args", "kwargs"), BINDING_CASES)
def test_binding_errors_match_the_interpreter(name, args, kwargs):
    native_callable, twin = native_and_twin(name)
    with pytest.raises(TypeError) as expected:
        twin(*args, **kwargs)
    with pytest.raises(TypeError) as actual:
        native_callable(*args, **kwargs)
    assert str(actual.value) == str(expected.value)
    assert not getattr(actual.value, "__notes__", None)


@pytest.mark.parametrize(
    ("args", "kwargs"),
    [
        ((1.0, 100.0, 4.0), {}),
        ((), {"k0_prime": 4.0, "k0": 100.0, "v0": 1.0}),
        ((1.0,), {"k0_prime": 4.0, "k0": 100.0}),
        # a keyword made at run time is not interned: matched by equality
        ((), {"".join(["v", "0"]): 1.0, "".join(["k", "0"]): 100.0, "k0_prime": 4.0}),
    ],
)
def test_positional_and_keyword_use_bind_alike(args, kwargs):
    model = native.RtEos.bm3(*args, **kwargs)
    reference = native.RtEos.bm3(1.0, 100.0, 4.0)
    assert model.pressure_scalar(0.8) == reference.pressure_scalar(0.8)
    assert NATIVE_INSTANCE.pressure_scalar(volume=0.8) == NATIVE_INSTANCE.pressure_scalar(0.8)


class FloatLike:
    def __float__(self):
        return 0.75


class IndexLike:
    def __index__(self):
        return 3


class FailingFloat:
    def __float__(self):
        error = ValueError("no float here")
        error.add_note("already noted")
        raise error


def interpreter_float_error(value):
    """What the interpreter's own float conversion raises for value."""
    try:
        math.sqrt(value)
    except Exception as error:  # noqa: BLE001
        return type(error), str(error)
    raise AssertionError("math.sqrt accepted the value")


@pytest.mark.parametrize(
    ("call", "bad", "parameter"),
    [
        (lambda bad: native.RtEos.bm2(bad, -1.0), "a", "v0"),
        (lambda bad: native.RtEos.bm2(1.0, bad), None, "k0"),
        (lambda bad: native.RtEos.bm3(k0=100.0, k0_prime=bad, v0=1.0), [4.0], "k0_prime"),
        (lambda bad: native.RtEos.holzapfel(1.0, 100.0, 4.0, 1.0, bad), 10**400, "z"),
        (lambda bad: NATIVE_INSTANCE.pressure_scalar(volume=bad), "x", "volume"),
        (lambda bad: NATIVE_INSTANCE.bulk_modulus_derivative_scalar(0.9, bad), None, "epsilon"),
        (lambda bad: native.holzapfel_derivative_analytical(1, 1, 100, 100, 1, bad), "c", "c2"),
    ],
)
def test_failed_conversion_keeps_its_exception_and_gets_a_note(call, bad, parameter):
    expected_type, expected_text = interpreter_float_error(bad)
    with pytest.raises(expected_type) as raised:
        call(bad)
    assert type(raised.value) is expected_type
    assert str(raised.value) == expected_text
    assert raised.value.__notes__ == [f"while processing '{parameter}'"]


def test_conversion_runs_in_signature_order_before_any_check():
    # v0 fails to convert although k0 would fail validation first otherwise.
    with pytest.raises(TypeError) as raised:
        native.RtEos.bm2("a", -1.0)
    assert raised.value.__notes__ == ["while processing 'v0'"]
    # The first of two bad conversions is reported, keyword order aside.
    with pytest.raises(TypeError) as raised:
        native.RtEos.bm2(k0="b", v0="a")
    assert raised.value.__notes__ == ["while processing 'v0'"]


def test_conversion_failure_of_a_user_float_keeps_type_message_and_notes():
    with pytest.raises(ValueError, match="no float here") as raised:
        native.RtEos.bm2(1.0, FailingFloat())
    assert raised.value.__notes__ == ["already noted", "while processing 'k0'"]


def test_numbers_the_interpreter_converts_are_accepted_as_floats():
    assert native.RtEos.bm2(2, 100).reference_volume == 2.0
    assert type(native.RtEos.bm2(2, 100).reference_volume) is float
    assert native.RtEos.bm2(FloatLike(), 100.0).reference_volume == 0.75
    assert native.RtEos.bm2(IndexLike(), 100.0).reference_volume == 3.0
    assert native.RtEos.bm2(True, 100.0).reference_volume == 1.0
