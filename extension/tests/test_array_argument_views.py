"""An array argument is viewed (dtype, data, shape, strides) only after every
argument of the call is converted. A later argument's __float__ that gives
the array a new buffer through __setstate__ frees the old one; the call must
then behave exactly as if the array had held its new state from the start:
a result over the new contents or the error those contents give, never the
values of whatever was allocated into the freed buffer.

The sanitized stage of the test run turns a read of the freed buffer into a
heap-use-after-free report."""

import numpy as np
import pytest

import quandorix._vantor as native
from quandorix import errors
from quandorix._vantor import RtEos, ThermalEos

# A value every call accepts where it stands, so that junk read in place of
# an error's contents would give a result instead.
JUNK = 7.5


class Replacing:
    """A float argument whose conversion frees `array`'s buffer, allocates
    arrays of junk of its size, which most likely take the freed memory, and
    then gives `array` the state of `replacement`."""

    def __init__(self, array, replacement, value):
        self.array, self.replacement, self.value = array, replacement, value
        self.junk = []

    def __float__(self):
        old_size = self.array.size
        # A buffer of another size first, so that the replacement's own
        # buffer cannot take the freed one.
        self.array.__setstate__(np.zeros(old_size + 1000).__reduce__()[2])
        self.junk = [np.full(old_size, JUNK) for _ in range(4)]
        self.array.__setstate__(self.replacement.__reduce__()[2])
        return self.value


def outcome(call):
    """What a call gives, comparable bit for bit: the raised exception's type,
    text and notes, or the result's digest."""
    try:
        return ("result", call())
    except Exception as raised:  # noqa: BLE001 - any exception is an outcome
        return ("raised", type(raised), str(raised), getattr(raised, "__notes__", None))


def bits(*arrays):
    return tuple(np.ascontiguousarray(a, dtype=np.float64).view(np.int64).tobytes() for a in arrays)


def summary_digest(s):
    return bits(s.standard_error, s.lower, s.upper)


def fit_digest(r):
    return bits(r.x, r.fun, r.jac) + (r.nfev, r.njev, r.status, r.message)


# ---- the five entry points, each with the array its float argument replaces ----------
# Each builds (the array that is replaced, call(array, value)), where value is
# the float argument after it: the Replacing object, or its float. Every array
# has more than 1 KiB of data: NumPy keeps smaller buffers in a cache of its
# own when they are freed, where the sanitizer cannot see a read of them.

def monte_carlo_summary():
    samples = np.random.default_rng(0).normal(size=(500, 3))
    return samples, lambda s, c: summary_digest(native.monte_carlo_summary(s, c))


def fit_least_squares():
    target = np.linspace(-2.0, 1.5, 160)
    initial = np.linspace(0.5, -0.5, 160)
    lower, upper = np.full(160, -10.0), np.full(160, 10.0)

    def call(x0, f_scale):
        result = native.fit_least_squares(lambda x: x - target, x0, lower, upper, loss="soft_l1",
                                          f_scale=f_scale)
        return fit_digest(result)

    return initial, call


# A BM3 data set of 160 points; the pressures are replaced.
V0, K0, K0_PRIME = 112.98, 37.1, 6.0
VOLUMES = np.linspace(0.8 * V0, V0, 160)


def bm3_pressures(volumes):
    x = volumes / V0
    return 1.5 * K0 * (x ** (-7 / 3) - x ** (-5 / 3)) * (1 + 0.75 * (K0_PRIME - 4) * (x ** (-2 / 3) - 1))


def fit_rt_eos_native():
    pressures = bm3_pressures(VOLUMES)
    sigma = np.full(VOLUMES.size, 0.05)
    start = np.array([112.0, 30.0, 5.0])

    def call(p, f_scale):
        result = native.fit_rt_eos_native(
            RtEos.bm3(*start), ["V0", "K0", "K0_prime"], start, np.array([50.0, 1.0, -10.0]),
            np.array([200.0, 500.0, 20.0]), p, VOLUMES, sigma, loss="huber", f_scale=f_scale)
        return fit_digest(result) + bits(result.predicted_pressure)

    return pressures, call


# Large enough for the parallel copy of the input (2^19 elements or more).
CONFINED_PAIRS = 1 << 19


def volume_with_dac_confinement_array():
    model = ThermalEos.linear_thermal_pressure(RtEos.vinet(1.1248, 160.2, 3.99), 300.0, 0.0045)
    rng = np.random.default_rng(3)
    cold_pressures = rng.uniform(0.0, 80.0, CONFINED_PAIRS)
    temperatures = rng.uniform(300.0, 2500.0, CONFINED_PAIRS)
    return cold_pressures, lambda p, f_dac: bits(
        model.volume_with_dac_confinement_array(p, temperatures, f_dac))


def bulk_modulus_derivative_array():
    model = RtEos.holzapfel(10.0, 160.0, 4.0, 1.0, 10.0)
    volumes = np.linspace(7.0, 10.5, 1000)
    return volumes, lambda v, epsilon: bits(model.bulk_modulus_derivative_array(v, epsilon))


ENTRY_POINTS = {
    "monte_carlo_summary": (monte_carlo_summary, 0.9),
    "fit_least_squares": (fit_least_squares, 0.5),
    "fit_rt_eos_native": (fit_rt_eos_native, 0.5),
    "volume_with_dac_confinement_array": (volume_with_dac_confinement_array, 0.4),
    "bulk_modulus_derivative_array": (bulk_modulus_derivative_array, 1e-3),
}


# ---- what the array is given ------------------------------------------------------------
# Each maps the original array to its replacement.

REPLACEMENTS = {
    # New values, same shape: the result is over them.
    "new_values": lambda a: a * 1.01 if a.ndim == 1 else a[::-1] * 1.01,
    # Fewer elements and dimensions: the call's own shape or length check,
    # or a result over them.
    "sixteen_zeros": lambda a: np.zeros(16),
    # Another dtype: the conversion's TypeError, with its note.
    "int64": lambda a: np.ones(a.shape, dtype=np.int64),
}


@pytest.mark.parametrize("replacement", REPLACEMENTS)
@pytest.mark.parametrize("entry", ENTRY_POINTS)
def test_a_later_conversion_replacing_the_array_is_seen(entry, replacement):
    make, value = ENTRY_POINTS[entry]
    array, call = make()
    hostile = Replacing(array, np.ascontiguousarray(REPLACEMENTS[replacement](array)), value)
    got = outcome(lambda: call(array, hostile))
    assert hostile.junk, "the replacement did not run"
    # The oracle: the same call with the array as it is now from the start.
    assert got == outcome(lambda: call(array, value))


def test_samples_made_one_dimensional_by_a_later_conversion_are_refused():
    samples = np.random.default_rng(0).normal(size=(500, 3))
    hostile = Replacing(samples, np.zeros(16), 0.9)
    with pytest.raises(errors.ValidationError) as caught:
        native.monte_carlo_summary(samples, hostile)
    assert str(caught.value) == "samples must be two-dimensional"
