"""The RtEos array methods: argument conversion, the serial and parallel paths
and their threshold, strides and shapes, result arrays, failure order, and use
from many threads and from forked processes."""

import multiprocessing
import os
import signal
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

from quandorix import errors
from quandorix._vantor import HugoniotEos, RtEos

# The sizes around each method's threshold: at most the first is serial,
# strictly more is parallel.
CLOSED_FORM_THRESHOLD = 65535
VOLUME_THRESHOLD = 511

FORK_IS_MULTITHREADED = pytest.mark.filterwarnings(
    "ignore:.*use of fork\\(\\) may lead to deadlocks:DeprecationWarning"
)


@pytest.fixture(scope="module")
def bm3():
    return RtEos.bm3(10.0, 160.0, 4.0)


@pytest.fixture(scope="module")
def vinet():
    return RtEos.vinet(10.0, 160.0, 4.0)


@pytest.fixture(scope="module")
def holzapfel():
    return RtEos.holzapfel(10.0, 160.0, 4.0, 1.0, 10.0)


# (method stem, model fixture, extra arguments, inputs of the method): the
# volumes lie well inside every model's domain; the pressures span
# compression and a little expansion.
def volumes(n):
    return np.linspace(6.0, 12.0, n)


def pressures(n):
    return np.linspace(-5.0, 300.0, n)


METHODS = [
    ("pressure", "bm3", (), volumes),
    ("pressure", "vinet", (), volumes),
    ("bulk_modulus", "bm3", (), volumes),
    ("bulk_modulus", "vinet", (), volumes),
    ("bulk_modulus_derivative", "holzapfel", (1e-3,), volumes),
    ("volume", "bm3", (), pressures),
    ("volume", "vinet", (), pressures),
]
METHOD_IDS = [f"{stem}-{model}" for stem, model, _, _ in METHODS]


def scalar_results(model, stem, inputs, extra=()):
    """The scalar method at every element, in logical order, shaped like inputs."""
    scalar = getattr(model, f"{stem}_scalar")
    flat = [scalar(float(x), *extra) for x in np.asarray(inputs).ravel()]
    return np.array(flat, dtype=np.float64).reshape(np.shape(inputs))


def bits(array):
    """The bit patterns, so that -0.0 and NaN payloads compare exactly."""
    return np.ascontiguousarray(array, dtype=np.float64).view(np.int64)


def threshold_of(stem):
    return VOLUME_THRESHOLD if stem == "volume" else CLOSED_FORM_THRESHOLD


# ---- argument conversion -----------------------------------------------------------

REFUSED = [
    pytest.param([8.0, 9.0], id="list"),
    pytest.param(9.0, id="python-float"),
    pytest.param(np.float64(9.0), id="numpy-scalar"),
    pytest.param(np.array([8, 9], dtype=np.int64), id="int64"),
    pytest.param(np.array([8.0, 9.0], dtype=np.float32), id="float32"),
    pytest.param(None, id="none"),
]

# (call, parameter name) for every RtEos array method.
ARRAY_CALLS = [
    (lambda m, a: m.pressure_array(a), "volumes"),
    (lambda m, a: m.bulk_modulus_array(a), "volumes"),
    (lambda m, a: m.bulk_modulus_derivative_array(a, 1e-3), "volumes"),
    (lambda m, a: m.volume_array(a), "pressures"),
]


@pytest.mark.parametrize("value", REFUSED)
def test_only_float64_arrays_are_accepted(holzapfel, value):
    for call, parameter in ARRAY_CALLS:
        with pytest.raises(TypeError) as raised:
            call(holzapfel, value)
        assert raised.value.__notes__ == [f"while processing '{parameter}'"]
        assert type(value).__name__ in str(raised.value)


