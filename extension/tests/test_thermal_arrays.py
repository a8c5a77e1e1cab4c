"""ThermalEos.evaluate_array and volume_with_dac_confinement_array: pairs of
elements of two arrays of one shape, each evaluated as the scalar method
evaluates it, serially up to 2047 pairs and on the pool from 2048; a failing
pair's exception is built by the thread that evaluated it, and the lowest
failing pair's is raised."""

import collections
import sys
import threading
import types

import numpy as np
import pytest

from quandorix import errors
from quandorix._vantor import RtEos, ThermalEos

THRESHOLD = 2047
V0 = 1.1248


@pytest.fixture(scope="module")
def models():
    rt = RtEos.vinet(V0, 160.2, 3.99)
    return {
        "mgd": ThermalEos.mie_gruneisen_debye(rt, 300.0, 773.0, 1.524, 1.65, 2.0),
        "mge": ThermalEos.mie_gruneisen_einstein(rt, 300.0, 600.0, 1.5, 1.2, 2.0),
        "linear": ThermalEos.linear_thermal_pressure(rt, 300.0, 0.0045),
        "log_volume": ThermalEos.log_volume_thermal_pressure(rt, 300.0, 0.004, 0.0025),
        "taylor": ThermalEos.second_order_taylor_thermal_pressure(
            rt, 300.0, 0.02, 0.1, 2.0, 0.004, 5.0, 1e-7, 0.001
        ),
    }


def bits(array):
    return np.ascontiguousarray(array, dtype=np.float64).view(np.int64)


def volume_temperature_pairs(n):
    rng = np.random.default_rng(n)
    return rng.uniform(0.75 * V0, 1.05 * V0, n), rng.uniform(100.0, 3000.0, n)


def pressure_temperature_pairs(n):
    rng = np.random.default_rng(n + 1)
    return rng.uniform(0.0, 80.0, n), rng.uniform(300.0, 2500.0, n)


def scalar_results(call, first, second):
    flat = [call(float(a), float(b)) for a, b in zip(first.ravel(), second.ravel())]
    return np.array(flat, dtype=np.float64).reshape(first.shape)


# (model, quantity, pairs of n)
QUANTITIES = [
    ("mgd", "pressure", volume_temperature_pairs),
    ("mge", "volume", pressure_temperature_pairs),
    ("mgd", "heat_capacity_p", volume_temperature_pairs),
    ("mge", "adiabatic_bulk_modulus", volume_temperature_pairs),
    ("linear", "thermal_expansivity", volume_temperature_pairs),
    ("log_volume", "bulk_modulus", volume_temperature_pairs),
    ("taylor", "thermal_pressure_increment", volume_temperature_pairs),
]


@pytest.mark.parametrize(("model", "quantity", "pairs"), QUANTITIES, ids=[f"{m}-{q}" for m, q, _ in QUANTITIES])
def test_pairs_equal_the_scalar_results_on_both_sides_of_the_threshold(models, model, quantity, pairs):
    m = models[model]
    scalar = lambda a, b: m.evaluate_scalar(quantity, a, b)  # noqa: E731
    for n in (THRESHOLD, THRESHOLD + 1, 7):
        first, second = pairs(n)
        result = m.evaluate_array(quantity, first, second)
        assert result.shape == (n,) and result.flags.c_contiguous and result.flags.writeable
        assert np.array_equal(bits(result), bits(scalar_results(scalar, first, second)))
    # Logical order, whatever the memory order: a transposed grid of 2400
    # pairs is parallel, a reversed slice of it serial.
    first, second = pairs(2400)
    grid_first, grid_second = first.reshape(40, 60).T, second.reshape(40, 60).T
    for a, b in ((grid_first, grid_second), (grid_first[::-2, ::3], grid_second[::-2, ::3])):
        result = m.evaluate_array(quantity, a, b)
        assert result.shape == a.shape
        assert np.array_equal(bits(result), bits(scalar_results(scalar, a, b)))
    zero_d = m.evaluate_array(quantity, np.array(first[0]), np.array(second[0]))
    assert zero_d.shape == () and zero_d[()] == scalar(first[0], second[0])


