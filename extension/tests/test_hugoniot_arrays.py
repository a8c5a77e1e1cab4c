"""HugoniotEos.evaluate_array: every quantity element by element as the scalar
method gives it, on both paths; the quantity checked per element; the first
failing element raised."""

import numpy as np
import pytest

from quandorix import errors
from quandorix._vantor import HugoniotEos

V0, RHO0, C0, S, P0 = 10.0, 2.7, 5.35, 1.34, 1.0
# The compression branch reaches V0*(1 - 1/S) only in the limit.
SMALLEST_VOLUME = V0 * (1.0 - 1.0 / S)

# The argument each quantity takes, as inputs of n elements.
OF_VOLUME = lambda n: np.linspace(SMALLEST_VOLUME * 1.01, V0, n)  # noqa: E731
OF_PRESSURE = lambda n: np.linspace(P0, 500.0, n)  # noqa: E731
OF_PARTICLE_VELOCITY = lambda n: np.linspace(0.0, 4.0, n)  # noqa: E731

QUANTITIES = [
    ("volume", OF_PRESSURE),
    ("density", OF_VOLUME),
    ("pressure", OF_VOLUME),
    ("shock_velocity", OF_VOLUME),
    ("tangent_modulus", OF_VOLUME),
    ("particle_velocity", OF_VOLUME),
    ("specific_internal_energy_change", OF_VOLUME),
    ("volume_from_particle_velocity", OF_PARTICLE_VELOCITY),
    ("pressure_from_particle_velocity", OF_PARTICLE_VELOCITY),
    ("shock_velocity_from_particle_velocity", OF_PARTICLE_VELOCITY),
]


@pytest.fixture(scope="module")
def hugoniot():
    return HugoniotEos.linear_us_up(V0, RHO0, C0, S, P0)


def bits(array):
    return np.ascontiguousarray(array, dtype=np.float64).view(np.int64)


def scalar_results(hugoniot, quantity, values):
    flat = [hugoniot.evaluate_scalar(quantity, float(x)) for x in np.asarray(values).ravel()]
    return np.array(flat, dtype=np.float64).reshape(np.shape(values))


@pytest.mark.parametrize(("quantity", "inputs"), QUANTITIES, ids=[q for q, _ in QUANTITIES])
def test_every_quantity_equals_its_scalar_results_on_both_paths(hugoniot, quantity, inputs):
    # 65535 elements are evaluated serially, 65536 on the pool; a transposed
    # 300 x 240 view is parallel and read in logical order.
    for values in (inputs(65535), inputs(65536), inputs(72000).reshape(240, 300).T, inputs(7)):
        result = hugoniot.evaluate_array(quantity, values)
        assert result.shape == values.shape and result.flags.c_contiguous
        assert np.array_equal(bits(result), bits(scalar_results(hugoniot, quantity, values)))
    zero_d = hugoniot.evaluate_array(quantity, np.array(inputs(3)[1]))
    assert zero_d.shape == () and zero_d[()] == hugoniot.evaluate_scalar(quantity, inputs(3)[1])


def test_the_quantity_is_checked_per_element(hugoniot):
    # Letter case counts; an empty array never reaches the check.
    for shape in ((0,), (4, 0)):
        result = hugoniot.evaluate_array("Pressure", np.empty(shape))
        assert result.shape == shape and result.dtype == np.float64
    for n in (1, 70000):
        with pytest.raises(errors.EosValidationError) as raised:
            hugoniot.evaluate_array("Pressure", np.full(n, 9.0))
        assert str(raised.value) == "invalid state variable quantity: unknown shock Hugoniot quantity"
        assert (raised.value.code, raised.value.field) == ("eos.invalid_state", "quantity")


def test_quantity_may_be_a_str_subclass_and_keywords_bind(hugoniot):
    class Name(str):
        pass

    values = OF_VOLUME(5)
    expected = scalar_results(hugoniot, "pressure", values)
    assert np.array_equal(hugoniot.evaluate_array(Name("pressure"), values), expected)
    assert np.array_equal(hugoniot.evaluate_array(values=values, quantity="pressure"), expected)
    assert HugoniotEos.evaluate_array.__text_signature__ == "($self, quantity, values)"


def test_arguments_are_converted_in_order(hugoniot):
    with pytest.raises(TypeError) as raised:
        hugoniot.evaluate_array(1, [9.0])
    assert raised.value.__notes__ == ["while processing 'quantity'"]
    for values in ([9.0], 9.0, np.array([9], dtype=np.int64), np.array([9.0], dtype=np.float32)):
        with pytest.raises(TypeError) as raised:
            hugoniot.evaluate_array("pressure", values)
        assert raised.value.__notes__ == ["while processing 'values'"]


# Failures of "pressure" at a volume, told apart by code and field.
BEYOND_V0 = (11.0, "eos.invalid_state", "volume")
BEYOND_THE_LIMIT = (SMALLEST_VOLUME * 0.9, "eos.outside_invertible_range", None)


@pytest.mark.parametrize("n", [10, 70000], ids=["serial", "parallel"])
@pytest.mark.parametrize(("first", "later"), [(BEYOND_V0, BEYOND_THE_LIMIT), (BEYOND_THE_LIMIT, BEYOND_V0)])
def test_the_lowest_failing_index_is_raised(hugoniot, n, first, later):
    values = np.full(n, 9.0)
    values[3] = first[0]
    values[7::89] = later[0]
    with pytest.raises(errors.EosValidationError) as raised:
        hugoniot.evaluate_array("pressure", values)
    assert (raised.value.code, raised.value.field) == first[1:]