def test_epsilon_is_converted_as_a_float(holzapfel):
    with pytest.raises(TypeError) as raised:
        holzapfel.bulk_modulus_derivative_array(volumes(3), "small")
    assert raised.value.__notes__ == ["while processing 'epsilon'"]
    # An int is a float argument (1 is 1.0, which the element check refuses);
    # keywords bind as positions do.
    with pytest.raises(errors.EosValidationError, match="^invalid parameter eps: must be smaller"):
        holzapfel.bulk_modulus_derivative_array(volumes=np.array([9.0]), epsilon=1)
    by_keyword = holzapfel.bulk_modulus_derivative_array(epsilon=1e-3, volumes=np.array([9.0]))
    assert by_keyword[0] == holzapfel.bulk_modulus_derivative_scalar(9.0, 1e-3)


def test_subclasses_any_strides_and_zero_dimensions_are_accepted(bm3):
    class Tagged(np.ndarray):
        pass

    base = volumes(24).reshape(4, 6)
    for value in (base.view(Tagged), np.asfortranarray(base), base[::-2, 1::2], np.array(9.0)):
        result = bm3.pressure_array(value)
        assert type(result) is np.ndarray
        assert result.shape == value.shape
        assert np.array_equal(bits(result), bits(scalar_results(bm3, "pressure", value)))


def test_text_signatures():
    assert RtEos.pressure_array.__text_signature__ == "($self, volumes)"
    assert RtEos.bulk_modulus_array.__text_signature__ == "($self, volumes)"
    assert (
        RtEos.bulk_modulus_derivative_array.__text_signature__ == "($self, volumes, epsilon)"
    )
    assert RtEos.volume_array.__text_signature__ == "($self, pressures)"
    assert RtEos.volume_array.__doc__ is None  # the docstring is the signature alone


# ---- the two paths agree with the scalar methods -------------------------------------


@pytest.mark.parametrize(("stem", "model", "extra", "inputs"), METHODS, ids=METHOD_IDS)
def test_results_equal_the_scalar_results_on_both_sides_of_the_threshold(
    request, stem, model, extra, inputs
):
    model = request.getfixturevalue(model)
    method = getattr(model, f"{stem}_array")
    threshold = threshold_of(stem)
    for n in (threshold, threshold + 1):
        x = inputs(n)
        result = method(x, *extra)
        assert result.dtype == np.float64 and result.shape == (n,)
        assert np.array_equal(bits(result), bits(scalar_results(model, stem, x, extra)))


# Whether a call ran on the pool is visible from outside as the pool's threads:
# they appear when it is first used. A fresh process forks one child per
# method, each of which starts without a pool (a forked child makes its own).
THRESHOLD_PROBE = textwrap.dedent(
    """
    import os, sys
    import numpy as np
    from quandorix._vantor import HugoniotEos, RtEos

    def threads():
        return len(os.listdir("/proc/self/task"))

    bm3 = RtEos.bm3(10.0, 160.0, 4.0)
    holz = RtEos.holzapfel(10.0, 160.0, 4.0, 1.0, 10.0)
    hug = HugoniotEos.linear_us_up(10.0, 2.7, 5.35, 1.34, 0.0)
    calls = {
        "pressure_array": (lambda a: bm3.pressure_array(a), 65535),
        "bulk_modulus_array": (lambda a: bm3.bulk_modulus_array(a), 65535),
        "bulk_modulus_derivative_array":
            (lambda a: holz.bulk_modulus_derivative_array(a, 1e-3), 65535),
        "volume_array": (lambda a: bm3.volume_array(a), 511),
        "HugoniotEos.evaluate_array": (lambda a: hug.evaluate_array("pressure", a), 65535),
    }
    for name, (call, threshold) in calls.items():
        pid = os.fork()
        if pid == 0:
            before = threads()
            call(np.full(threshold, 9.0))
            call(np.full((), 9.0))
            serial = threads()
            call(np.full(threshold + 1, 9.0))
            parallel = threads()
            os._exit(0 if before == serial < parallel else 1)
        _, status = os.waitpid(pid, 0)
        print(name, os.waitstatus_to_exitcode(status))
    """
)