@pytest.mark.parametrize("model", ["mge", "linear", "taylor"])
def test_confined_volumes_equal_the_scalar_results(models, model):
    m = models[model]
    for n in (THRESHOLD, THRESHOLD + 1):
        first, second = pressure_temperature_pairs(n)
        for f_dac in (0.0, 0.4):
            result = m.volume_with_dac_confinement_array(first, second, f_dac)
            expected = scalar_results(
                lambda p, t: m.volume_with_dac_confinement_scalar(p, t, f_dac), first, second
            )
            assert np.array_equal(bits(result), bits(expected))


# ---- shapes ---------------------------------------------------------------------------

SHAPE_MESSAGE = "native array inputs must have matching broadcasted shapes"


@pytest.mark.parametrize(
    ("first", "second"),
    [((3,), (1, 3)), ((3,), ()), ((), (1,)), ((2, 3), (3, 2)), ((0,), (1,)), ((0,), (0, 1)), ((4, 0), (0, 4))],
)
def test_shapes_must_be_equal_nothing_is_broadcast(models, first, second):
    a, b = np.full(first, 1.0), np.full(second, 1000.0)
    for call in (
        lambda: models["mgd"].evaluate_array("pressure", a, b),
        lambda: models["mgd"].evaluate_array("pressure", b, a),
        # The quantity and f_dac are not looked at before the shapes.
        lambda: models["linear"].evaluate_array("nope", a, b),
        lambda: models["linear"].volume_with_dac_confinement_array(a, b, 7.0),
    ):
        with pytest.raises(errors.ValidationError) as caught:
            call()
        assert type(caught.value) is errors.ValidationError
        assert str(caught.value) == SHAPE_MESSAGE and caught.value.code == "validation.invalid_input"


def test_equal_shapes_in_different_memory_orders_are_accepted(models):
    volumes, temperatures = volume_temperature_pairs(6)
    a = volumes.reshape(2, 3)
    b = np.asfortranarray(temperatures.reshape(2, 3))
    result = models["mgd"].evaluate_array("pressure", a, b)
    assert np.array_equal(
        bits(result), bits(scalar_results(lambda x, y: models["mgd"].evaluate_scalar("pressure", x, y), a, b))
    )


def test_only_float64_arrays_are_accepted(models):
    good = np.full(3, 1.0)
    for bad in ([1.0, 1.0, 1.0], np.full(3, 1.0, dtype=np.float32), np.full(3, 1, dtype=np.int64), 1.0):
        with pytest.raises(TypeError) as caught:
            models["mgd"].evaluate_array("pressure", good, bad)
        assert caught.value.__notes__ == ["while processing 'second'"]
        with pytest.raises(TypeError) as caught:
            models["mgd"].volume_with_dac_confinement_array(bad, good, 0.0)
        assert caught.value.__notes__ == ["while processing 'cold_pressures'"]


@pytest.mark.parametrize("shape", [(0,), (4, 0)])
def test_per_element_checks_never_fail_an_empty_input(models, shape):
    empty = np.empty(shape)
    for result in (
        models["linear"].evaluate_array("no such quantity", empty, empty),
        models["mgd"].volume_with_dac_confinement_array(empty, empty, 1.5),
    ):
        assert result.shape == shape and result.dtype == np.float64
    one = np.full(1, 10.0)
    with pytest.raises(errors.UnsupportedOperationError):
        models["linear"].evaluate_array("no such quantity", one, one)
    with pytest.raises(errors.EosValidationError) as caught:
        models["mgd"].volume_with_dac_confinement_array(one, one * 100.0, 1.5)
    assert caught.value.field == "f_dac"


# ---- failures ---------------------------------------------------------------------------


