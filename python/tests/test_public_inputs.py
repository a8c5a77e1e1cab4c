"""What the evaluation methods of the public models take: numbers, sequences
and arrays of any real dtype, shape and layout, broadcast as NumPy does, and
masked arrays; and what they refuse. Results are compared bit for bit with
the native methods on the broadcast float64 inputs."""

import numpy as np
import pytest

import quandorix
from quandorix import errors
from quandorix._docs import EXAMPLES

from float_bits import assert_same_bits, bits

BM3 = quandorix.BM3(**EXAMPLES["BM3"])
MGD = quandorix.MieGruneisenDebye(BM3, **EXAMPLES["MieGruneisenDebye"])
HUGONIOT = quandorix.LinearUsUpHugoniot(**EXAMPLES["LinearUsUpHugoniot"])

_GRID = np.linspace(0.95, 1.2, 12).reshape(3, 4)

# One argument: value -> whether it is a scalar.
ONE_ARGUMENT = {
    "int": (1, True),
    "float": (1.05, True),
    "float32 scalar": (np.float32(1.05), True),
    "float64 scalar": (np.float64(1.05), True),
    "int64 scalar": (np.int64(1), True),
    "float16 scalar": (np.float16(1.05), True),
    "list": ([1.0, 1.1], False),
    "tuple": ((1.0, 1.1, 1.2), False),
    "nested list": ([[1.0], [1.1]], False),
    "list of mixed numbers": ([1, np.float32(1.1), 1.2], False),
    "0-d array": (np.array(1.05), False),
    "2-d array": (_GRID, False),
    "int array": (np.array([1, 2], dtype=np.int32), False),
    "uint8 array": (np.array([[1], [2]], dtype=np.uint8), False),
    "float32 array": (np.array([1.05, 1.1], dtype=np.float32), False),
    "every other element": (_GRID[:, ::2], False),
    "transposed": (_GRID.T, False),
    "reversed": (_GRID[::-1, ::-1], False),
    "broadcast view": (np.broadcast_to(np.array([1.0, 1.1]), (3, 2)), False),
    "empty": (np.empty((0, 2)), False),
}


@pytest.mark.parametrize("value, scalar", ONE_ARGUMENT.values(), ids=ONE_ARGUMENT.keys())
def test_one_argument_of_any_kind(value, scalar):
    native = BM3.native
    for method, native_scalar, native_array in (
            (BM3.pressure, native.pressure_scalar, native.pressure_array),
            (BM3.bulk_modulus, native.bulk_modulus_scalar, native.bulk_modulus_array),
            (BM3.volume, native.volume_scalar, native.volume_array),
            (HUGONIOT.pressure_from_particle_velocity,
             lambda x: HUGONIOT.native.evaluate_scalar("pressure_from_particle_velocity", x),
             lambda x: HUGONIOT.native.evaluate_array("pressure_from_particle_velocity", x))):
        if scalar:
            expected = native_scalar(float(value))
        else:
            expected = native_array(np.array(value, dtype=np.float64))
        assert_same_bits(method(value), expected)


# Two arguments that broadcast: (volume, temperature).
TWO_ARGUMENTS = {
    "scalars": (1.1, 1000),
    "scalar and list": (1.1, [300.0, 1000.0, 2000.0]),
    "list and scalar": ([1.0, 1.1], np.float32(1500.0)),
    "column and row": (np.linspace(1.0, 1.2, 5)[:, None], np.array([[300, 1000, 2000]])),
    "(2, 1, 3) and (4, 1)": (np.linspace(1.0, 1.2, 6).reshape(2, 1, 3),
                             np.linspace(300.0, 2000.0, 4)[:, None]),
    "0-d and list": (np.array(1.1), [300.0, 1000.0]),
    "list and 0-d": ([1.0, 1.1], np.array(1000.0)),
    "0-d and 0-d": (np.array(1.1), np.array(1000, dtype=np.int16)),
    "same shapes": (_GRID, _GRID * 1000.0),
    "views": (_GRID.T, (_GRID * 1000.0)[::-1].T),
    "float32 and int arrays": (np.array([[1.0], [1.1]], dtype=np.float32),
                               np.array([300, 900, 1500], dtype=np.int64)),
    "empty and scalar": (np.empty((0, 3)), 300.0),
    "(1, 1) and scalar": ([[1.1]], 300.0),
}


def _broadcast(*values):
    arrays = np.broadcast_arrays(*(np.asarray(value, dtype=np.float64) for value in values))
    return [array.copy() for array in arrays]


def _like(value, change):
    """change(value) as an array if value is one (or a sequence), else a float."""
    changed = change(np.asarray(value, dtype=np.float64))
    return np.asarray(changed) if isinstance(value, (np.ndarray, list, tuple)) else float(changed)