def test_the_pool_is_used_only_above_the_threshold():
    run = subprocess.run(
        [sys.executable, "-c", THRESHOLD_PROBE], capture_output=True, text=True, timeout=60
    )
    assert run.returncode == 0, run.stderr
    assert run.stdout.split("\n")[:-1] == [
        "pressure_array 0",
        "bulk_modulus_array 0",
        "bulk_modulus_derivative_array 0",
        "volume_array 0",
        "HugoniotEos.evaluate_array 0",
    ]


# ---- shapes, strides and result arrays ------------------------------------------------

# Views whose memory order differs from their logical order, at a serial size
# and at a parallel size (600 * 120 = 72000 elements).
def strided_views(rows, cols):
    grid = volumes(rows * cols).reshape(rows, cols)
    return {
        "transposed": grid.T,
        "sliced": grid[1::3, ::2],
        "reversed": grid[::-1, ::-1],
        "fortran": np.asfortranarray(grid),
        "broadcast": np.broadcast_to(grid[0], (rows, cols)),
        "column": np.broadcast_to(grid[:, :1], (rows, cols)),
    }


@pytest.mark.parametrize("size", [(6, 5), (600, 120)], ids=["serial", "parallel"])
def test_strided_inputs_are_read_in_logical_order(bm3, size):
    for name, view in strided_views(*size).items():
        for stem in ("pressure", "bulk_modulus"):
            result = getattr(bm3, f"{stem}_array")(view)
            assert result.shape == view.shape, name
            assert np.array_equal(bits(result), bits(scalar_results(bm3, stem, view))), name
    # The solver's threshold is lower: a (40, 20) transposed view is parallel.
    grid = pressures(800).reshape(40, 20).T[::-1]
    assert np.array_equal(bits(bm3.volume_array(grid)), bits(scalar_results(bm3, "volume", grid)))


def test_zero_dimensional_inputs_give_zero_dimensional_results(bm3, holzapfel):
    for result, expected in [
        (bm3.pressure_array(np.array(9.0)), bm3.pressure_scalar(9.0)),
        (bm3.bulk_modulus_array(np.array(9.0)), bm3.bulk_modulus_scalar(9.0)),
        (holzapfel.bulk_modulus_derivative_array(np.array(9.0), 1e-3),
         holzapfel.bulk_modulus_derivative_scalar(9.0, 1e-3)),
        (bm3.volume_array(np.array(50.0)), bm3.volume_scalar(50.0)),
    ]:
        assert type(result) is np.ndarray and result.shape == () and result.dtype == np.float64
        assert result[()] == expected


@pytest.mark.parametrize("shape", [(0,), (4, 0), (0, 3, 2)])
def test_empty_inputs_give_empty_results_of_their_shape(bm3, holzapfel, shape):
    empty = np.empty(shape)
    for result in (
        bm3.pressure_array(empty),
        bm3.bulk_modulus_array(empty),
        bm3.volume_array(empty),
        holzapfel.bulk_modulus_derivative_array(empty, 1e-3),
        # epsilon is checked per element: an empty array never reaches it.
        holzapfel.bulk_modulus_derivative_array(empty, 2.0),
    ):
        assert result.shape == shape and result.dtype == np.float64


def test_epsilon_failure_comes_from_the_first_element(holzapfel):
    with pytest.raises(errors.EosValidationError) as raised:
        holzapfel.bulk_modulus_derivative_array(np.array([9.0]), 2.0)
    assert (raised.value.code, raised.value.field) == ("eos.invalid_parameter", "eps")
    assert str(raised.value) == "invalid parameter eps: must be smaller than one"
    with pytest.raises(errors.EosValidationError) as raised:
        holzapfel.bulk_modulus_derivative_array(np.full(70000, 9.0), 0.0)
    assert str(raised.value) == "invalid parameter eps: must be positive and finite"


@pytest.mark.parametrize("n", [1, 10, 70000], ids=["one", "serial", "parallel"])
def test_results_are_new_c_ordered_writeable_arrays(bm3, n):
    source = volumes(n)
    kept = source.copy()
    for result in (bm3.pressure_array(source), bm3.volume_array(source)):
        assert type(result) is np.ndarray
        assert result.flags.c_contiguous and result.flags.writeable and result.flags.aligned
        # It owns its memory, or its base does; either way not the input's.
        assert result.flags.owndata or result.base is not None
        assert result.base is not source and not np.shares_memory(result, source)
        result[...] = -1.0
        assert np.array_equal(source, kept)