@pytest.mark.parametrize("n", [10, THRESHOLD, THRESHOLD + 1, 50_000])
@pytest.mark.parametrize(
    ("first_failure", "later_failure"),
    [(3, 7), (0, 1), (None, 9), (None, -1), (-2, -1)],
)
def test_the_lowest_failing_pair_is_raised(models, n, first_failure, later_failure):
    # A bad volume at the lower index, a bad temperature at the higher one: the
    # exception names which pair it belongs to.
    volumes, temperatures = volume_temperature_pairs(n)
    expected = None
    if later_failure is not None:
        temperatures[later_failure % n] = -1.0
        expected = "temperature"
    if first_failure is not None:
        volumes[first_failure % n] = 0.0
        expected = "volume"
    with pytest.raises(errors.EosValidationError) as caught:
        models["mge"].evaluate_array("pressure", volumes, temperatures)
    assert caught.value.field == expected


class BuildCounter:
    """A quandorix.errors whose classes count, per thread, the instances made,
    count them per field, and count their releases."""

    def __init__(self):
        self.lock = threading.Lock()
        self.built_by = {}
        self.fields = collections.Counter()
        self.released = 0
        self.module = types.ModuleType("quandorix.errors")
        counter = self
        for name in ("EosValidationError", "EosNumericalError", "UnsupportedOperationError", "ValidationError"):

            def __init__(self, message, *, code=None, operation=None, field=None):
                Exception.__init__(self, message)
                self.field = field
                with counter.lock:
                    thread = threading.get_ident()
                    counter.built_by[thread] = counter.built_by.get(thread, 0) + 1
                    counter.fields[field] += 1

            def __del__(self):
                with counter.lock:
                    counter.released += 1

            setattr(self.module, name, type(name, (Exception,), {"__init__": __init__, "__del__": __del__}))

    @property
    def built(self):
        return sum(self.built_by.values())


@pytest.mark.parametrize(("n", "parallel"), [(THRESHOLD, False), (THRESHOLD + 1, True), (3000, True)])
def test_every_failing_pair_builds_its_exception_where_it_is_evaluated(models, monkeypatch, n, parallel):
    counter = BuildCounter()
    monkeypatch.setitem(sys.modules, "quandorix.errors", counter.module)
    volumes, temperatures = volume_temperature_pairs(n)
    # Every pair fails: pair 0 on its temperature, the others on their volume.
    volumes[1:] = -volumes[1:]
    temperatures[0] = 0.0
    caller = threading.get_ident()
    try:
        models["mgd"].evaluate_array("pressure", volumes, temperatures)
    except Exception as raised:  # noqa: BLE001 - the stand-in classes derive from Exception only
        assert type(raised).__name__ == "EosValidationError"
        assert raised.field == "temperature"
    else:
        pytest.fail("nothing raised")
    if parallel:
        # One exception per failing pair, each built by the thread that
        # evaluated the pair (which threads those are is the pool's affair).
        assert counter.built == n
    else:
        # The serial path stops at the first failing pair, on the caller.
        assert counter.built_by == {caller: 1}
    # Every exception was released but the raised one, which is gone now too.
    assert counter.released == counter.built


def pressure_of_mgd(models, volumes, temperatures):
    return models["mgd"].evaluate_array("pressure", volumes, temperatures)


def confined_volume_of_linear(models, cold_pressures, temperatures):
    return models["linear"].volume_with_dac_confinement_array(cold_pressures, temperatures, 0.4)


def unknown_quantity_of_linear(models, volumes, temperatures):
    return models["linear"].evaluate_array("no_such_quantity", volumes, temperatures)


# A failing pair fails on its first element (volume, or cold pressure), but
# the lowest failing pair on its temperature: the raised exception's field
# says whether it is the lowest's.
# (call, pairs of n, value that fails the first element, field of the others)
FAILING_CALLS = {
    "pressure": (pressure_of_mgd, volume_temperature_pairs, -1.0, "volume"),
    "confined volume": (confined_volume_of_linear, pressure_temperature_pairs, np.nan, "pressure"),
}

