"""Every public entry point of quandorix._vantor under hostile input.

The entry points are discovered from the module (``__all__``, and every
public static method, method and getter of every class it lists, plus the
classes' own ``__repr__``); a table below gives each one a row, and a test
fails when the module has an entry point, or an entry point has a parameter,
that the tables do not cover, so nothing added later escapes the sweep.

Each example binds a call from drawn arguments: mostly plausible values with
special floats mixed in (NaN, infinities, signed zeros, subnormals, 1e308),
and otherwise wrong types, numbers whose float or index conversion raises,
arrays of every dtype, shape (0-d, empty, 5-d) and layout (negative, zero and
unaligned strides, read-only, Fortran order, subclasses), random model
parameters and option strings. Then it checks:

- the call returns or raises; nothing crashes or hangs (a watchdog ends the
  process if a test runs far too long);
- an exception is a class of quandorix.errors, or TypeError, ValueError,
  OverflowError (MemoryError where an allocation limit is specified), or the
  very exception an argument's own conversion raised; its message is not
  empty; a conversion failure is the one of the first unconvertible argument
  in signature order, with the note naming it;
- every returned float and array element is finite;
- an array method's result equals the scalar method's results bit for bit,
  and a failing array raises what the scalar method raises for its first
  failing element (class, message, code, operation, field);
- the arguments are unchanged afterwards.

QUANDORIX_SWEEP_EXAMPLES sets the examples per entry point (a small number by
default, so that the sweep takes a small share of the test run). The examples
are the same on every run unless QUANDORIX_SWEEP_SEED asks for others
(sweep_seed.py); with -s the run ends with a digest of every call it made,
which two runs of the same seed share.
"""

import collections
import faulthandler
import hashlib
import inspect
import math
import os
import re
import sys
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest
from hypothesis import HealthCheck, given, seed, settings
from hypothesis import strategies as st

import entry_point_catalogue as catalogue
import quandorix._vantor as native
import sweep_seed
from quandorix import errors
from thermal_support import QUANTITY_NAMES as THERMAL_QUANTITIES

discovered_entry_points = catalogue.discovered_entry_points
GOOD_RT_PARAMETERS = catalogue.GOOD_RT_PARAMETERS
GOOD_HUGONIOT = catalogue.GOOD_HUGONIOT
GOOD_THERMAL_ARGUMENTS = catalogue.GOOD_THERMAL_ARGUMENTS
good_rt = catalogue.good_rt
good_thermal = catalogue.good_thermal
thermal_constructors = catalogue.thermal_constructors