def test_result_memory_outlives_the_call_and_its_views(bm3):
    x = volumes(70000)
    expected = scalar_results(bm3, "pressure", x)
    view = bm3.pressure_array(x)[::7]
    del x
    assert np.array_equal(bits(view), bits(expected[::7]))


# ---- failures ----------------------------------------------------------------------------

# Two failures an element can have, told apart by class, code and field.
VOLUME_INVALID = (errors.EosValidationError, "eos.invalid_state", "volume")
VOLUME_OVERFLOWS = (errors.EosNumericalError, "eos.non_finite_result", None)
PRESSURE_NAN = (errors.EosValidationError, "eos.invalid_state", "pressure")
PRESSURE_UNREACHABLE = (errors.EosValidationError, "eos.outside_invertible_range", None)

FAILING_INPUTS = {
    VOLUME_INVALID: 0.0,
    VOLUME_OVERFLOWS: 1e-300,
    PRESSURE_NAN: np.nan,
    PRESSURE_UNREACHABLE: -1e6,
}


def assert_raises_as(expected, call):
    cls, code, field = expected
    with pytest.raises(errors.QuandorixError) as raised:
        call()
    assert type(raised.value) is cls
    assert (raised.value.code, raised.value.field, raised.value.operation) == (code, field, "eos")


@pytest.mark.parametrize("n", [10, 1000, 70000], ids=["serial", "parallel-volume", "parallel"])
@pytest.mark.parametrize(
    ("stem", "first", "later", "fill"),
    [
        ("pressure", VOLUME_INVALID, VOLUME_OVERFLOWS, 9.0),
        ("pressure", VOLUME_OVERFLOWS, VOLUME_INVALID, 9.0),
        ("bulk_modulus", VOLUME_OVERFLOWS, VOLUME_INVALID, 9.0),
        ("volume", PRESSURE_NAN, PRESSURE_UNREACHABLE, 50.0),
        ("volume", PRESSURE_UNREACHABLE, PRESSURE_NAN, 50.0),
    ],
)
def test_the_lowest_failing_index_is_raised(bm3, n, stem, first, later, fill):
    x = np.full(n, fill)
    x[3] = FAILING_INPUTS[first]
    x[7] = FAILING_INPUTS[later]
    # Later failures spread over the whole range, so that on the pool they
    # fall into many pieces, finished in no particular order.
    x[11::97] = FAILING_INPUTS[later]
    method = getattr(bm3, f"{stem}_array")
    assert_raises_as(first, lambda: method(x))
    # Reversed, the first failure is the other one.
    assert_raises_as(later, lambda: method(x[::-1]))


def test_derivative_is_holzapfel_only_after_conversion(bm3, vinet):
    for model in (bm3, vinet):
        # Conversion comes first: a list is refused before the variant test.
        with pytest.raises(TypeError) as raised:
            model.bulk_modulus_derivative_array([9.0], 1e-3)
        assert raised.value.__notes__ == ["while processing 'volumes'"]
        with pytest.raises(TypeError):
            model.bulk_modulus_derivative_array(np.empty(0), None)
        # Then the variant, before any element, even for an empty array.
        for value in (np.empty(0), np.empty((4, 0)), volumes(70000)):
            with pytest.raises(errors.UnsupportedOperationError) as raised:
                model.bulk_modulus_derivative_array(value, 1e-3)
            assert str(raised.value) == "bulk-modulus derivative is only defined for Holzapfel"
            assert raised.value.code == "operation.unsupported"
            assert raised.value.operation is None and raised.value.field is None


# ---- threads and processes ---------------------------------------------------------------