# (call, n, failing pairs); every case runs serially at n <= 2047 and on the
# pool above.
FAILING_CASES = [
    ("pressure", 10, [7]),
    ("pressure", THRESHOLD, [2046, 5, 1000]),
    ("pressure", THRESHOLD + 1, [THRESHOLD]),
    ("pressure", 10_000, range(3, 10_000, 3)),
    ("pressure", 10_000, range(10_000)),
    ("confined volume", 500, [499, 250]),
    ("confined volume", 6000, [5999, 4000, *range(100, 600)]),
    ("unknown quantity", 5, range(5)),
    ("unknown quantity", 5000, range(5000)),
]


@pytest.mark.parametrize(("call", "n", "failing"), FAILING_CASES)
def test_failing_pairs_build_one_exception_each_and_raise_the_lowest(models, monkeypatch, call, n, failing):
    counter = BuildCounter()
    monkeypatch.setitem(sys.modules, "quandorix.errors", counter.module)
    failing = sorted(failing)
    if call == "unknown quantity":
        first, second = volume_temperature_pairs(n)
        evaluate, expected_type, expected_field = unknown_quantity_of_linear, "UnsupportedOperationError", None
        fields_of_all = collections.Counter({None: len(failing)})
    else:
        evaluate, pairs, bad_first, field = FAILING_CALLS[call]
        first, second = pairs(n)
        first[failing[1:]] = bad_first
        second[failing[0]] = -1.0
        expected_type, expected_field = "EosValidationError", "temperature"
        fields_of_all = collections.Counter({"temperature": 1, field: len(failing) - 1})
    caller = threading.get_ident()
    try:
        evaluate(models, first, second)
    except Exception as raised:  # noqa: BLE001 - the stand-in classes derive from Exception only
        assert type(raised).__name__ == expected_type
        assert raised.field == expected_field
        if call == "unknown quantity":
            assert str(raised) == "quantity 'no_such_quantity' is unavailable for this thermal model"
    else:
        pytest.fail("nothing raised")
    if n > THRESHOLD:
        # One exception per failing pair, all built on the pool's workers.
        assert counter.built == len(failing)
        assert counter.fields == fields_of_all
        assert caller not in counter.built_by
    else:
        # The serial path stops at the first failing pair, on the caller.
        assert counter.built_by == {caller: 1}
    assert counter.released == counter.built


def test_unanswered_names_fail_from_the_first_pair_on_the_pool(models, monkeypatch):
    counter = BuildCounter()
    monkeypatch.setitem(sys.modules, "quandorix.errors", counter.module)
    first, second = volume_temperature_pairs(3000)
    with pytest.raises(Exception) as caught:
        models["linear"].evaluate_array("thermal_energy", first, second)
    assert type(caught.value).__name__ == "UnsupportedOperationError"
    assert str(caught.value) == "quantity 'thermal_energy' is unavailable for this thermal model"
    del caught
    assert counter.built == 3000 and counter.released == 3000


def test_many_threads_at_once_get_the_serial_results(models):
    first, second = volume_temperature_pairs(4000)
    expected = models["mge"].evaluate_array("pressure", first[:2000], second[:2000])
    bad = first.copy()
    bad[[3100, 17, 2500]] = -1.0
    results = [None] * 8
    failures = []

    def work(slot):
        try:
            for _ in range(3):
                value = models["mge"].evaluate_array("pressure", first, second)
                results[slot] = value
                with pytest.raises(errors.EosValidationError) as caught:
                    models["mge"].evaluate_array("pressure", bad, second)
                assert caught.value.field == "volume"
        except BaseException as failure:  # noqa: BLE001
            failures.append(failure)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures
    for value in results:
        assert np.array_equal(bits(value[:2000]), bits(expected))