@pytest.mark.parametrize("first, second", TWO_ARGUMENTS.values(), ids=TWO_ARGUMENTS.keys())
def test_two_arguments_broadcast(first, second):
    scalar = not any(isinstance(value, (np.ndarray, list, tuple)) for value in (first, second))
    pressures = _like(first, lambda v: v * 20.0)
    # (P, V) where the temperature is found: V near V0, P above the cold pressure
    near_v0 = _like(first, lambda v: (v - 1.0) * 0.1 + 1.0)
    above = _like(second, lambda t: t * 0.002 + 25.0)
    for quantity, a, b in (("pressure", first, second), ("heat_capacity_p", first, second),
                           ("volume", pressures, second), ("temperature", above, near_v0)):
        if scalar:
            expected = MGD.native.evaluate_scalar(quantity, float(a), float(b))
        else:
            expected = MGD.native.evaluate_array(quantity, *_broadcast(a, b))
        result = getattr(MGD, quantity)(a, b)
        assert_same_bits(result, expected)
        if not scalar:
            assert result.shape == np.broadcast_shapes(np.shape(a), np.shape(b))
    for f_dac in (0.0, 0.3):
        if scalar:
            expected = MGD.native.volume_with_dac_confinement_scalar(float(pressures),
                                                                     float(second), f_dac)
        else:
            expected = MGD.native.volume_with_dac_confinement_array(
                *_broadcast(pressures, second), f_dac)
        assert_same_bits(MGD.volume_with_dac_confinement(pressures, second, f_dac), expected)


def test_a_broadcast_over_the_worker_pool():
    # more elements than the native thermal methods evaluate on one thread
    volumes = np.linspace(1.0, 1.2, 46)[:, None]
    temperatures = np.linspace(300.0, 2000.0, 45, dtype=np.float32)[None, :]
    for quantity in ("pressure", "heat_capacity_p"):
        assert_same_bits(getattr(MGD, quantity)(volumes, temperatures),
                         MGD.native.evaluate_array(quantity, *_broadcast(volumes, temperatures)))


def test_inputs_are_not_written_and_results_are_new():
    volumes = np.array([10.0, 10.1, 10.2])
    temperatures = np.array([300.0, 1000.0, 2000.0])
    kept = volumes.copy(), temperatures.copy()
    mgo = quandorix.MieGruneisenDebye(
        quandorix.BM3(V0=11.248, K0=160.2, K0_prime=3.99, volume_unit="cm3/mol"),
        **EXAMPLES["MieGruneisenDebye"])
    for result in (mgo.pressure(volumes, temperatures), mgo.volume(volumes, temperatures),
                   mgo.temperature(volumes + 16.0, volumes)):
        assert not np.shares_memory(result, volumes)
        assert not np.shares_memory(result, temperatures)
        assert result.flags.writeable
    assert bits(volumes) == bits(kept[0]) and bits(temperatures) == bits(kept[1])


# ---- masks ---------------------------------------------------------------------------------

def _unmasked_bits(result, expected_mask, native_values):
    assert type(result) is np.ma.MaskedArray and result.dtype == np.float64
    assert np.array_equal(np.ma.getmaskarray(result), expected_mask)
    assert bits(np.ascontiguousarray(result.data[~expected_mask])) == bits(native_values)


def test_masked_elements_are_not_evaluated():
    # NaN, a negative and a zero volume would each raise if evaluated
    volumes = np.ma.array([1.0, np.nan, 1.1, -1.0, 0.0], mask=[0, 1, 0, 1, 1])
    keep = np.array([True, False, True, False, False])
    _unmasked_bits(BM3.pressure(volumes), ~keep, BM3.native.pressure_array(np.array([1.0, 1.1])))
    _unmasked_bits(MGD.pressure(volumes, 1000.0), ~keep,
                   MGD.native.evaluate_array("pressure", np.array([1.0, 1.1]),
                                             np.array([1000.0, 1000.0])))
    every = np.ma.array([np.nan, -1.0], mask=True)
    assert np.ma.getmaskarray(BM3.volume(every)).all()
    assert np.ma.getmaskarray(MGD.temperature(every, every)).shape == (2,)
    assert np.ma.is_masked(BM3.pressure(np.ma.masked))


def test_the_result_is_masked_with_the_union_of_the_masks():
    volumes = np.ma.array([[1.0], [np.nan], [1.1]], mask=[[0], [1], [0]])
    temperatures = np.ma.array([[300.0, -5.0, 1000.0, 2000.0]], mask=[[0, 1, 0, 0]])
    union = np.ma.getmaskarray(volumes) | np.ma.getmaskarray(temperatures)
    v, t = np.broadcast_arrays(volumes.data, temperatures.data)
    for quantity in ("pressure", "thermal_entropy"):
        _unmasked_bits(getattr(MGD, quantity)(volumes, temperatures), union,
                       MGD.native.evaluate_array(quantity, v[~union], t[~union]))
    # a masked and a plain argument: the plain one masks nothing
    _unmasked_bits(MGD.pressure(volumes, [300.0, 900.0]), np.array([[0, 0], [1, 1], [0, 0]], bool),
                   MGD.native.evaluate_array("pressure", np.array([1.0, 1.0, 1.1, 1.1]),
                                             np.array([300.0, 900.0, 300.0, 900.0])))
    pressures = np.ma.array([10.0, 20.0, np.inf], mask=[0, 0, 1])
    _unmasked_bits(MGD.volume_with_dac_confinement(pressures, 1500.0, 0.2),
                   np.array([False, False, True]),
                   MGD.native.volume_with_dac_confinement_array(np.array([10.0, 20.0]),
                                                                np.array([1500.0, 1500.0]), 0.2))