def test_many_threads_at_once_get_the_serial_results(bm3, vinet, holzapfel):
    # Large (parallel) and small (serial) inputs, each shared by all threads.
    cases = [
        (bm3, "pressure", volumes(80000), ()),
        (vinet, "bulk_modulus", volumes(70000).reshape(7, -1).T, ()),
        (holzapfel, "bulk_modulus_derivative", volumes(66000), (1e-3,)),
        (bm3, "volume", pressures(3000), ()),
        (vinet, "volume", pressures(100), ()),
        (bm3, "pressure", volumes(50), ()),
    ]
    expected = [bits(scalar_results(*case)) for case in cases]
    failing = np.full(70000, 9.0)
    failing[[5, 60000]] = [1e-300, 0.0]
    barrier = threading.Barrier(8)
    mismatches = []

    def work(offset):
        barrier.wait()
        for round_ in range(3):
            for k in range(len(cases)):
                index = (k + offset + round_) % len(cases)
                model, stem, x, extra = cases[index]
                if not np.array_equal(bits(getattr(model, f"{stem}_array")(x, *extra)), expected[index]):
                    mismatches.append(index)
            try:
                bm3.pressure_array(failing)
                mismatches.append("no failure")
            except errors.EosNumericalError:
                pass

    threads = [threading.Thread(target=work, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert mismatches == []


@FORK_IS_MULTITHREADED
def test_a_forked_child_evaluates_on_its_own_pool(bm3):
    p, v = pressures(4000), volumes(70000)
    # The parent's pool exists from here on.
    expected_v, expected_p = bm3.volume_array(p), bm3.pressure_array(v)
    pid = os.fork()
    if pid == 0:
        ok = False
        try:
            # A child stuck on the parent's pool would hang: end it instead.
            signal.alarm(30)
            ok = np.array_equal(bits(bm3.volume_array(p)), bits(expected_v)) and np.array_equal(
                bits(bm3.pressure_array(v)), bits(expected_p)
            )
        finally:
            os._exit(0 if ok else 1)
    _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0


def _child_checks(x, expected):
    signal.alarm(30)
    model = RtEos.bm3(10.0, 160.0, 4.0)
    assert np.array_equal(bits(model.volume_array(x)), bits(expected))
    hugoniot = HugoniotEos.linear_us_up(10.0, 2.7, 5.35, 1.34, 0.0)
    assert hugoniot.evaluate_array("pressure", np.full(70000, 9.0))[-1] == hugoniot.evaluate_scalar(
        "pressure", 9.0
    )


@FORK_IS_MULTITHREADED
def test_multiprocessing_fork_children_evaluate_in_parallel(bm3):
    x = pressures(2000)
    expected = bm3.volume_array(x)
    context = multiprocessing.get_context("fork")
    children = [context.Process(target=_child_checks, args=(x, expected)) for _ in range(3)]
    for child in children:
        child.start()
    for child in children:
        child.join(60)
    assert [child.exitcode for child in children] == [0, 0, 0]


# ---- NumPy that cannot be loaded ------------------------------------------------------------

NUMPY_BLOCKED = textwrap.dedent(
    """
    import sys
    from quandorix._vantor import RtEos
    model = RtEos.bm3(10.0, 160.0, 4.0)
    sys.modules["numpy"] = None
    sys.modules["numpy._core"] = None
    sys.modules["numpy._core._multiarray_umath"] = None
    sys.modules["numpy.core._multiarray_umath"] = None
    for _ in range(2):
        try:
            model.pressure_array([9.0])
        except BaseException as e:
            print(type(e).__module__, type(e).__name__, isinstance(e, RuntimeError), str(e))
    """
)


def test_numpy_that_cannot_be_loaded_is_an_internal_fault():
    run = subprocess.run(
        [sys.executable, "-c", NUMPY_BLOCKED], capture_output=True, text=True, timeout=60
    )
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    # Every attempt tries again, and fails the same way.
    assert len(lines) == 2 and lines[0] == lines[1]
    assert lines[0].startswith("quandorix._vantor InternalFault True NumPy could not be loaded: ")
    assert "ImportError" in lines[0] or "ModuleNotFoundError" in lines[0]
    assert run.stderr.count("quandorix._vantor: internal fault: NumPy could not be loaded") == 2