EXAMPLES = int(os.environ.get("QUANDORIX_SWEEP_EXAMPLES", "25"))
SWEEP = settings(
    max_examples=EXAMPLES,
    deadline=None,
    database=None,
    suppress_health_check=list(HealthCheck),
)
# The array sizes on both sides of each parallel threshold get fewer examples:
# each one evaluates up to 65536 scalar twins.
THRESHOLD_SWEEP = settings(SWEEP, max_examples=max(2, EXAMPLES // 8))

# A call that takes minutes is a hang: end the process with every thread's
# traceback rather than wait for the CI's own timeout.
WATCHDOG_SECONDS = 300 + 10 * EXAMPLES


# Outcomes per entry point ("returned", "module error", "conversion error",
# "binding error"), printed when the module's tests end (visible with -s).
OUTCOMES = collections.defaultdict(collections.Counter)
# Every call the sweep made, in order, as describe_call gives it.
CALLS_DIGEST = hashlib.sha256()


@pytest.fixture(scope="module", autouse=True)
def outcome_table():
    yield
    print("\nexamples per entry point (returned / module error / conversion / binding):")
    for entry in sorted(OUTCOMES):
        c = OUTCOMES[entry]
        print(f"  {entry:52s} {sum(c.values()):6d}  {c['returned']:5d} {c['module error']:5d} "
              f"{c['conversion error']:5d} {c['binding error']:5d}")
    print(f"  {'total':52s} {sum(sum(c.values()) for c in OUTCOMES.values()):6d}")
    print(f"seed {sweep_seed.SEED}; digest of the calls made: {CALLS_DIGEST.hexdigest()[:32]}")


_ADDRESS = re.compile(r" at 0x[0-9a-fA-F]+")


def stable_description(value):
    """A text for a drawn argument that is the same in every process that
    drew it: values where they are plain, without the addresses of default
    reprs."""
    if isinstance(value, np.ndarray):
        # The first row of the last axis: a view of a few elements can have a
        # size beyond any allocation, and flat iteration takes at most 32
        # dimensions.
        if value.size == 0 or value.ndim == 0:
            leading = value.reshape(-1)
        else:
            leading = value[(0,) * (value.ndim - 1) + (slice(0, 256),)]
        if value.dtype.hasobject:
            content = stable_description(leading.tolist())
        else:
            content = hashlib.sha256(leading.tobytes()).hexdigest()[:16]
        return (f"{type(value).__name__}({value.dtype.str}, {value.shape}, {value.strides}, "
                f"{value.flags.writeable}, {content})")
    if isinstance(value, (list, tuple)):
        return f"{type(value).__name__}({', '.join(map(stable_description, value))})"
    if isinstance(value, dict):
        return "{" + ", ".join(f"{k}: {stable_description(v)}" for k, v in value.items()) + "}"
    if type(value) is float:
        return value.hex()
    try:
        text = repr(value)
    except Exception:
        text = ""
    return f"{type(value).__qualname__}:{_ADDRESS.sub('', text)}"


def describe_call(entry, args, kwargs):
    return f"{entry} {stable_description(args)} {stable_description(kwargs)}\n".encode()


@pytest.fixture(autouse=True)
def watchdog():
    faulthandler.dump_traceback_later(WATCHDOG_SECONDS, exit=True, file=sys.__stderr__)
    yield
    faulthandler.cancel_dump_traceback_later()


# ---- entry points and their parameters ----------------------------------------------


def member_of(entry):
    owner, _, member = entry.partition(".")
    return (getattr(native, owner), member) if member else (native, owner)


def member_kind(entry):
    cls, member = member_of(entry)
    if cls is native:
        return "function"
    if member == "__repr__":
        return "repr"
    raw = vars(cls)[member]
    if isinstance(raw, staticmethod):
        return "constructor"
    if type(raw).__name__ == "getset_descriptor":
        return "getter"
    return "method"


def parameters(entry):
    """(name, has a None default, has any default) of the callable's text
    signature, without self."""
    cls, member = member_of(entry)
    function = getattr(cls, member)
    result = []
    for parameter in inspect.signature(function).parameters.values():
        if parameter.name in ("self", "$self"):
            continue
        has_default = parameter.default is not inspect.Parameter.empty
        result.append((parameter.name, has_default and parameter.default is None, has_default))
    return result


# Kinds of argument; how each is drawn and converted is below.
FLOAT, STR, ARRAY, BOOL, COUNT, RT_MODEL, THERMAL_MODEL, NAMES, CALLABLE = (
    "float", "str", "array", "bool", "count", "rt_model", "thermal_model", "names", "callable")

FLOAT_PARAMETERS = set(
    "v0 k0 k0_prime k0_double_prime k_infinity_prime n z volume epsilon pressure bulk_modulus "
    "c0 c2 rho0 s p0 value first second cold_pressure temperature f_dac confidence f_scale "
    "tr theta0 gamma0 q a m cvmax b gamma_inf beta anharmonic_a anharmonic_m electronic_e "
    "electronic_g alpha_kt alpha_kt_ref dk_dt_v eta0 c1 c3 c4 c5 alpha0 dk_dt alpha1 beta1 "
    "beta2 beta3 kprime_log_coefficient theta theta_b1 d_b1 m_b1 theta_b2 d_b2 m_b2 theta_e1 "
    "m_e1 theta_e2 m_e2 defect_h defect_s qe1o me1 qe2o me2 delta t a_0 g e_0 qbo d mb qb1o "
    "d1 mb1".split())
ARRAY_PARAMETERS = set(
    "volumes pressures values cold_pressures temperatures initial lower upper jacobian "
    "covariance state_variance samples pressure_sigma volume_sigma temperature_sigma "
    "observation_cholesky".split())
OPTION_VALUES = {
    "debye_temperature_law": ("integrated_gruneisen", "variable_exponent"),
    "thermal_pressure_reference": ("reference_temperature", "reference_isentrope",
                                   "absolute_zero"),
    "thermal_expansion_law": ("constant", "linear_temperature", "linear_reference_temperature"),
    "reference_volume_law": ("integrated_expansivity", "linear_temperature", "berman"),
    "bulk_modulus_law": ("linear_temperature", "reciprocal_cubic"),
    "loss": ("linear", "soft_l1", "huber", "cauchy", "arctan"),
}
HUGONIOT_QUANTITIES = (
    "volume", "density", "pressure", "shock_velocity", "tangent_modulus", "particle_velocity",
    "volume_from_particle_velocity", "specific_internal_energy_change",
    "pressure_from_particle_velocity", "shock_velocity_from_particle_velocity")
# Where one parameter name means different things in different entry points.
KIND_OVERRIDES = {
    "ThermalEos.evaluate_array.first": ARRAY,
    "ThermalEos.evaluate_array.second": ARRAY,
    "fit_rt_eos_native.model": RT_MODEL,
    "fit_thermal_eos_native.model": THERMAL_MODEL,
    "fit_rt_eos_native.pressure": ARRAY,
    "fit_rt_eos_native.volume": ARRAY,
    "fit_thermal_eos_native.pressure": ARRAY,
    "fit_thermal_eos_native.volume": ARRAY,
    "fit_thermal_eos_native.temperature": ARRAY,
}


def parameter_kind(entry, name):
    if f"{entry}.{name}" in KIND_OVERRIDES:
        return KIND_OVERRIDES[f"{entry}.{name}"]
    if name in FLOAT_PARAMETERS:
        return FLOAT
    if name in ARRAY_PARAMETERS:
        return ARRAY
    if name in OPTION_VALUES or name == "quantity":
        return STR
    return {
        "full_covariance": BOOL,
        "max_nfev": COUNT,
        "global_parameter_count": COUNT,
        "point_count": COUNT,
        "latent_coordinate_count": COUNT,
        "rt_eos": RT_MODEL,
        "parameter_names": NAMES,
        "residual_function": CALLABLE,
    }.get(name)


# Array methods and the scalar method ("twin") that evaluates each element;
# ELEMENT_PARAMETER names the twin's parameter that an array's element is.
ARRAY_TWINS = {
    "RtEos.pressure_array": "RtEos.pressure_scalar",
    "RtEos.bulk_modulus_array": "RtEos.bulk_modulus_scalar",
    "RtEos.bulk_modulus_derivative_array": "RtEos.bulk_modulus_derivative_scalar",
    "RtEos.volume_array": "RtEos.volume_scalar",
    "HugoniotEos.evaluate_array": "HugoniotEos.evaluate_scalar",
    "ThermalEos.evaluate_array": "ThermalEos.evaluate_scalar",
    "ThermalEos.volume_with_dac_confinement_array": "ThermalEos.volume_with_dac_confinement_scalar",
}
ELEMENT_PARAMETER = {"volumes": "volume", "pressures": "pressure", "values": "value",
                     "first": "first", "second": "second", "cold_pressures": "cold_pressure",
                     "temperatures": "temperature"}
PARALLEL_THRESHOLDS = {
    "RtEos.pressure_array": 65535,
    "RtEos.bulk_modulus_array": 65535,
    "RtEos.bulk_modulus_derivative_array": 65535,
    "RtEos.volume_array": 511,
    "HugoniotEos.evaluate_array": 65535,
    "ThermalEos.evaluate_array": 2047,
    "ThermalEos.volume_with_dac_confinement_array": 2047,
}
# Entry points whose result matrices are sized by the input, where a size
# that cannot be allocated is a MemoryError.
MEMORY_ERROR_ALLOWED = {"LeastSquaresResult.jac", "LeastSquaresResult.parameter_covariance"}

def present(entry):
    owner, _, member = entry.partition(".")
    if owner not in native.__all__:
        return False
    return not member or member in vars(getattr(native, owner))


# ---- hostile values -------------------------------------------------------------------


class HostileError(Exception):
    """Raised by the hostile numbers' own conversions; must reach the caller unchanged."""


class FloatRaises:
    def __float__(self):
        raise HostileError("__float__ refused")


class IndexRaises:
    def __index__(self):
        raise HostileError("__index__ refused")


class FloatDividesByZero:
    def __float__(self):
        return 1 / 0


class FloatReturnsText:
    def __float__(self):
        return "1.0"


class IndexOnly:
    def __index__(self):
        return 7


class HugeIndex:
    def __index__(self):
        return 10**400


class FloatSubclass(float):
    """A float subclass whose __float__ raises: the float value is used."""

    def __float__(self):
        raise HostileError("never called for a float subclass")


class TextSubclass(str):
    pass


class ArraySubclass(np.ndarray):
    pass


class FakeNumpyBool:
    """A class that claims to be numpy.bool and cannot give its truth value."""

    def __bool__(self):
        raise HostileError("__bool__ refused")


FakeNumpyBool.__module__ = "numpy"
FakeNumpyBool.__name__ = FakeNumpyBool.__qualname__ = "bool"


class SequenceItemRaises:
    def __len__(self):
        return 2

    def __getitem__(self, index):
        raise HostileError("__getitem__ refused")


SPECIAL_FLOATS = [0.0, -0.0, math.nan, -math.nan, math.inf, -math.inf, 5e-324, -5e-324,
                  2.2250738585072014e-308, 1e-300, 1e308, -1e308, 1.7976931348623157e308,
                  1.0, -1.0, 2.0, 0.5]
HOSTILE_NUMBERS = [
    None, "1.0", b"1.0", [1.0], (1.0,), {}, 1j, object(), np.array([1.0, 2.0]),
    FloatRaises(), IndexRaises(), FloatDividesByZero(), FloatReturnsText(), IndexOnly(),
    HugeIndex(), FloatSubclass(2.5), Decimal("sNaN"), Decimal("1.5"), Fraction(10**400, 3),
    Fraction(1, 3), 10**400, -(10**400), 3, True, np.float32(1.5), np.int64(-3),
    np.float64(math.nan), np.array(2.0),
]
WRONG_ARRAYS = (
    [np.zeros(3, dtype=np.dtype(code)) for code in sorted(
        {np.dtype(t).str for t in set(np.sctypeDict.values())} - {"<f8"})]
    + [np.zeros(3, dtype=">f8"), np.zeros(3, dtype=[("x", "<f8")]), [1.0, 2.0], (1.0,), 1.0,
       np.float64(1.0), memoryview(b"\0" * 8), b"\0" * 8, None, "1.0", FloatRaises()]
)
WEIRD_TEXTS = ["", " ", "\x00", "pressure\x00", "\ud800", "é" * 3, "x" * 100_000,
               TextSubclass("pressure"), TextSubclass("linear"), b"linear", None, 1, ["volume"]]


def near_misses(names):
    """Texts that differ from an accepted name by case, a blank, a prefix or a suffix."""
    out = []
    for name in names:
        out += [name.upper(), name.capitalize(), f" {name}", f"{name} ", name[:-1], f"{name}s"]
    return out


special_floats = st.sampled_from(SPECIAL_FLOATS)
any_floats = st.floats(allow_nan=True, allow_infinity=True)


def floats_between(low, high):
    return st.floats(min_value=low, max_value=high, allow_nan=False, allow_infinity=False)


def float_values(plausible):
    """Mostly plausible, sometimes special or arbitrary, rarely not a float at all."""
    return st.one_of(
        plausible, plausible, plausible, plausible, special_floats, any_floats,
        st.sampled_from(HOSTILE_NUMBERS),
    )


# ---- arrays of every shape and layout -------------------------------------------------

SHAPES = st.one_of(
    st.sampled_from([(), (0,), (4, 0), (0, 3, 2), (1,), (2, 1, 2, 1, 2), (1,) * 64]),
    st.lists(st.integers(1, 4), min_size=1, max_size=2).map(tuple),
    st.lists(st.integers(1, 2), min_size=5, max_size=5).map(tuple),
)
LAYOUTS = ("c", "fortran", "reversed", "strided", "zero_stride", "unaligned", "subclass",
           "metadata")


def laid_out(values, shape, layout, read_only):
    """A float64 array of the shape holding values in logical order, in the layout."""
    logical = np.array(values, dtype=np.float64).reshape(shape)
    if layout == "fortran":
        array = np.array(logical, order="F")  # asfortranarray would make 0-d 1-d
    elif layout == "reversed" and logical.ndim:
        flipped = np.flip(logical).copy()
        array = np.flip(flipped)  # negative strides on every axis
    elif layout == "strided" and logical.ndim:
        wide = np.zeros(shape[:-1] + (2 * shape[-1] + 1,))
        wide[..., 1::2] = logical
        array = wide[..., 1::2]
    elif layout == "zero_stride" and logical.size:
        # Every element is the first one, repeated through zero strides
        # (as_strided, since broadcast_to stops at 32 dimensions).
        array = np.lib.stride_tricks.as_strided(np.array(logical.reshape(-1)[0]), shape,
                                                (0,) * len(shape), writeable=False)
    elif layout == "unaligned":
        raw = np.zeros(logical.size * 8 + 1, dtype=np.uint8)
        array = raw[1:].view(np.float64).reshape(shape)
        array[...] = logical
    elif layout == "subclass":
        array = logical.view(ArraySubclass)
    elif layout == "metadata":
        # A dtype equivalent to float64 that is not the float64 dtype object.
        array = logical.astype(np.dtype(np.float64, metadata={"unit": "GPa"}))
    else:
        array = logical.copy()
    if read_only and array.flags.writeable:
        array.setflags(write=False)
    return array


@st.composite
def float64_arrays(draw, elements, max_size=32):
    shape = draw(SHAPES.filter(lambda s: math.prod(s) <= max_size))
    size = math.prod(shape)
    values = draw(st.lists(elements, min_size=size, max_size=size))
    layout = draw(st.sampled_from(LAYOUTS))
    return laid_out(values, shape, layout, draw(st.booleans()))


# Arrays of 2^59 elements through zero strides: no result or copy of them can
# be allocated (2^62 bytes and more), so every call that needs one raises
# MemoryError, and one that walked them element by element would hang. The
# address sanitizer's operator new reports such an allocation and ends the
# process instead of throwing, so the sanitized run leaves them out.
UNDER_ADDRESS_SANITIZER = "libasan" in open("/proc/self/maps").read()
HUGE_ARRAYS = [] if UNDER_ADDRESS_SANITIZER else [
    np.broadcast_to(np.array(9.0), (2**59,)), np.broadcast_to(np.array(9.0), (2**30, 2**29))]


def is_huge(value):
    return isinstance(value, np.ndarray) and value.size > 2**32


def array_values(elements, **kw):
    """Mostly float64 arrays of any layout, sometimes anything else, rarely huge."""
    arrays = float64_arrays(elements, **kw)
    huge = [st.sampled_from(HUGE_ARRAYS)] if HUGE_ARRAYS else []
    return st.one_of(arrays, arrays, arrays, arrays, arrays, st.sampled_from(WRONG_ARRAYS), *huge)


def array_elements(plausible):
    return st.one_of(plausible, plausible, plausible, special_floats)


# ---- conversions as the binding applies them ---------------------------------------------


def float_conversion_error(value):
    """The exception class the interpreter's float conversion raises, or None."""
    if isinstance(value, float):
        return None
    cls = type(value)
    convert = getattr(cls, "__float__", None)
    if convert is not None:
        try:
            result = convert(value)
        except Exception as error:
            return type(error)
        return None if isinstance(result, float) else TypeError
    index = getattr(cls, "__index__", None)
    if index is None:
        return TypeError
    try:
        float(index(value))
    except Exception as error:
        return type(error)
    return None


def count_conversion_error(value):
    index = getattr(type(value), "__index__", None)
    if index is None:
        return TypeError
    try:
        integer = index(value)
    except Exception as error:
        return type(error)
    return None if 0 <= integer < 2**64 else OverflowError


def str_conversion_error(value):
    if not isinstance(value, str):
        return TypeError
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        return UnicodeEncodeError
    return None


def is_float64_array(value):
    return isinstance(value, np.ndarray) and value.dtype == np.dtype(np.float64)


def conversion_error(kind, optional, value):
    """The exception class the argument's conversion raises, None when it
    converts, or ... when it fails with a class this table does not predict
    (the hostile sequences of name_lists, which all fail)."""
    if optional and value is None:
        return None
    if kind == FLOAT:
        return float_conversion_error(value)
    if kind == STR:
        return str_conversion_error(value)
    if kind == ARRAY:
        return None if is_float64_array(value) else TypeError
    if kind == COUNT:
        return count_conversion_error(value)
    if kind == BOOL:
        if isinstance(value, (bool, np.bool_)):
            return None
        return HostileError if isinstance(value, FakeNumpyBool) else TypeError
    if kind == RT_MODEL:
        return None if isinstance(value, native.RtEos) else TypeError
    if kind == THERMAL_MODEL:
        return None if isinstance(value, getattr(native, "ThermalEos", ())) else TypeError
    if kind == NAMES:
        if isinstance(value, (list, tuple)):
            if all(isinstance(item, str) for item in value):
                return next((UnicodeEncodeError for item in value
                             if str_conversion_error(item)), None)
            return TypeError
        return TypeError if isinstance(value, (str, int, float, type(None))) else ...
    return None  # CALLABLE: anything binds


# ---- outcome checks ----------------------------------------------------------------------

def assert_raised_by_the_module(entry, error, huge_input=False):
    """A failure of the module's own checks or computations. A MemoryError
    (with the interpreter's empty message) is one only where an allocation
    sized by the input can fail."""
    cls = type(error)
    if cls is MemoryError and (entry in MEMORY_ERROR_ALLOWED or huge_input):
        return
    assert str(error), f"{entry}: {cls.__name__} with an empty message"
    assert cls.__module__ == "quandorix.errors" and isinstance(error, errors.QuandorixError), (
        f"{entry} raised {cls.__module__}.{cls.__name__}: {error}")
    assert isinstance(error.code, str) and re.fullmatch(r"[a-z_]+\.[a-z_]+", error.code), (
        entry, error.code)
    assert error.operation in (None, "eos", "fit"), (entry, error.operation)
    assert error.field is None or (isinstance(error.field, str) and error.field), entry
    assert not getattr(error, "__notes__", None), (entry, error.__notes__)


def assert_finite_result(entry, value):
    if isinstance(value, float):
        assert math.isfinite(value), (entry, value)
    elif isinstance(value, np.ndarray):
        assert value.dtype == np.float64, (entry, value.dtype)
        assert value.flags.c_contiguous and value.flags.writeable, entry
        assert np.all(np.isfinite(value)), (entry, value)


def bits(array):
    return np.ascontiguousarray(array, dtype=np.float64).view(np.int64)


def squares_overflow(value):
    """A float64 array holding a finite value whose square overflows."""
    if not is_float64_array(value) or is_huge(value) or value.size == 0:
        return False
    finite = np.abs(value[np.isfinite(value)])
    return finite.size > 0 and finite.max() > 2.0**511


def same_failure(actual, expected):
    """The same exception as far as a caller can tell."""
    assert type(actual) is type(expected), (actual, expected)
    assert str(actual) == str(expected) and actual.args == expected.args
    for attribute in ("code", "operation", "field"):
        assert getattr(actual, attribute, None) == getattr(expected, attribute, None), attribute


def model_state(model):
    """The repr and one evaluation, to the bit: a model must never change."""
    def probe(call):
        try:
            return float(call()).hex()
        except Exception as error:
            return f"{type(error).__name__}: {error}"

    cls = type(model).__name__
    if cls == "RtEos":
        volume = 0.9 * model.reference_volume
        return repr(model), model.reference_volume.hex(), probe(
            lambda: model.pressure_scalar(volume)), probe(lambda: model.volume_scalar(1.0))
    if cls == "ThermalEos":
        return repr(model), probe(lambda: model.evaluate_scalar("pressure", 9.0, 1000.0))
    return repr(model)


class Snapshot:
    """Contents, flags and layout of every array and model among the arguments."""

    def __init__(self, values):
        self.items = [(value, self.state(value)) for value in values]

    @staticmethod
    def state(value):
        if isinstance(value, np.ndarray):
            if is_huge(value):  # zero strides over one element
                contents = value.flat[0].tobytes()
            elif value.dtype == object:
                contents = [id(item) for item in value.ravel()]
            else:
                contents = value.tobytes(order="C")
            return ("array", contents, value.shape, value.strides, value.flags.writeable,
                    value.__array_interface__["data"][0])
        if isinstance(value, list):
            return ("list", list(value))
        if type(value).__module__ == "quandorix._vantor":
            return ("model", model_state(value))
        return None

    def assert_unchanged(self, entry):
        for value, before in self.items:
            assert self.state(value) == before, f"{entry} changed an argument"


# ---- models --------------------------------------------------------------------------

# Plausible values of the numeric parameters, as multiples where they depend on
# V0 (volumes are drawn relative to the model's V0).
PLAUSIBLE = {
    "v0": floats_between(0.5, 50.0), "k0": floats_between(1.0, 500.0),
    "k0_prime": floats_between(1.1, 8.0), "k0_double_prime": floats_between(-0.2, 0.0),
    "k_infinity_prime": floats_between(1.0, 4.0), "n": floats_between(0.5, 5.0),
    "z": floats_between(1.0, 100.0), "epsilon": floats_between(1e-6, 0.5),
    "pressure": floats_between(-30.0, 800.0), "cold_pressure": floats_between(-30.0, 800.0),
    "bulk_modulus": floats_between(1.0, 1000.0), "rho0": floats_between(0.5, 20.0),
    "s": floats_between(0.5, 3.0), "p0": floats_between(0.0, 2.0),
    "temperature": floats_between(1.0, 5000.0), "tr": floats_between(100.0, 1000.0),
    "f_dac": floats_between(0.0, 0.99), "confidence": floats_between(0.0, 1.0),
    "f_scale": floats_between(1e-3, 10.0), "theta0": floats_between(100.0, 1500.0),
    "theta": floats_between(100.0, 1500.0), "gamma0": floats_between(0.5, 3.0),
    "q": floats_between(0.1, 3.0), "cvmax": floats_between(1.0, 100.0),
}


def plausible(name, v0=10.0):
    if name in ("volume", "value"):
        return floats_between(0.2, 1.6).map(lambda x: x * v0)
    if name == "first" or name == "second":
        return st.one_of(floats_between(0.2, 1.6).map(lambda x: x * v0),
                         floats_between(1.0, 4000.0), floats_between(-10.0, 500.0))
    return PLAUSIBLE.get(name, st.one_of(floats_between(-10.0, 10.0),
                                         floats_between(1e-3, 1e3)))


@st.composite
def rt_models(draw, prefer=None):
    """A model of any variant (mostly the preferred one, when given): from
    random parameters when they are accepted, else from good ones."""
    name = draw(st.sampled_from(sorted(GOOD_RT_PARAMETERS)))
    if prefer is not None and not draw(one_in(4)):
        name = prefer
    if draw(st.booleans()):
        arguments = [draw(plausible(p)) for p, _, _ in parameters(f"RtEos.{name}")]
        try:
            return getattr(native.RtEos, name)(*arguments)
        except errors.QuandorixError:
            pass
    return good_rt(name)


@st.composite
def hugoniot_models(draw):
    if draw(st.booleans()):
        arguments = [draw(plausible(p)) for p, _, _ in parameters("HugoniotEos.linear_us_up")]
        try:
            return native.HugoniotEos.linear_us_up(*arguments)
        except errors.QuandorixError:
            pass
    return native.HugoniotEos.linear_us_up(*GOOD_HUGONIOT)


@st.composite
def perturbed(draw, arguments):
    """Good arguments, about half of the numbers scaled by a factor in [0.5, 2]."""
    return tuple(a * draw(floats_between(0.5, 2.0)) if isinstance(a, float) and draw(
        st.booleans()) else a for a in arguments)


@st.composite
def thermal_models(draw):
    """A model of any thermal variant this build has, from perturbed good
    arguments when they are accepted, else from the good ones."""
    name = draw(st.sampled_from(thermal_constructors()))
    isotherm, arguments = GOOD_THERMAL_ARGUMENTS[name]
    constructor = getattr(native.ThermalEos, name)
    if draw(st.booleans()):
        try:
            return constructor(good_rt(isotherm), *draw(perturbed(arguments)))
        except errors.QuandorixError:
            pass
    return constructor(good_rt(isotherm), *arguments)


MODEL_STRATEGIES = {"RtEos": rt_models, "HugoniotEos": hugoniot_models,
                    "ThermalEos": thermal_models}


def model_strategy(cls_name):
    return MODEL_STRATEGIES[cls_name]()


# ---- drawing the arguments of one call ------------------------------------------------------


def reference_volume(model):
    value = getattr(model, "reference_volume", None)
    return value if isinstance(value, float) and math.isfinite(value) and value > 0 else 10.0


def quantity_texts(entry):
    names = THERMAL_QUANTITIES if entry.startswith("ThermalEos") else HUGONIOT_QUANTITIES
    return st.one_of(st.sampled_from(names), st.sampled_from(names), st.sampled_from(names),
                     st.sampled_from(names), st.sampled_from(names), st.sampled_from(names),
                     st.sampled_from(near_misses(names) + WEIRD_TEXTS), st.text(max_size=12))


def residual_functions():
    return st.sampled_from(sorted(RESIDUAL_FUNCTIONS))


@st.composite
def name_lists(draw):
    names = st.sampled_from(["V0", "K0", "K0_prime", "K0_double_prime", "n", "Z", "Tr",
                             "theta0", "gamma0", "q", "alpha_KT", "rt_eos.V0", "rt_eos.K0",
                             "rt_eos.", "", "k0", "\ud800"])
    if draw(st.integers(0, 9)) == 0:
        return draw(st.sampled_from(["V0", SequenceItemRaises(), [1, 2], b"V0", None, {"V0"}]))
    return draw(st.lists(names, max_size=4).map(lambda v: v if draw(st.booleans())
                                                else tuple(v)))


def argument_strategy(entry, name, optional, context):
    """The strategy for one argument; context holds the drawn model's V0."""
    kind = parameter_kind(entry, name)
    v0 = context.get("v0", 10.0)
    if kind == FLOAT:
        values = float_values(plausible(name, v0))
    elif kind == STR:
        if name == "quantity":
            values = quantity_texts(entry)
        else:
            accepted = OPTION_VALUES[name]
            values = st.one_of(st.sampled_from(accepted), st.sampled_from(accepted),
                               st.sampled_from(near_misses(accepted) + WEIRD_TEXTS))
    elif kind == ARRAY:
        values = array_values(array_elements(context.get("elements", plausible(
            ELEMENT_PARAMETER.get(name, name), v0))), max_size=context.get("max_size", 32))
    elif kind == BOOL:
        values = st.sampled_from([True, False, np.bool_(True), 1, 0, None, "True",
                                  FakeNumpyBool()])
    elif kind == COUNT:
        values = st.sampled_from([None] * 15 + [
            0, 1, 3, 20, 2**64 - 1, 2**64, -1, 2.0, True, IndexOnly(), IndexRaises(), HugeIndex(),
            np.int64(5), "3"])
    elif kind == RT_MODEL:
        values = st.one_of(rt_models(), rt_models(), st.sampled_from(
            [None, 1.0, native.HugoniotEos.linear_us_up(*GOOD_HUGONIOT)]))
    elif kind == THERMAL_MODEL:
        values = st.one_of(thermal_models(), thermal_models(), st.sampled_from(
            [None, good_rt("vinet")]))
    elif kind == NAMES:
        values = name_lists()
    elif kind == CALLABLE:
        values = residual_functions().map(lambda key: RESIDUAL_FUNCTIONS[key])
    else:
        raise AssertionError(f"{entry}: no kind for parameter {name}")
    if optional:
        values = st.one_of(st.none(), values)
    return values


# Weighted choices: hypothesis favours the ends of an integer range, so odds
# are drawn from lists.
def one_in(n):
    return st.sampled_from([False] * (n - 1) + [True])


@st.composite
def bound_calls(draw, entry, context):
    """(args, kwargs, [(parameter, kind, optional, value)], well bound).

    Most calls start from a coherent set of arguments (which the entry point
    may accept) and replace a few of them by hostile ones; the rest draw every
    argument on its own."""
    coherent = COHERENT.get(entry)
    if coherent is None and member_kind(entry) == "constructor":
        coherent = coherent_constructor(entry)
    base = draw(coherent(context)) if coherent is not None and draw(one_in(3)) is False else {}
    drawn = []
    # About one coherent argument in six is replaced, at least one per call on
    # average for the long signatures.
    replace_one_in = min(6, max(2, len(parameters(entry))))
    for name, optional, has_default in parameters(entry):
        if base and not draw(one_in(replace_one_in)):
            if name in base:
                value = base[name]
            elif has_default:
                continue  # left to its default, as the coherent call does
            else:
                value = draw(argument_strategy(entry, name, optional, context))
        elif has_default and draw(one_in(4)):
            continue
        else:
            value = draw(argument_strategy(entry, name, optional, context))
        drawn.append((name, parameter_kind(entry, name), optional, value))
    args, kwargs = [], {}
    keyword_from = draw(st.sampled_from(range(len(drawn) + 1)))
    skipped_a_default = len(drawn) < len(parameters(entry))
    for position, (name, _, _, value) in enumerate(drawn):
        # Once a parameter with a default is left out, the later ones go by
        # keyword; otherwise a random tail does.
        if position >= keyword_from or skipped_a_default:
            kwargs[name] = value
        else:
            args.append(value)
    mishap = draw(st.sampled_from(["none"] * 27 + ["keyword", "surplus", "missing"]))
    if mishap == "keyword":
        kwargs["hostile_keyword"] = 1.0
    elif mishap == "surplus" and not skipped_a_default:
        args, kwargs = [value for _, _, _, value in drawn] + [1.0], {}
    elif mishap == "missing":
        required = next(name for name, _, has_default in parameters(entry) if not has_default)
        args = []
        kwargs = {name: value for name, _, _, value in drawn if name != required}
    else:
        return args, kwargs, drawn, True
    return args, kwargs, drawn, False


# ---- running one call ---------------------------------------------------------------------


def call_and_check(entry, function, args, kwargs, drawn, well_bound):
    """Call, then check the outcome; returns (result or None, error or None)."""
    CALLS_DIGEST.update(describe_call(entry, args, kwargs))
    snapshot = Snapshot([value for _, _, _, value in drawn])
    try:
        result, error = function(*args, **kwargs), None
    except BaseException as raised:  # an interrupt or exit escaping a fit is a fault too
        result, error = None, raised
    snapshot.assert_unchanged(entry)

    if not well_bound:
        OUTCOMES[entry]["binding error"] += 1
        assert type(error) is TypeError and not getattr(error, "__notes__", None), (entry, error)
        assert re.search(r"missing|unexpected keyword|positional argument", str(error)), error
        return None, error
    expected_conversion = None
    for name, kind, optional, value in drawn:
        failure = conversion_error(kind, optional, value)
        if failure is not None:
            expected_conversion = (name, failure)
            break
    if expected_conversion is not None:
        name, failure = expected_conversion
        OUTCOMES[entry]["conversion error"] += 1
        assert error is not None, f"{entry}: {name} should not have converted"
        # The conversion's own exception (the binding's TypeError or
        # OverflowError, or whatever the argument's __float__ raised).
        if failure is not ...:
            assert type(error) is failure, (entry, name, error)
        assert str(error), (entry, name, type(error))
        assert getattr(error, "__notes__", None) == [f"while processing '{name}'"], (
            entry, name, error, getattr(error, "__notes__", None))
        return None, error
    if error is not None:
        OUTCOMES[entry]["module error"] += 1
        assert_raised_by_the_module(entry, error, any(is_huge(v) for _, _, _, v in drawn))
        return None, error
    OUTCOMES[entry]["returned"] += 1
    assert_finite_result(entry, result)
    return result, None


def converted(drawn, name):
    for parameter, _, _, value in drawn:
        if parameter == name:
            return value
    return None


def elements_in_order(drawn, array_names):
    arrays = [np.asarray(converted(drawn, name)) for name in array_names]
    flat = [a.ravel() for a in arrays]
    return [tuple(float(f[i]) for f in flat) for i in range(arrays[0].size)]


def expected_array_outcome(entry, model, drawn):
    """What the array method must do, from the scalar twin: ("ok", values) or
    ("raise", exception)."""
    twin = getattr(model, ARRAY_TWINS[entry].split(".")[1])
    twin_parameters = [p for p, _, _ in parameters(ARRAY_TWINS[entry])]
    array_names = [p for p, _, _ in parameters(entry) if parameter_kind(entry, p) == ARRAY]
    arrays = [converted(drawn, p) for p in array_names]
    if len(arrays) == 2 and arrays[0].shape != arrays[1].shape:
        return "raise", errors.ValidationError(
            "native array inputs must have matching broadcasted shapes",
            code="validation.invalid_input")
    if entry == "RtEos.bulk_modulus_derivative_array" and model.model_name != "Holzapfel":
        return "raise", errors.UnsupportedOperationError(
            "bulk-modulus derivative is only defined for Holzapfel", code="operation.unsupported")
    values = []
    for element in elements_in_order(drawn, array_names):
        by_element = dict(zip((ELEMENT_PARAMETER[n] for n in array_names), element))
        call = [by_element[p] if p in by_element else converted(drawn, p)
                for p in twin_parameters]
        try:
            values.append(twin(*call))
        except Exception as error:
            return "raise", error
    return "ok", values


def check_array_twin(entry, model, drawn, result, error):
    outcome, expected = expected_array_outcome(entry, model, drawn)
    array_names = [p for p, _, _ in parameters(entry) if parameter_kind(entry, p) == ARRAY]
    if outcome == "raise":
        assert error is not None, f"{entry} returned where the scalar twin raised {expected!r}"
        same_failure(error, expected)
        return
    assert error is None, f"{entry} raised {error!r} where every scalar twin returned"
    shape = converted(drawn, array_names[0]).shape
    assert isinstance(result, np.ndarray) and result.shape == shape, (entry, result)
    assert np.array_equal(bits(result).ravel(), bits(np.array(expected, dtype=np.float64)))
    for name in array_names:
        assert not np.shares_memory(result, converted(drawn, name))


# ---- result objects and their getters -----------------------------------------------------


def linear_residuals(n, m=3):
    rows = np.arange(1.0, m * n + 1.0).reshape(m, n) / (m * n)

    def residual(x):
        return rows @ x - 1.0

    return residual


# The solver evaluates a residual wherever the drawn start and bounds let it,
# out to the largest doubles; the helpers' own arithmetic has to stay finite
# there. x**2 passes the largest double beyond |x| ~ 1.34e154, so the square is
# taken of x clipped to 1e154: the same bits wherever the square is finite, and
# a plateau near 1e308 beyond.
SQUARED_MAGNITUDE_LIMIT = 1e154
# "huge" scales by 1e308: this is the largest factor whose product is finite,
# so clipping to it keeps every value that was finite and tops the rest at the
# largest double.
HUGE_FACTOR_LIMIT = sys.float_info.max / 1e308
FLOAT32_MAX = float(np.finfo(np.float32).max)


def make_residual(kind):
    def residual(x):
        x = np.asarray(x)
        square = np.clip(x, -SQUARED_MAGNITUDE_LIMIT, SQUARED_MAGNITUDE_LIMIT) ** 2
        base = np.concatenate([x - 0.5, square - 0.25])
        if kind == "good":
            return base
        if kind == "shaped":
            return base.reshape(2, -1)
        if kind == "raises":
            raise HostileError("residual refused")
        if kind == "interrupt":
            raise KeyboardInterrupt
        if kind == "exit":
            raise SystemExit(3)
        if kind == "list":
            return list(base)
        if kind == "none":
            return None
        if kind == "float32":
            # Clipped first: a cast past the float32 range is an overflow too.
            return np.clip(base, -FLOAT32_MAX, FLOAT32_MAX).astype(np.float32)
        if kind == "nan":
            return base * math.nan
        if kind == "huge":
            return np.clip(base, -HUGE_FACTOR_LIMIT, HUGE_FACTOR_LIMIT) * 1e308
        if kind == "empty":
            return np.zeros(0)
        if kind == "growing":
            residual.calls = getattr(residual, "calls", 0) + 1
            return np.zeros(residual.calls)
        if kind == "mutates_input":
            x[...] = 7.0
            return base
        if kind == "reentrant":
            inner = native.fit_least_squares(make_residual("good"), np.array([0.1]),
                                             np.array([-1.0]), np.array([1.0]), max_nfev=5)
            return base + 0.0 * inner.x[0]
        if kind == "reversed":
            return base[::-1]
        if kind == "readonly":
            base.setflags(write=False)
            return base
        raise AssertionError(kind)

    return residual


RESIDUAL_FUNCTIONS = {kind: make_residual(kind) for kind in (
    "good", "shaped", "raises", "interrupt", "exit", "list", "none", "float32", "nan", "huge",
    "empty", "growing", "mutates_input", "reentrant", "reversed", "readonly")}
RESIDUAL_FUNCTIONS["not_callable"] = 3
RESIDUAL_FUNCTIONS["linear"] = linear_residuals(2)


@st.composite
def least_squares_results(draw):
    for entry in ("fit_rt_eos_native", "fit_thermal_eos_native"):
        if present(entry) and draw(one_in(3)):
            try:
                return getattr(native, entry)(**draw(COHERENT[entry]({})))
            except errors.QuandorixError:
                pass
    n = draw(st.integers(1, 3))
    initial = np.array(draw(st.lists(floats_between(-1.0, 1.0), min_size=n, max_size=n)))
    kind = draw(st.sampled_from(["good", "shaped", "reversed", "huge"]))
    loss = draw(st.sampled_from(OPTION_VALUES["loss"]))
    max_nfev = draw(st.sampled_from([None, 1, 3, 50]))
    structured = {}
    if draw(st.booleans()) and n >= 2:
        structured = dict(global_parameter_count=n - 1, point_count=1, latent_coordinate_count=1)
    try:
        return native.fit_least_squares(make_residual(kind), initial, initial - 2.0,
                                        initial + 2.0, loss=loss, max_nfev=max_nfev,
                                        **structured)
    except errors.QuandorixError:
        return native.fit_least_squares(make_residual("good"), initial, initial - 2.0,
                                        initial + 2.0)


@st.composite
def linear_propagations(draw):
    r, c = draw(st.integers(1, 4)), draw(st.integers(0, 4))
    jacobian = np.array(draw(st.lists(floats_between(-10, 10), min_size=r * c,
                                      max_size=r * c))).reshape(r, c)
    b = np.array(draw(st.lists(floats_between(-3, 3), min_size=c * c,
                               max_size=c * c))).reshape(c, c)
    variance = np.array(draw(st.lists(floats_between(0, 5), min_size=r, max_size=r)))
    full = draw(st.booleans())
    try:
        return native.linear_uncertainty(jacobian, b @ b.T, variance, full)
    except errors.QuandorixError:
        return native.linear_uncertainty(np.eye(2), np.eye(2), np.ones(2), full)


@st.composite
def monte_carlo_summaries(draw):
    s, k = draw(st.integers(2, 30)), draw(st.integers(1, 3))
    samples = np.array(draw(st.lists(floats_between(-1e3, 1e3), min_size=s * k,
                                     max_size=s * k))).reshape(s, k)
    confidence = draw(floats_between(0.0, 0.999))
    full = draw(st.booleans())
    try:
        return native.monte_carlo_summary(samples, confidence, full)
    except errors.QuandorixError:
        return native.monte_carlo_summary(np.arange(6.0).reshape(3, 2), 0.5, full)


RESULT_OBJECTS = {
    "LeastSquaresResult": least_squares_results,
    "LinearPropagation": linear_propagations,
    "MonteCarloSummary": monte_carlo_summaries,
}


def check_getter_value(entry, obj, name, value, overflowing_inputs=False):
    """Types and shapes of every getter's value. With overflowing_inputs the
    statistics may be infinite (the known fault of
    test_statistics_of_large_samples_stay_finite)."""
    if name == "model_name":
        assert isinstance(value, str) and re.fullmatch(r"[A-Z][A-Za-z0-9]+", value), value
    elif name == "reference_volume":
        assert isinstance(value, float) and value > 0 and math.isfinite(value)
    elif name in ("cost", "optimality"):
        # Residuals whose squares overflow make a cost of +inf; such a solve
        # takes no step and does not report success. No cost is NaN.
        assert isinstance(value, float) and value >= 0, (name, value)
        assert math.isfinite(value) or not obj.success, (name, value)
    elif name == "success":
        assert value is (obj.status > 0)
    elif name == "status":
        assert type(value) is int and -1 <= value <= 4
    elif name in ("nfev", "njev"):
        assert type(value) is int and value >= 0
    elif name == "message":
        assert isinstance(value, str) and value
    elif value is not None or name not in ("predicted_pressure", "covariance"):
        assert isinstance(value, np.ndarray), (entry, value)
        if (name == "jac" and not obj.success) or overflowing_inputs:
            # Differences of overflowing residuals (the case of the cost above).
            assert value.dtype == np.float64 and value.flags.c_contiguous
            assert not np.any(np.isnan(value)) or name == "jac", (entry, name, value)
        else:
            assert_finite_result(entry, value)
        assert value.base is None or not isinstance(value.base, np.ndarray)
        if name in ("x", "fun", "predicted_pressure", "standard_error", "lower", "upper",
                    "variance"):
            assert value.ndim == 1
        else:
            assert value.ndim == 2 and value.shape[0] == value.shape[1] or name == "jac"
        if name == "jac":
            assert value.shape == (obj.fun.size, obj.x.size)
        if name == "upper":
            assert np.all(obj.lower <= value)


def read_getter(entry, obj, name, overflowing_inputs=False):
    """Two reads: equal values in distinct objects; writing to the first
    changes nothing that the second read sees."""
    try:
        first = getattr(obj, name)
    except Exception as error:
        assert_raised_by_the_module(entry, error)
        return "module error"
    check_getter_value(entry, obj, name, first, overflowing_inputs)
    second = getattr(obj, name)
    if isinstance(first, np.ndarray):
        assert first is not second and np.array_equal(bits(first), bits(second))
        first[...] = 7.0
        assert np.array_equal(bits(getattr(obj, name)), bits(second))
    else:
        assert first == second or (first != first and second != second)  # NaN
    return "returned"


def check_new_object(entry, obj, overflowing_inputs=False):
    """Every getter and the repr of an object an entry point returned."""
    for member, raw in vars(type(obj)).items():
        if type(raw).__name__ == "getset_descriptor" and not member.startswith("_"):
            read_getter(entry, obj, member, overflowing_inputs)
    check_repr(entry, obj)


def check_repr(entry, obj):
    text = repr(obj)
    cls = type(obj).__name__
    if cls in ("RtEos", "ThermalEos"):
        assert text == f"{cls}(model_name='{obj.model_name}')"
    elif cls == "HugoniotEos":
        number = r"-?(\d+\.\d+|\d(\.\d+)?e-?\d+)"
        fields = ", ".join(f"{f}: {number}" for f in ("v0", "rho0", "c0", "s", "p0"))
        assert re.fullmatch(rf"HugoniotEos\(LinearUsUpHugoniot \{{ {fields} \}}\)", text), text
    else:
        assert text.startswith(f"<quandorix._vantor.{cls} object at 0x")


# ---- coherent arguments ----------------------------------------------------------------------


@st.composite
def any_layout(draw, values, shape=None):
    values = np.asarray(values, dtype=np.float64)
    shape = values.shape if shape is None else shape
    return laid_out(values.ravel(), shape, draw(st.sampled_from(LAYOUTS)), draw(st.booleans()))


def float_lists(size, low, high):
    return st.lists(floats_between(low, high), min_size=size, max_size=size)


@st.composite
def coherent_holzapfel_derivative(draw, context):
    v0, k0, k0_prime, n, z = (draw(plausible(p)) for p in ("v0", "k0", "k0_prime", "n", "z"))
    fermi_pressure = 1003.6 * (n * z / (10.0 * v0)) ** (5.0 / 3.0)
    log_ratio = math.log(3.0 * k0 / fermi_pressure)
    volume = v0 * draw(floats_between(0.3, 1.5))
    try:
        bulk_modulus = native.RtEos.holzapfel(v0, k0, k0_prime, n, z).bulk_modulus_scalar(volume)
    except errors.QuandorixError:
        bulk_modulus = k0
    return dict(v0=v0, volume=volume, bulk_modulus=bulk_modulus, k0=k0, c0=-log_ratio,
                c2=1.5 * (k0_prime - 3.0) + log_ratio)


def structured_residual(globals_count):
    """Two residuals per point: (L + 1)*P with L = 1."""
    def residual(x):
        x = np.asarray(x)
        shift = x[:globals_count].sum()
        return np.concatenate([x[globals_count:] - 0.5, x[globals_count:] - shift])

    return residual


@st.composite
def coherent_fit_least_squares(draw, context):
    n = draw(st.integers(1, 4))
    initial = np.array(draw(float_lists(n, -1.0, 1.0)))
    below = np.array(draw(st.lists(st.sampled_from([0.5, 2.0, math.inf]), min_size=n,
                                   max_size=n)))
    above = np.array(draw(st.lists(st.sampled_from([0.5, 2.0, math.inf]), min_size=n,
                                   max_size=n)))
    arguments = dict(
        residual_function=RESIDUAL_FUNCTIONS[draw(st.sampled_from(
            ["good", "good", "shaped", "linear", "reversed", "readonly", "reentrant",
             "mutates_input"]))],
        initial=draw(any_layout(initial)), lower=draw(any_layout(initial - below)),
        upper=draw(any_layout(initial + above)),
        loss=draw(st.sampled_from(OPTION_VALUES["loss"])),
        f_scale=draw(plausible("f_scale")),
        max_nfev=draw(st.sampled_from([None, None, 1, 2, 10, 100])))
    if n >= 2 and draw(st.booleans()):
        globals_count = draw(st.integers(1, n - 1))
        arguments.update(residual_function=structured_residual(globals_count),
                         global_parameter_count=globals_count, point_count=n - globals_count,
                         latent_coordinate_count=1)
    if arguments["residual_function"] is RESIDUAL_FUNCTIONS["linear"]:
        arguments["residual_function"] = linear_residuals(n)
    return arguments


@st.composite
def coherent_linear_uncertainty(draw, context):
    r, c = draw(st.integers(1, 4)), draw(st.integers(0, 4))
    jacobian = np.array(draw(float_lists(r * c, -10.0, 10.0))).reshape(r, c)
    b = np.array(draw(float_lists(c * c, -3.0, 3.0))).reshape(c, c)
    covariance = b @ b.T
    if draw(st.booleans()):
        covariance = covariance.ravel()
    return dict(jacobian=draw(any_layout(jacobian)), covariance=draw(any_layout(covariance)),
                state_variance=draw(any_layout(draw(float_lists(r, 0.0, 5.0)))),
                full_covariance=draw(st.booleans()))


@st.composite
def coherent_monte_carlo_summary(draw, context):
    s, k = draw(st.integers(2, 40)), draw(st.integers(1, 4))
    samples = np.array(draw(float_lists(s * k, -1e3, 1e3))).reshape(s, k)
    return dict(samples=draw(any_layout(samples)), confidence=draw(floats_between(0.0, 0.999)),
                full_covariance=draw(st.booleans()))


def coherent_constructor(entry):
    owner, name = entry.split(".")
    if owner == "RtEos":
        isotherm, good = None, GOOD_RT_PARAMETERS[name]
    elif owner == "HugoniotEos":
        isotherm, good = None, GOOD_HUGONIOT
    else:
        isotherm, good = GOOD_THERMAL_ARGUMENTS[name]

    @st.composite
    def arguments(draw, context):
        values = draw(perturbed(good))
        if isotherm is not None:
            values = (good_rt(isotherm),) + values
        drawn = dict(zip((p for p, _, _ in parameters(entry)), values))
        for p, _, _ in parameters(entry):
            if p in OPTION_VALUES:
                drawn[p] = draw(st.sampled_from(OPTION_VALUES[p]))
        return drawn

    return arguments


RT_PARAMETER_NAMES = {
    "bm2": ("V0", "K0"), "natural_strain2": ("V0", "K0"),
    "bm4": ("V0", "K0", "K0_prime", "K0_double_prime"),
    "natural_strain4": ("V0", "K0", "K0_prime", "K0_double_prime"),
    "modified_tait": ("V0", "K0", "K0_prime", "K0_double_prime"),
    "rydberg_stacey": ("V0", "K0", "K0_prime", "K_infinity_prime"),
    "holzapfel": ("V0", "K0", "K0_prime", "n", "Z"),
}


@st.composite
def observations(draw, n):
    """Volumes, temperatures and sigmas of n observations in any layout."""
    volume = np.linspace(7.0, 10.0, n) * draw(floats_between(0.95, 1.05))
    temperature = np.linspace(300.0, 2000.0, n)
    sigma = np.full(n, draw(floats_between(0.01, 1.0)))
    return volume, temperature, sigma


@st.composite
def coherent_native_fit(draw, context, thermal):
    n = draw(st.integers(3, 24))
    volume, temperature, sigma = draw(observations(n))
    if thermal:
        model = draw(st.sampled_from(thermal_constructors()).map(good_thermal))
        names, values = ["rt_eos.V0", "rt_eos.K0"], [10.0, 160.0]
        try:
            pressure = model.evaluate_array("pressure", volume, temperature)
        except errors.QuandorixError:
            pressure = np.linspace(0.0, 50.0, n)
    else:
        variant = draw(st.sampled_from(sorted(GOOD_RT_PARAMETERS)))
        model = good_rt(variant)
        names = list(RT_PARAMETER_NAMES.get(variant, ("V0", "K0", "K0_prime")))
        values = list(GOOD_RT_PARAMETERS[variant])
        try:
            pressure = model.pressure_array(volume)
        except errors.QuandorixError:
            pressure = np.linspace(0.0, 50.0, n)
    count = draw(st.integers(1, len(names)))
    initial = np.array(values[:count]) * np.array(draw(float_lists(count, 0.9, 1.1)))
    arguments = dict(
        model=model, parameter_names=names[:count] if draw(st.booleans()) else tuple(
            names[:count]),
        initial=draw(any_layout(initial)), lower=draw(any_layout(initial - 0.5 * abs(initial))),
        upper=draw(any_layout(initial + abs(initial))),
        pressure=draw(any_layout(pressure + draw(floats_between(-0.1, 0.1)))),
        volume=draw(any_layout(volume)), pressure_sigma=draw(any_layout(sigma)),
        loss=draw(st.sampled_from(OPTION_VALUES["loss"])),
        max_nfev=draw(st.sampled_from([None, 1, 5, 30])))
    if thermal:
        arguments["temperature"] = draw(any_layout(temperature))
        if draw(one_in(3)):
            arguments["temperature_sigma"] = draw(any_layout(sigma * 10.0))
    if draw(one_in(3)):
        arguments["volume_sigma"] = draw(any_layout(sigma * 0.01))
    if draw(one_in(4)):
        # One lower-triangular factor per observation over (pressure, volume)
        # or (pressure, volume, temperature).
        d = 3 if thermal else 2
        factor = np.tril(np.array(draw(float_lists(d * d, -0.5, 0.5))).reshape(d, d), -1)
        factor += np.diag(draw(float_lists(d, 0.05, 2.0)))
        arguments["observation_cholesky"] = draw(any_layout(np.tile(factor, (n, 1, 1))))
    return arguments


COHERENT = {
    "fit_rt_eos_native": lambda context: coherent_native_fit(context, thermal=False),
    "fit_thermal_eos_native": lambda context: coherent_native_fit(context, thermal=True),
    "holzapfel_derivative_analytical": coherent_holzapfel_derivative,
    "fit_least_squares": coherent_fit_least_squares,
    "linear_uncertainty": coherent_linear_uncertainty,
    "monte_carlo_summary": coherent_monte_carlo_summary,
}


# ---- the rows --------------------------------------------------------------------------------


def run_row(entry, data):
    kind = member_kind(entry)
    cls_name = entry.split(".")[0]
    if kind == "getter":
        obj = data.draw(RESULT_OBJECTS[cls_name]() if cls_name in RESULT_OBJECTS
                        else model_strategy(cls_name))
        OUTCOMES[entry][read_getter(entry, obj, entry.split(".")[1])] += 1
        return
    if kind == "repr":
        check_repr(entry, data.draw(model_strategy(cls_name)))
        OUTCOMES[entry]["returned"] += 1
        return
    context = {}
    if kind == "method":
        model = data.draw(rt_models(prefer="holzapfel") if "derivative" in entry
                          else model_strategy(cls_name))
        context["v0"] = reference_volume(model)
        if cls_name == "ThermalEos":
            context["max_size"] = 8
        function = getattr(model, entry.split(".")[1])
    else:
        model = None
        function = getattr(*member_of(entry))
    if entry in ("linear_uncertainty", "monte_carlo_summary"):
        context["elements"] = floats_between(-3.0, 3.0)
    if entry.startswith("fit_"):
        context["max_size"] = 6
        context["elements"] = floats_between(-1.0, 1.0)
    args, kwargs, drawn, well_bound = data.draw(bound_calls(entry, context))
    before = None if model is None else model_state(model)
    result, error = call_and_check(entry, function, args, kwargs, drawn, well_bound)
    assert model is None or model_state(model) == before, f"{entry} changed its model"
    if entry in ARRAY_TWINS and well_bound and all(
            conversion_error(k, o, v) is None and not is_huge(v) for _, k, o, v in drawn):
        check_array_twin(entry, model, drawn, result, error)
    if result is not None and type(result).__module__ == "quandorix._vantor":
        check_new_object(entry, result, entry in ("linear_uncertainty", "monte_carlo_summary")
                         and any(squares_overflow(v) for _, _, _, v in drawn))


def test_every_entry_point_and_parameter_has_a_row():
    """The tables cover the module: a new entry point, parameter, array
    method, getter or constructor without a row fails here."""
    discovered = discovered_entry_points()
    assert len(discovered) == len(set(discovered))
    # Nothing public lies outside __all__.
    assert sorted(n for n in dir(native) if not n.startswith("_")) == sorted(native.__all__)
    for entry in discovered:
        kind = member_kind(entry)
        owner = entry.split(".")[0]
        if kind in ("constructor", "method", "function"):
            unknown = [p for p, _, _ in parameters(entry) if parameter_kind(entry, p) is None]
            assert not unknown, f"{entry}: parameters of no known kind: {unknown}"
            for p, _, _ in parameters(entry):
                if parameter_kind(entry, p) == STR:
                    assert p == "quantity" or p in OPTION_VALUES, (entry, p)
        if kind in ("method", "getter", "repr"):
            assert owner in RESULT_OBJECTS or owner in MODEL_STRATEGIES, entry
        if kind == "method" and entry.endswith("_array"):
            assert entry in ARRAY_TWINS and entry in PARALLEL_THRESHOLDS, entry
            twin = ARRAY_TWINS[entry]
            twin_parameters = {p for p, _, _ in parameters(twin)}
            arrays = [p for p, _, _ in parameters(entry) if parameter_kind(entry, p) == ARRAY]
            assert arrays, f"{entry}: no array parameter"
            for p in arrays:
                assert parameter_kind(twin, ELEMENT_PARAMETER[p]) == FLOAT, (entry, p)
            for p, _, _ in parameters(entry):
                assert p in twin_parameters or ELEMENT_PARAMETER.get(p) in twin_parameters, (
                    entry, p)
        if kind == "getter" and owner in MODEL_STRATEGIES:
            assert entry.split(".")[1] in ("model_name", "reference_volume"), entry
    constructors = {e.split(".")[1] for e in discovered
                    if e.startswith("RtEos.") and member_kind(e) == "constructor"}
    assert constructors == set(GOOD_RT_PARAMETERS)
    thermal = {e.split(".")[1] for e in discovered
               if e.startswith("ThermalEos.") and member_kind(e) == "constructor"}
    assert thermal <= set(GOOD_THERMAL_ARGUMENTS)
    # Every good parameter set of the built constructors is accepted, so the
    # methods are swept on every variant.
    for name in thermal:
        good_thermal(name)


def test_residual_helpers_stay_finite_out_to_the_largest_doubles():
    """The solver may evaluate a residual at any finite start or bound the
    sweep draws; the helpers' own arithmetic must neither overflow there nor
    change where the plain formulas are finite."""
    largest = sys.float_info.max
    extreme = np.array([-largest, -1e308, -2.0**512, 2.0**512, 1e308, largest])
    for kind in ("good", "shaped", "reversed", "readonly", "mutates_input", "huge", "float32"):
        with np.errstate(all="raise"):
            values = RESIDUAL_FUNCTIONS[kind](extreme.copy())
        assert np.all(np.isfinite(values)), (kind, values)
    moderate = np.array([-1e154, -1.29, 0.25, 3.0, 1e154])
    plain = np.concatenate([moderate - 0.5, moderate**2 - 0.25])
    assert np.array_equal(RESIDUAL_FUNCTIONS["good"](moderate), plain)
    within = np.array([-1.29, 0.25, 1.3])
    with np.errstate(all="raise"):
        plain_huge = np.concatenate([within - 0.5, within**2 - 0.25]) * 1e308
    assert np.array_equal(RESIDUAL_FUNCTIONS["huge"](within), plain_huge)


@pytest.mark.parametrize("entry", discovered_entry_points())
@seed(sweep_seed.SEED)
@SWEEP
@given(data=st.data())
def test_hostile_sweep(entry, data):
    run_row(entry, data)


# ---- sizes on both sides of every parallel threshold -------------------------------------------


def threshold_cases():
    cases = []
    for entry, threshold in PARALLEL_THRESHOLDS.items():
        for size in (threshold, threshold + 1):
            cases.append(pytest.param(entry, size, id=f"{entry}-{size}", marks=pytest.mark.skipif(
                not present(entry), reason=f"{entry} is not in this build yet")))
    return cases


def good_models(cls_name):
    if cls_name == "RtEos":
        return st.sampled_from(sorted(GOOD_RT_PARAMETERS)).map(good_rt)
    if cls_name == "HugoniotEos":
        return st.just(native.HugoniotEos.linear_us_up(*GOOD_HUGONIOT))
    # The closed-form thermal pressures: 2048 scalar twins of a Debye model's
    # confined volume would take seconds (its small arrays are in the sweep).
    cheap = ("linear_thermal_pressure", "log_volume_thermal_pressure",
             "second_order_taylor_thermal_pressure", "holland_powell_thermal_pressure",
             "thermal_modified_tait")
    return st.sampled_from([n for n in thermal_constructors() if n in cheap]).map(good_thermal)


FAILING_ELEMENT = {"volumes": -1.0, "pressures": math.nan, "values": math.inf,
                   "first": math.nan, "second": -5.0, "cold_pressures": math.nan,
                   "temperatures": 0.0}


@pytest.mark.parametrize("entry, size", threshold_cases())
@seed(sweep_seed.SEED)
@THRESHOLD_SWEEP
@given(data=st.data())
def test_array_sizes_around_parallel_thresholds(entry, size, data):
    """n at the threshold runs serially and one more runs in parallel; both
    equal the scalar twins, and a failing array raises its first failure
    whichever elements fail."""
    cls_name, method = entry.split(".")
    model = data.draw(good_models(cls_name))
    v0 = reference_volume(model)
    drawn = []
    failing = data.draw(st.lists(st.integers(0, size - 1), max_size=3))
    shape = data.draw(st.sampled_from([(size,), (1, size)] + (
        [(size // 3, 3)] if size % 3 == 0 else [])))
    for name, optional, _ in parameters(entry):
        kind = parameter_kind(entry, name)
        if kind == ARRAY:
            element = ELEMENT_PARAMETER[name]
            if entry == "RtEos.volume_array" or element == "cold_pressure":
                values = np.linspace(-5.0, 300.0, size)
            elif element == "temperature" or (element == "second" and cls_name == "ThermalEos"):
                values = np.linspace(300.0, 2000.0, size)
            elif cls_name == "HugoniotEos":
                values = np.linspace(0.6, 1.0, size) * v0
            else:
                values = np.linspace(0.7, 1.1, size) * v0
            values = data.draw(st.permutations(values)).copy() if data.draw(
                st.booleans()) else values
            for index in failing:
                values[index] = FAILING_ELEMENT[name]
            layout = data.draw(st.sampled_from(["c", "fortran", "reversed", "strided"]))
            value = laid_out(values, shape, layout, data.draw(st.booleans()))
        elif kind == STR:
            value = data.draw(st.sampled_from(
                HUGONIOT_QUANTITIES if cls_name == "HugoniotEos" else
                ("pressure", "volume", "bulk_modulus", "thermal_pressure")))
        else:
            value = {"epsilon": 1e-3, "f_dac": 0.3}[name]
        drawn.append((name, kind, optional, value))
    args = [value for _, _, _, value in drawn]
    result, error = call_and_check(entry, getattr(model, method), args, {}, drawn, True)
    check_array_twin(entry, model, drawn, result, error)


# ---- faults the sweep found ------------------------------------------------------------------


def test_overflowing_gradient_is_not_convergence():
    # At x = 0: f = (2e300, -2e300) and J = (1e300, 1e300), so the gradient
    # J^T f = 2e600 - 2e600 is inf - inf = NaN and the cost 0.5*|f|^2 is inf.
    result = native.fit_least_squares(
        lambda x: np.array([1e300 * (x[0] + 2.0), 1e300 * (x[0] - 2.0)]),
        np.array([0.0]), np.array([-1.0]), np.array([1.0]))
    assert not (result.success and math.isinf(result.cost)), (result.status, result.message)


# A robust cost is (C*C*0.5)*S: where C*C is 0, subnormal or inf, a factor is
# lost and the cost was NaN (0*inf, inf*0) or inf. Such an f_scale is refused
# for every robust loss, after the test that it is positive and finite and
# before the budget's test; the linear cost never forms C*C.
ROBUST_LOSSES = ("soft_l1", "huber", "cauchy", "arctan")
F_SCALE_RANGE = "f_scale must be between 2^-511 and 2^512 for a robust loss"
LARGEST_BELOW_2_512 = math.nextafter(2.0**512, 0.0)


def fit_of_each_entry_point():
    """One call per fit entry point, of the problem f(x) = (x - 0.5, 2(x - 0.5))
    from x = 0.1 for fit_least_squares and of small consistent data sets for
    the native fits, taking the solver's keywords."""
    isotherm = good_rt("vinet")
    thermal = good_thermal("mie_gruneisen_debye")
    v0 = isotherm.reference_volume
    volume = np.array([0.9, 0.95, 1.0]) * v0
    temperature = np.array([300.0, 800.0, 1300.0])
    rt_pressure = isotherm.pressure_array(volume)
    thermal_pressure = thermal.evaluate_array("pressure", volume, temperature)
    start, lower, upper = np.array([1.1 * v0]), np.array([0.5 * v0]), np.array([2.0 * v0])
    sigma = np.full(3, 0.1)
    return {
        "fit_least_squares": lambda **options: native.fit_least_squares(
            lambda x: np.array([x[0] - 0.5, 2.0 * (x[0] - 0.5)]), np.array([0.1]),
            np.array([-1.0]), np.array([1.0]), **options),
        "fit_rt_eos_native": lambda **options: native.fit_rt_eos_native(
            isotherm, ["V0"], start, lower, upper, rt_pressure, volume, sigma, **options),
        "fit_thermal_eos_native": lambda **options: native.fit_thermal_eos_native(
            thermal, ["rt_eos.V0"], start, lower, upper, thermal_pressure, volume, temperature,
            sigma, **options),
    }


@pytest.mark.parametrize("entry", ["fit_least_squares", "fit_rt_eos_native",
                                   "fit_thermal_eos_native"])
def test_robust_losses_refuse_an_f_scale_whose_square_is_not_normal(entry):
    fit = fit_of_each_entry_point()[entry]
    refused = [(f_scale, None, F_SCALE_RANGE)
               for f_scale in (5e-324, 1e-160, math.nextafter(2.0**-511, 0.0), 2.0**512, 1e300)]
    refused += [(5e-324, 0, F_SCALE_RANGE), (math.nan, None, "f_scale must be positive and finite"),
                (2.0**-511, 0, "max_evaluations must be positive")]
    for loss in ROBUST_LOSSES:
        for f_scale, max_nfev, message in refused:
            with pytest.raises(errors.FitValidationError) as caught:
                fit(loss=loss, f_scale=f_scale, max_nfev=max_nfev)
            assert str(caught.value) == message, (loss, f_scale)
            assert caught.value.code == "fit.invalid_input"
        # Accepted; a residual beyond about 2^511 C still makes z, and so
        # the cost, +inf.
        for f_scale in (2.0**-511, LARGEST_BELOW_2_512):
            result = fit(loss=loss, f_scale=f_scale)
            assert result.cost >= 0.0, (loss, f_scale, result.cost)
    reference = fit()
    for f_scale in (5e-324, 1e-160, 2.0**512, 1e300, sys.float_info.max):
        result = fit(f_scale=f_scale)
        assert result.cost == reference.cost and result.nfev == reference.nfev, f_scale
        np.testing.assert_array_equal(result.x, reference.x)


def test_statistics_of_large_samples_stay_finite():
    # The draws -1e200, 1e200, 0 have the sample standard deviation 1e200
    # exactly; (1e200)^2 overflows on the way.
    summary = native.monte_carlo_summary(np.array([[-1e200], [1e200], [0.0]]), 0.5, True)
    assert np.isfinite(summary.standard_error[0]), summary.standard_error