def test_a_masked_array_without_masked_elements_gives_a_masked_result():
    volumes = np.ma.array(np.array([1.0, 1.1], dtype=np.float32))
    _unmasked_bits(BM3.pressure(volumes), np.zeros(2, bool),
                   BM3.native.pressure_array(np.array([1.0, np.float32(1.1)])))
    _unmasked_bits(HUGONIOT.density(np.ma.array([0.3, 0.35], mask=[0, 0])), np.zeros(2, bool),
                   HUGONIOT.native.evaluate_array("density", np.array([0.3, 0.35])))


# ---- refusals ------------------------------------------------------------------------------

class _Thing:
    pass


# A call and the argument its ValidationError names.
NOT_REAL = {
    "complex": (lambda: BM3.pressure(1j), "volume"),
    "complex array": (lambda: BM3.pressure(np.array([1.0 + 0j])), "volume"),
    "complex masked array": (lambda: BM3.pressure(np.ma.array([1.0 + 0j])), "volume"),
    "string": (lambda: BM3.pressure("1.0"), "volume"),
    "bytes": (lambda: BM3.pressure(b"1.0"), "volume"),
    "None": (lambda: BM3.pressure(None), "volume"),
    "an object": (lambda: BM3.pressure(_Thing()), "volume"),
    "object array": (lambda: BM3.pressure(np.array([1.0], dtype=object)), "volume"),
    "list with a string": (lambda: BM3.pressure([1.0, "1.1"]), "volume"),
    "ragged list": (lambda: BM3.pressure([[1.0], [1.0, 1.1]]), "volume"),
    "datetime": (lambda: BM3.pressure(np.datetime64(1, "s")), "volume"),
    "huge integer": (lambda: BM3.pressure(10**400), "volume"),
    "pressure string": (lambda: BM3.volume("10"), "pressure"),
    "Holzapfel derivative": (lambda: quandorix.Holzapfel(**EXAMPLES["Holzapfel"])
                             .bulk_modulus_derivative(1j, 1e-4), "volume"),
    "temperature string": (lambda: MGD.pressure(1.0, "300"), "temperature"),
    "temperature complex array": (lambda: MGD.pressure([1.0], np.array([300j])), "temperature"),
    "volume complex": (lambda: MGD.pressure(1.0 + 0j, 300.0), "volume"),
    "volume of temperature()": (lambda: MGD.temperature(10.0, [_Thing()]), "volume"),
    "pressure of volume()": (lambda: MGD.volume(np.array(["10"]), 300.0), "pressure"),
    "evaluate": (lambda: MGD.evaluate("pressure", 1.0, None), "temperature"),
    "cold pressure": (lambda: MGD.volume_with_dac_confinement("10", 300.0, 0.1),
                      "cold_pressure"),
    "particle velocity": (lambda: HUGONIOT.volume_from_particle_velocity("1"),
                          "particle_velocity"),
    "Hugoniot volume": (lambda: HUGONIOT.evaluate("density", [1j]), "volume"),
}


@pytest.mark.parametrize("call, argument", NOT_REAL.values(), ids=NOT_REAL.keys())
def test_input_that_is_not_real_numbers_is_refused(call, argument):
    with pytest.raises(errors.ValidationError) as raised:
        call()
    assert type(raised.value) is errors.ValidationError
    assert raised.value.field == argument
    assert raised.value.code == "validation.invalid_input"
    assert argument in str(raised.value)


NOT_BROADCASTING = {
    "(3,) and (2,)": (lambda: MGD.pressure([1.0, 1.1, 1.2], [300.0, 400.0]),
                      ("volume", "temperature")),
    "(2, 3) and (3, 2)": (lambda: MGD.volume(np.ones((2, 3)), np.ones((3, 2))),
                          ("pressure", "temperature")),
    "masked": (lambda: MGD.temperature(np.ma.array([10.0, 20.0], mask=[0, 1]), [1.0, 1.1, 1.2]),
               ("pressure", "volume")),
    "confined": (lambda: MGD.volume_with_dac_confinement([10.0, 20.0], [300.0] * 3, 0.1),
                 ("cold_pressure", "temperature")),
    "empty and (2,)": (lambda: MGD.pressure(np.empty(0), [300.0, 400.0]),
                       ("volume", "temperature")),
}


@pytest.mark.parametrize("call, arguments", NOT_BROADCASTING.values(),
                         ids=NOT_BROADCASTING.keys())
def test_shapes_that_do_not_broadcast_are_refused(call, arguments):
    with pytest.raises(errors.ValidationError) as raised:
        call()
    assert type(raised.value) is errors.ValidationError
    assert raised.value.field in arguments
    assert all(argument in str(raised.value) for argument in arguments)
