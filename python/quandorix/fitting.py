"""Fits of the public models to P-V and P-V-T data, and what a fit reports.

`fit` takes a public isothermal or thermal model as the start, data in the
model's units, and the names of the parameters to vary; it converts volumes to
J/bar per mole and runs the native fit (``fit_rt_eos_native`` or
``fit_thermal_eos_native``), so that a model in "J/bar" gives the native fit's
bits. The `FitResult` it returns holds the fitted model, the parameters with
their standard errors, covariance and correlation, the goodness of fit and the
residuals; it prints a table (`FitResult.summary`), puts a delta-method band
around any quantity of the fitted model (`FitResult.predict`), repeats the fit
on synthetic data sets drawn from the fitted model on all cores
(`FitResult.monte_carlo`) and draws the fit (`FitResult.plot`).

Examples
--------
>>> import numpy as np
>>> from quandorix import BM3, fit
>>> truth = BM3(V0=112.98, K0=37.1, K0_prime=6.0, volume_unit="A3")
>>> volume = np.linspace(97.0, 112.0, 12)
>>> result = fit(BM3(V0=112.0, K0=30.0, K0_prime=5.0, volume_unit="A3"),
...              pressure=truth.pressure(volume), volume=volume, pressure_sigma=0.01)
>>> round(result.parameters["K0"], 6), result.dof
(37.1, 9)
"""

from __future__ import annotations

import dataclasses
import html
import math
import operator
import os
import statistics
import sys
import time
from collections.abc import Callable, Mapping, Sequence
from concurrent.futures import ThreadPoolExecutor, as_completed
from typing import Any, Literal

import numpy as np
import numpy.typing as npt

from . import _vantor
from ._arguments import ArrayLike, FloatOrArray
from .errors import FitError, QuandorixError, ValidationError
from .isothermal import IsothermalEos
from .thermal import ThermalEos
from .units import VolumeUnit, from_jbar, to_jbar

__all__ = ["fit", "FitResult", "FitData", "Prediction", "MonteCarloResult"]

Loss = Literal["linear", "soft_l1", "huber", "cauchy", "arctan"]
Model = IsothermalEos | ThermalEos
FloatArray = npt.NDArray[np.float64]

#: The gas constant of the native Debye energy, J/(mol K).
GAS_CONSTANT = 8.31446261815324
# The parameters an isothermal fit varies by default, those the model has.
_DEFAULT_VARY = ("V0", "K0", "K0_prime", "K0_double_prime", "K_infinity_prime")
_VOLUME_PARAMETERS = frozenset({"V0", "rt_eos.V0"})
_ISOTHERM_PREFIX = "rt_eos."
_ISOTHERMAL_QUANTITIES = ("pressure", "bulk_modulus", "volume")
_FLOAT64 = np.dtype(np.float64)
# The relative step of the central differences of `FitResult.predict`:
# eps^(1/3), which balances the truncation error of the difference (of order
# h^2) against the rounding of the model's values (of order eps/h).
_STEP = float(np.finfo(np.float64).eps) ** (1.0 / 3.0)
# A Monte Carlo run shows its progress bar once it has taken this long (s).
_PROGRESS_AFTER = 1.5


def _invalid(message: str, field: str) -> ValidationError:
    return ValidationError(message, code="validation.invalid_input", field=field)


def _vector(value: Any, name: str) -> FloatArray:
    """`value` as a new float64 array (0-d for a scalar): a copy, so that the
    fit's record does not change with the caller's arrays."""
    if isinstance(value, np.ma.MaskedArray):
        if np.ma.getmaskarray(value).any():
            raise _invalid(f"{name} has masked values: leave those observations out of the fit",
                           name)
        value = value.data
    try:
        array = np.asarray(value)
    except (ValueError, TypeError) as error:
        raise _invalid(f"{name} must be real numbers ({error})", name) from None
    if array.dtype.kind not in "biuf":
        raise _invalid(f"{name} must be real numbers, not dtype {array.dtype}", name)
    return array.astype(np.float64)


def _observations(value: Any, name: str, n: int | None) -> FloatArray:
    if (type(value) is np.ndarray and value.dtype is _FLOAT64 and value.ndim == 1
            and (n is None or value.size == n)):
        return value.copy()
    array = _vector(value, name)
    if array.ndim != 1:
        raise _invalid(f"{name} must be one-dimensional, not of shape {array.shape}", name)
    if n is not None and array.size != n:
        raise _invalid(f"{name} has {array.size} values, the pressures {n}", name)
    return array


def _sigma(value: Any, name: str, n: int) -> FloatArray:
    """A sigma per observation; a scalar is one sigma for all of them."""
    if type(value) is np.ndarray and value.dtype is _FLOAT64 and value.ndim == 1 \
            and value.size == n:
        return value.copy()
    array = _vector(value, name)
    if array.ndim == 0:
        return np.full(n, array)
    if array.ndim != 1:
        raise _invalid(f"{name} must be a number or one-dimensional, not of shape "
                       f"{array.shape}", name)
    if array.size != n:
        raise _invalid(f"{name} has {array.size} values, the pressures {n}", name)
    return array


def _confidence(value: Any) -> float:
    """A two-sided confidence, a fraction strictly between 0 and 1."""
    confidence = float(value)
    if not 0.0 < confidence < 1.0:
        raise _invalid(f"confidence must be a fraction between 0 and 1, not {confidence!r}",
                       "confidence")
    return confidence


def _read_only(array: np.ndarray) -> np.ndarray:
    array.flags.writeable = False
    return array


def _fit_names(model: Model) -> frozenset[str]:
    """The names `vary` may hold: the model's parameters, and a thermal
    model's isotherm parameters as "rt_eos.NAME"."""
    names = frozenset(model._parameter_names)
    if isinstance(model, ThermalEos):
        names |= {_ISOTHERM_PREFIX + name for name in model.isotherm._parameter_names}
    return names


def _start_value(model: Model, name: str) -> float:
    """The model's own value of a fitted parameter, in the model's units."""
    if name.startswith(_ISOTHERM_PREFIX):
        value = getattr(model.isotherm, name[len(_ISOTHERM_PREFIX):])  # type: ignore[union-attr]
    else:
        value = getattr(model, name)
    if value is not None:
        return value
    # Parameters left at None are derived by the native constructor.
    if name == "Cvmax":
        return 3.0 * model.n * GAS_CONSTANT  # type: ignore[union-attr]
    if name == "n" and isinstance(model, ThermalEos):
        isotherm_n = getattr(model.isotherm, "n", None)
        if isotherm_n is not None:
            return isotherm_n
    raise _invalid(f"{name} is None in the model: give it a value to fit it", "vary")


class _Setup:
    """What the Monte Carlo refits of a fit share: the native fit's arguments
    but the data and the start, volumes in J/bar."""

    __slots__ = ("thermal", "names", "volume_indices", "unit", "pressure_sigma",
                 "temperature_sigma", "options")

    def __init__(self, thermal: bool, plan: _Plan, unit: VolumeUnit,
                 pressure_sigma: FloatArray, temperature_sigma: FloatArray | None,
                 options: tuple) -> None:
        self.thermal = thermal
        self.names = plan.names
        self.volume_indices = plan.volume_indices
        self.unit = unit
        self.pressure_sigma = pressure_sigma
        self.temperature_sigma = temperature_sigma
        self.options = options

    def run(self, native_model: Any, initial: FloatArray, pressure: FloatArray,
            volume: FloatArray, temperature: FloatArray | None) -> Any:
        """The native fit from `initial` (J/bar) of data with volumes in the
        model's unit."""
        if self.unit != "J/bar":
            volume = to_jbar(volume, self.unit)
        return _native_fit(self.thermal, native_model, self.names, initial, pressure, volume,
                           temperature, self.pressure_sigma, self.temperature_sigma,
                           self.options)


def _parameters_in_unit(x: FloatArray, plan: _Plan, unit: VolumeUnit) -> FloatArray:
    """The first k values of a native x, volumes converted to `unit` (a new
    array)."""
    values = x[:len(plan.names)].copy()
    if unit != "J/bar":
        for i in plan.volume_indices:
            values[i] = from_jbar(float(values[i]), unit)
    return values


def fit(model: Model, *, pressure: ArrayLike, volume: ArrayLike,
        temperature: ArrayLike | None = None, pressure_sigma: ArrayLike,
        volume_sigma: ArrayLike | None = None, temperature_sigma: ArrayLike | None = None,
        observation_cholesky: ArrayLike | None = None, vary: Sequence[str] | None = None,
        bounds: Mapping[str, tuple[float, float]] | None = None, loss: Loss = "linear",
        f_scale: float = 1.0, max_nfev: int | None = None) -> FitResult:
    """Fit some parameters of a model to observed pressures at volumes (and
    temperatures).

    The model's pressures at the observed (or, with their sigmas, at the
    fitted true) volumes and temperatures are matched to the observed
    pressures in weighted least squares, by the native bounded
    Levenberg-Marquardt solver. Parameters not in `vary` keep the model's
    values; every fitted one starts from the model's own value.

    Parameters
    ----------
    model : IsothermalEos or ThermalEos
        The starting model (`BM3`, `Vinet`, `MieGruneisenDebye`, ...); its
        class, options and volume unit are those of the fitted model.
    pressure : array_like
        The n observed pressures, GPa (one-dimensional).
    volume : array_like
        The n observed volumes, in the model's `volume_unit`.
    temperature : array_like, optional
        The n observed temperatures, K: required for a thermal model,
        refused for an isothermal one.
    pressure_sigma : array_like
        Standard deviations of the pressures, GPa, positive; a single number
        is the sigma of every observation.
    volume_sigma : array_like, optional
        Standard deviations of the volumes (model's unit), or one number for
        all. With them the true volumes are fitted too, as n latent
        coordinates (`FitResult.latent_volume`); without them the volumes are
        taken as exact.
    temperature_sigma : array_like, optional
        Standard deviations of the temperatures, K (thermal models only);
        the true temperatures are then fitted as latent coordinates.
    observation_cholesky : array_like, optional
        Per observation, the lower-triangular Cholesky factor L of the
        covariance of its errors in (P, V), or in (P, V, T) for a thermal
        model: an (n, 2, 2) or (n, 3, 3) array, or the same values flat,
        with V in the model's unit. It needs `volume_sigma` (a thermal model
        both sigmas), whose values are then only checked.
    vary : sequence of str, optional
        The names of the parameters to fit, as the constructors name them;
        a thermal model's isotherm parameters as ``"rt_eos.V0"``,
        ``"rt_eos.K0"``, and so on. For an isothermal model the default is
        those of V0, K0, K0_prime, K0_double_prime and K_infinity_prime that
        it has; a thermal model needs `vary`. A Cvmax left at None is fitted
        from 3nR.
    bounds : mapping of str to (float, float), optional
        Lower and upper bound of some fitted parameters (a volume in the
        model's unit; infinite bounds allowed); the others are unbounded.
        Each start must lie within its bounds.
    loss : {"linear", "soft_l1", "huber", "cauchy", "arctan"}, optional
        The loss applied to the whitened residuals; "linear" is least
        squares.
    f_scale : float, optional
        Soft margin of a robust loss (in units of the sigmas).
    max_nfev : int, optional
        Budget of residual evaluations; the default is 100 times the number
        of fitted values (parameters and latent coordinates).

    Returns
    -------
    FitResult
        The fitted model, its parameters, errors and goodness of fit. A fit
        that stops without converging is not an error: see
        `FitResult.success` and `FitResult.message`.

    Raises
    ------
    TypeError
        For a model that is neither isothermal nor thermal, temperatures (or
        their sigmas) missing for a thermal model or given for an isothermal
        one, a thermal model without `vary`, or `vary` given as one string.
    quandorix.errors.ValidationError
        Naming the argument as `field`: data that are not real numbers, not
        one-dimensional or of another length than the pressures; an unknown
        or repeated name in `vary`; a name in `bounds` that is not fitted,
        bounds that are not (lower, upper) with lower < upper, or a start
        outside its bounds.
    quandorix.errors.FitValidationError
        From the native fit: sigmas that are not positive, observations that
        are not finite, an unknown loss, and the like.
    quandorix.errors.FitEosValidationError
        A parameter pushed out of its model's domain during the fit.

    Notes
    -----
    Volumes (data, V0, its bounds, the volume sigmas and the V rows of the
    Cholesky factors) are converted to J/bar per mole for the native fit and
    the results back to the model's unit; with "J/bar" nothing is converted,
    so the result is the native fit's, bit for bit.

    Examples
    --------
    >>> import numpy as np
    >>> from quandorix import BM3, MieGruneisenDebye, fit
    >>> truth = MieGruneisenDebye(BM3(V0=11.248, K0=160.2, K0_prime=3.99,
    ...                               volume_unit="cm3/mol"),
    ...                           Tr=300.0, theta0=773.0, gamma0=1.524, q=1.65, n=2.0)
    >>> volume = np.tile(np.linspace(9.5, 11.2, 6), 3)
    >>> temperature = np.repeat([300.0, 1000.0, 2000.0], 6)
    >>> start = truth.with_parameters(gamma0=1.3, q=1.0, **{"rt_eos.K0": 150.0})
    >>> result = fit(start, pressure=truth.pressure(volume, temperature), volume=volume,
    ...              temperature=temperature, pressure_sigma=0.1,
    ...              vary=["rt_eos.K0", "gamma0", "q"])
    >>> [round(result.parameters[name], 4) for name in result.names]
    [160.2, 1.524, 1.65]
    """
    thermal = isinstance(model, ThermalEos)
    if not thermal and not isinstance(model, IsothermalEos):
        raise TypeError(f"fit() argument 'model' must be an isothermal or thermal model "
                        f"(BM3, MieGruneisenDebye, ...), not {type(model).__name__}")
    if thermal:
        if temperature is None:
            raise TypeError("fit() of a thermal model needs 'temperature'")
    elif temperature is not None or temperature_sigma is not None:
        raise TypeError(f"fit() of an isothermal model ({type(model).__name__}) takes no "
                        f"'{'temperature' if temperature is not None else 'temperature_sigma'}'")
    unit: VolumeUnit = model.volume_unit

    if (type(pressure) is type(volume) is type(pressure_sigma) is np.ndarray
            and pressure.dtype is volume.dtype is pressure_sigma.dtype is _FLOAT64
            and pressure.ndim == 1 and pressure.shape == volume.shape == pressure_sigma.shape):
        # The usual case, taken without a call per array.
        pressure_array, volume_array = pressure.copy(), volume.copy()
        pressure_sigma_array = pressure_sigma.copy()
        n = pressure_array.size
    else:
        pressure_array = _observations(pressure, "pressure", None)
        n = pressure_array.size
        volume_array = _observations(volume, "volume", n)
        pressure_sigma_array = _sigma(pressure_sigma, "pressure_sigma", n)
    temperature_array = _observations(temperature, "temperature", n) if thermal else None
    volume_sigma_array = None if volume_sigma is None else _sigma(volume_sigma, "volume_sigma", n)
    temperature_sigma_array = (None if temperature_sigma is None
                               else _sigma(temperature_sigma, "temperature_sigma", n))
    cholesky = cholesky_jbar = None
    if observation_cholesky is not None:
        cholesky = _vector(observation_cholesky, "observation_cholesky")
        order = 3 if thermal else 2
        if cholesky.size == n * order * order and cholesky.shape != (n, order, order):
            cholesky = cholesky.reshape(n, order, order)
        cholesky_jbar = cholesky
        if unit != "J/bar" and cholesky.shape == (n, order, order):
            # The covariance of (P, c V) is D S D with D = diag(1, c, 1): its
            # factor is D L, the rows of the volume errors scaled.
            cholesky_jbar = cholesky.copy()
            cholesky_jbar[:, 1, :] = to_jbar(cholesky[:, 1, :], unit)

    # The fitted names and their starts and bounds, in J/bar.
    plan = _plan(model, thermal, vary)
    names = plan.names
    starts = plan.starts(model)
    if None in starts:
        starts = [_start_value(model, name) if value is None else value
                  for name, value in zip(names, starts)]
    if bounds:
        lower_array, upper_array, limits = plan.bounds(bounds, unit)
        for i, low, high in limits:
            if not low <= starts[i] <= high:
                raise _invalid(f"the start of {names[i]}, {starts[i]!r}, is outside its bounds "
                               f"({low!r}, {high!r})", "bounds")
    else:
        lower_array, upper_array = plan.unbounded
    initial = np.array(starts)
    if unit != "J/bar":
        for i in plan.volume_indices:
            initial[i] = to_jbar(starts[i], unit)

    volume_sigma_jbar = (volume_sigma_array if volume_sigma_array is None or unit == "J/bar"
                         else to_jbar(volume_sigma_array, unit))
    options = (lower_array, upper_array, volume_sigma_jbar, cholesky_jbar, loss, f_scale,
               max_nfev)
    native = _native_fit(thermal, model.native, names, initial, pressure_array,
                         volume_array if unit == "J/bar" else to_jbar(volume_array, unit),
                         temperature_array, pressure_sigma_array, temperature_sigma_array,
                         options)
    return FitResult(model, plan, native,
                     (pressure_array, volume_array, temperature_array, pressure_sigma_array,
                      volume_sigma_array, temperature_sigma_array, cholesky), options)


def _native_fit(thermal: bool, native_model: Any, names: tuple[str, ...], initial: FloatArray,
                pressure: FloatArray, volume: FloatArray, temperature: FloatArray | None,
                pressure_sigma: FloatArray, temperature_sigma: FloatArray | None,
                options: tuple) -> Any:
    """The native fit; volumes (also in `options`: lower, upper, volume
    sigma, Cholesky factors, loss, f_scale, max_nfev) in J/bar."""
    lower, upper, volume_sigma, cholesky, loss, f_scale, max_nfev = options
    if thermal:
        return _vantor.fit_thermal_eos_native(
            native_model, names, initial, lower, upper, pressure, volume, temperature,
            pressure_sigma, volume_sigma, temperature_sigma, cholesky, loss, f_scale, max_nfev)
    return _vantor.fit_rt_eos_native(native_model, names, initial, lower, upper, pressure,
                                     volume, pressure_sigma, volume_sigma, cholesky, loss,
                                     f_scale, max_nfev)


class _Plan:
    """The fitted names of one model class (and isotherm class): their
    positions, which of them are volumes, and how to read their starts."""

    __slots__ = ("names", "index", "volume_indices", "starts", "unbounded", "_bounds")

    def __init__(self, names: tuple[str, ...]) -> None:
        self.names = names
        self.index = {name: i for i, name in enumerate(names)}
        self.volume_indices = tuple(i for i, name in enumerate(names)
                                    if name in _VOLUME_PARAMETERS)
        # "rt_eos.V0" is the attribute isotherm.V0 of a thermal model.
        getter = operator.attrgetter(*(name.replace(_ISOTHERM_PREFIX, "isotherm.", 1)
                                       for name in names))
        self.starts = getter if len(names) != 1 else (lambda model: (getter(model),))
        self.unbounded = (_read_only(np.full(len(names), -math.inf)),
                          _read_only(np.full(len(names), math.inf)))
        self._bounds: dict[tuple, tuple] = {}

    def bounds(self, bounds: Mapping[str, tuple[float, float]],
               unit: VolumeUnit) -> tuple[FloatArray, FloatArray, tuple]:
        """The lower and upper bounds in J/bar, and (index, lower, upper) in
        the model's unit for each bounded parameter. Bounds given as tuples
        of numbers are kept for the next fit with the same ones."""
        try:
            key = (unit, *bounds.items())
            return self._bounds[key]
        except KeyError:
            pass
        except TypeError:  # pairs that are not hashable: read them every time
            key = None
        k = len(self.names)
        lower = [-math.inf] * k
        upper = [math.inf] * k
        limits = []
        for name, pair in bounds.items():
            i = self.index.get(name)
            if i is None:
                raise _invalid(f"bounds of {name!r}, which is not fitted (vary: "
                               f"{', '.join(self.names)})", "bounds")
            try:
                low, high = pair
                low, high = float(low), float(high)
            except (TypeError, ValueError):
                raise _invalid(f"bounds of {name!r} must be (lower, upper), not {pair!r}",
                               "bounds") from None
            if not low < high:
                raise _invalid(f"bounds of {name!r} must have lower < upper, not "
                               f"({low!r}, {high!r})", "bounds")
            limits.append((i, low, high))
            if unit != "J/bar" and i in self.volume_indices:
                low, high = to_jbar(low, unit), to_jbar(high, unit)
            lower[i] = low
            upper[i] = high
        converted = (_read_only(np.array(lower)), _read_only(np.array(upper)), tuple(limits))
        if key is not None:
            if len(self._bounds) >= 64:
                self._bounds.clear()
            self._bounds[key] = converted
        return converted


# Plans by (model class, isotherm class or None, names or None for the default).
_PLANS: dict[tuple, _Plan] = {}


def _plan(model: Model, thermal: bool, vary: Sequence[str] | None) -> _Plan:
    if vary is None:
        if thermal:
            raise TypeError("fit() of a thermal model needs 'vary', the names of the "
                            "parameters to fit (for example ['rt_eos.K0', 'gamma0', 'q'])")
        key: tuple = (type(model), None, None)
    else:
        if isinstance(vary, str):
            raise TypeError(f"fit() argument 'vary' must be a sequence of names, not the "
                            f"string {vary!r}")
        vary = tuple(vary)
        isotherm = type(model.isotherm) if thermal else None  # type: ignore[union-attr]
        key = (type(model), isotherm, vary)
    try:
        return _PLANS[key]
    except KeyError:
        pass
    except TypeError:  # a name that is not hashable
        raise _invalid(f"vary must hold parameter names (str), not {vary!r}", "vary") from None
    if vary is None:
        names = tuple(name for name in _DEFAULT_VARY if name in model._parameter_names)
    else:
        known = _fit_names(model)
        for name in vary:
            if name not in known:
                raise _invalid(f"{type(model).__name__} has no parameter {name!r} to vary; "
                               f"its parameters are {', '.join(sorted(known))}", "vary")
        if len(set(vary)) != len(vary):
            raise _invalid(f"vary names a parameter more than once: {list(vary)}", "vary")
        if not vary:
            raise _invalid("vary names no parameter", "vary")
        names = vary
    plan = _PLANS[key] = _Plan(names)
    return plan


@dataclasses.dataclass(frozen=True, slots=True, eq=False)
class FitData:
    """The data of a fit, as float64 arrays in the model's units.

    The arrays are read-only copies of what `fit` was given; a single sigma
    is repeated for every observation.
    """

    #: Observed pressures, GPa, shape (n,).
    pressure: FloatArray
    #: Observed volumes, in the model's volume unit, shape (n,).
    volume: FloatArray
    #: Observed temperatures, K, shape (n,); None for an isothermal fit.
    temperature: FloatArray | None
    #: Standard deviations of the pressures, GPa, shape (n,).
    pressure_sigma: FloatArray
    #: Standard deviations of the volumes (model's unit), or None.
    volume_sigma: FloatArray | None
    #: Standard deviations of the temperatures, K, or None.
    temperature_sigma: FloatArray | None
    #: Cholesky factors of the (P, V[, T]) errors, shape (n, 2, 2) or (n, 3, 3), or None.
    observation_cholesky: FloatArray | None

    def __repr__(self) -> str:
        given = [name for name in ("volume_sigma", "temperature_sigma", "observation_cholesky")
                 if getattr(self, name) is not None]
        kind = "P-V-T" if self.temperature is not None else "P-V"
        return (f"FitData({self.pressure.size} {kind} observations"
                f"{', with ' + ', '.join(given) if given else ''})")


@dataclasses.dataclass(frozen=True, slots=True, eq=False)
class Prediction:
    """A quantity of a fitted model with its delta-method band.

    Each field is a float for scalar states, else an array of the broadcast
    shape of the states (masked where they were).
    """

    #: The fitted model's value.
    value: FloatOrArray
    #: Its standard error, propagated from the parameter covariance.
    standard_error: FloatOrArray
    #: value - z * standard_error, z the normal quantile of the confidence.
    lower: FloatOrArray
    #: value + z * standard_error.
    upper: FloatOrArray
    #: The two-sided confidence of the band (0.95 for 95 %).
    confidence: float


@dataclasses.dataclass(frozen=True, slots=True, eq=False)
class MonteCarloResult:
    """The fitted parameters of the Monte Carlo refits, condensed.

    Volumes are in the model's unit. The intervals are the empirical
    (1 - confidence)/2 and (1 + confidence)/2 quantiles of the refits.
    """

    #: The fitted names, as `FitResult.names`.
    names: tuple[str, ...]
    #: Sample standard deviation of each parameter over the refits (divisor s - 1).
    standard_errors: dict[str, float]
    #: Lower limit of each parameter's interval.
    lower: dict[str, float]
    #: Upper limit of each parameter's interval.
    upper: dict[str, float]
    #: Sample covariance of the parameters, (k, k), in the order of `names`.
    covariance: FloatArray
    #: The successful refits' parameters, (s, k), in the order of their draws.
    samples: FloatArray
    #: The number of refits that raised or did not converge (left out).
    failures: int
    #: The confidence of the intervals.
    confidence: float

    def __repr__(self) -> str:
        intervals = ", ".join(f"{name} in [{self.lower[name]:.6g}, {self.upper[name]:.6g}]"
                              for name in self.names)
        return (f"<MonteCarloResult {len(self.samples)} refits, {self.failures} failed; "
                f"{self.confidence:g} intervals: {intervals}>")


class FitResult:
    """The outcome of `fit`: the fitted model, its parameters and errors, the
    goodness of fit and the residuals.

    An immutable value (its fields are read-only properties), made by
    `fit`; derived fields are computed at their first read.
    Volumes are in the model's unit, pressures in GPa, temperatures in K; the
    covariance of a volume parameter is converted with it.

    Attributes
    ----------
    model : IsothermalEos or ThermalEos
        The fitted model: the start's class, options and unit with the fitted
        values (the other parameters as given).
    names : tuple of str
        The fitted parameters' names, in the order of `vary`.
    parameters, errors, errors_scaled : dict of str to float
        Fitted values; standard errors sqrt(diag(covariance)), the sigmas
        taken as true; and those times sqrt(reduced_chi2), as most EOS
        programs report them. An error of 0 means the data do not determine
        the parameter at all.
    covariance, correlation : ndarray
        (k, k) in the order of `names`. A parameter with variance 0 has NaN
        correlations.
    chi2 : float
        2 * cost: the weighted sum of squared residuals for the linear loss;
        for a robust loss the robust cost, 2 * cost, instead.
    dof : int
        Observations less fitted parameters, n - k.
    reduced_chi2 : float
        chi2 / dof (NaN for dof <= 0).
    residuals, weighted_residuals : ndarray
        Observed less fitted pressure (GPa), shape (n,), and those over the
        pressure sigmas.
    latent_volume, latent_temperature : ndarray or None
        The fitted true volumes and temperatures where their sigmas were
        given, else None.
    success, status, message, nfev
        The native solver's outcome.
    loss : str
        The loss; with `f_scale` its soft margin.
    data : FitData
        The data as fitted.
    native : quandorix._vantor.LeastSquaresResult
        The native result, in J/bar.
    """

    __slots__ = ("_start", "_plan", "_native", "_arrays", "_options", "_x", "_model",
                 "_covariance", "_correlation", "_parameters", "_errors", "_residuals", "_data")

    def __init__(self, start: Model, plan: _Plan, native: Any, arrays: tuple,
                 options: tuple) -> None:
        self._start = start
        self._plan = plan
        self._native = native
        self._arrays = arrays
        self._options = options

    # Every public field is a read-only property. Derived values are computed
    # once, at the first read; two threads that read one at the same time
    # both compute it and store equal values.
    def _store(self, name: str, value: Any) -> Any:
        setattr(self, name, value)
        return value

    def _solution(self) -> FloatArray:
        try:
            return self._x
        except AttributeError:
            return self._store("_x", _read_only(self._native.x))

    @property
    def native(self) -> Any:
        """The native `LeastSquaresResult` (volumes in J/bar, x = the k
        parameters, then the latent volumes, then the latent temperatures)."""
        return self._native

    @property
    def names(self) -> tuple[str, ...]:
        """The fitted parameters' names, in the order of `vary`."""
        return self._plan.names

    @property
    def loss(self) -> str:
        """The loss of the fit."""
        return self._options[4]

    @property
    def f_scale(self) -> float:
        """The soft margin of the robust loss."""
        return self._options[5]

    @property
    def data(self) -> FitData:
        """The data as fitted (`FitData`), in the model's units."""
        try:
            return self._data
        except AttributeError:
            # The arrays stay the fit's own until shown; from here on they are read-only.
            for array in self._arrays:
                if array is not None:
                    array.flags.writeable = False
            return self._store("_data", FitData(*self._arrays))

    @property
    def model(self) -> Model:
        """The fitted model: the start's class, options and unit, with the
        fitted values."""
        try:
            return self._model
        except AttributeError:
            pass
        start = self._start
        changes = dict(self._parameter_values())
        if (isinstance(start, ThermalEos) and "n" in changes and "Cvmax" not in changes
                and getattr(start, "Cvmax", 0.0) is None):
            # The native fit keeps the Cvmax that the start derived from its n.
            changes["Cvmax"] = 3.0 * start.n * GAS_CONSTANT  # type: ignore[attr-defined]
        return self._store("_model", start.with_parameters(**changes))

    def _parameter_values(self) -> dict[str, float]:
        try:
            return self._parameters
        except AttributeError:
            values = _parameters_in_unit(self._solution(), self._plan, self._start.volume_unit)
            return self._store("_parameters", dict(zip(self.names, values.tolist())))

    @property
    def parameters(self) -> dict[str, float]:
        """Fitted values, name -> value (a new dict at every read)."""
        return dict(self._parameter_values())

    @property
    def covariance(self) -> FloatArray:
        """(k, k) parameter covariance with the sigmas taken as true (no
        residual-variance factor), in the order of `names`, read-only."""
        try:
            return self._covariance
        except AttributeError:
            pass
        covariance = self._native.parameter_covariance
        unit = self._start.volume_unit
        if unit != "J/bar":
            for i in self._plan.volume_indices:
                covariance[i, :] = from_jbar(covariance[i, :], unit)
                covariance[:, i] = from_jbar(covariance[:, i], unit)
        return self._store("_covariance", _read_only(covariance))

    def _error_values(self) -> FloatArray:
        try:
            return self._errors
        except AttributeError:
            return self._store("_errors", _read_only(np.sqrt(np.diagonal(self.covariance))))

    @property
    def errors(self) -> dict[str, float]:
        """Standard errors sqrt(diag(covariance)), the sigmas taken as true."""
        return dict(zip(self.names, self._error_values().tolist()))

    @property
    def errors_scaled(self) -> dict[str, float]:
        """Standard errors times sqrt(reduced_chi2) (NaN for dof <= 0)."""
        factor = math.sqrt(self.reduced_chi2) if self.dof > 0 else math.nan
        return dict(zip(self.names, (self._error_values() * factor).tolist()))

    @property
    def correlation(self) -> FloatArray:
        """(k, k) correlation matrix of the parameters; NaN in the row and
        column of a parameter with variance 0."""
        try:
            return self._correlation
        except AttributeError:
            pass
        errors = self._error_values()
        with np.errstate(divide="ignore", invalid="ignore"):
            inverse = np.where(errors > 0.0, 1.0 / errors, np.nan)
        correlation = self.covariance * inverse[:, None] * inverse[None, :]
        np.fill_diagonal(correlation, np.where(errors > 0.0, 1.0, np.nan))
        return self._store("_correlation", _read_only(correlation))

    @property
    def chi2(self) -> float:
        """2 * cost: the weighted sum of squares (linear loss), or twice the
        robust cost for a robust loss."""
        return 2.0 * self._native.cost

    @property
    def dof(self) -> int:
        """Degrees of freedom: observations less fitted parameters."""
        return self._arrays[0].size - len(self._plan.names)

    @property
    def reduced_chi2(self) -> float:
        """chi2 / dof, NaN when dof <= 0."""
        dof = self.dof
        return self.chi2 / dof if dof > 0 else math.nan

    @property
    def residuals(self) -> FloatArray:
        """Observed less fitted pressure, GPa, shape (n,): the fitted
        pressure is the model's at the fitted states."""
        try:
            return self._residuals
        except AttributeError:
            residuals = self._arrays[0] - self._native.predicted_pressure
            return self._store("_residuals", _read_only(residuals))

    @property
    def weighted_residuals(self) -> FloatArray:
        """`residuals` over the pressure sigmas."""
        return self.residuals / self._arrays[3]

    def _latent(self, group: int) -> FloatArray | None:
        arrays = self._arrays
        n = arrays[0].size
        offset = len(self._plan.names)
        if arrays[4] is not None:  # volume sigmas: the latent volumes come first
            if group == 0:
                x = self._solution()[offset:offset + n]
                unit = self._start.volume_unit
                # The solution is read-only already; a conversion makes a new array.
                return x if unit == "J/bar" else _read_only(from_jbar(x, unit))
            offset += n
        if group == 1 and arrays[5] is not None:
            return self._solution()[offset:offset + n]
        return None

    @property
    def latent_volume(self) -> FloatArray | None:
        """The fitted true volumes (model's unit) where `volume_sigma` was
        given, else None."""
        return self._latent(0)

    @property
    def latent_temperature(self) -> FloatArray | None:
        """The fitted true temperatures (K) where `temperature_sigma` was
        given, else None."""
        return self._latent(1)

    @property
    def success(self) -> bool:
        """Whether the solver met one of its convergence tests."""
        return self._native.success

    @property
    def status(self) -> int:
        """The solver's status: 0 budget exhausted or no acceptable step; 1
        gtol; 2 ftol; 3 xtol; 4 ftol and xtol."""
        return self._native.status

    @property
    def message(self) -> str:
        """The solver's termination message."""
        return self._native.message

    @property
    def nfev(self) -> int:
        """Residual evaluations of the fit."""
        return self._native.nfev

    # ---- bands --------------------------------------------------------------

    def _evaluator(self, quantity: str, a: ArrayLike,
                   b: ArrayLike | None) -> Callable[[Model], FloatOrArray]:
        if isinstance(self._start, ThermalEos):
            if b is None:
                raise TypeError(f"predict() of a thermal model needs both state arguments of "
                                f"{quantity!r}")
            return lambda model: model.evaluate(quantity, a, b)  # type: ignore[union-attr]
        if b is not None:
            raise TypeError("predict() of an isothermal model takes one state argument")
        if quantity not in _ISOTHERMAL_QUANTITIES:
            raise _invalid(f"quantity {quantity!r} is not one of an isothermal model's: "
                           f"{', '.join(_ISOTHERMAL_QUANTITIES)}", "quantity")
        return lambda model: getattr(model, quantity)(a)

    def predict(self, quantity: str, a: ArrayLike, b: ArrayLike | None = None,
                confidence: float = 0.95, scaled: bool = False) -> Prediction:
        """A quantity of the fitted model at some states, with its standard
        error and confidence band by the delta method.

        Parameters
        ----------
        quantity : str
            For an isothermal model "pressure", "bulk_modulus" (of volume `a`)
            or "volume" (of pressure `a`); for a thermal model any quantity
            it answers, of the states (a, b) as `ThermalEos.evaluate` takes
            them.
        a, b : array_like
            The states, broadcast against each other (`b` only for a thermal
            model), in the model's units.
        confidence : float, optional
            Two-sided confidence of the band, 0 < confidence < 1.
        scaled : bool, optional
            Propagate the covariance times `reduced_chi2` (the scaled errors)
            rather than the covariance with the sigmas taken as true.

        Returns
        -------
        Prediction
            value, standard_error, lower and upper: floats for scalar states,
            else arrays of their broadcast shape.

        Raises
        ------
        TypeError
            For a missing or superfluous state argument.
        quandorix.errors.ValidationError
            A quantity an isothermal model does not have (field "quantity"),
            a confidence outside (0, 1) (field "confidence"), or `scaled`
            without degrees of freedom (field "scaled").

        Notes
        -----
        The Jacobian of the quantity with respect to the fitted parameters is
        formed by central differences through the public model: parameter j
        is stepped to theta_j +/- h_j with h_j = eps^(1/3) max(|theta_j|, 1)
        (eps = 2^-52, so about 6e-6 relative), and the difference of the
        two values is divided by the difference of the two stepped values as
        rounded. The variance diag(J C J^T) comes from
        ``quandorix._vantor.linear_uncertainty``; the limits are value -/+ z
        standard_error with z the standard normal quantile of
        (1 + confidence)/2.
        """
        confidence = _confidence(confidence)
        covariance = self.covariance
        if scaled:
            if self.dof <= 0:
                raise _invalid("scaled errors need degrees of freedom (observations beyond the "
                               "fitted parameters)", "scaled")
            covariance = covariance * self.reduced_chi2
        evaluate = self._evaluator(quantity, a, b)
        model = self.model
        value = evaluate(model)
        shape = np.shape(value)
        mask = np.ma.getmask(value)
        columns = []
        for name, theta in self._parameter_values().items():
            step = _STEP * max(abs(theta), 1.0)
            up, down = theta + step, theta - step
            plus = np.ma.getdata(evaluate(model.with_parameters(**{name: up})))
            minus = np.ma.getdata(evaluate(model.with_parameters(**{name: down})))
            columns.append((np.ravel(plus) - np.ravel(minus)) / (up - down))
        jacobian = np.stack(columns, axis=1)
        keep = None if mask is np.ma.nomask else ~np.ravel(mask)
        if keep is not None:
            jacobian = np.ascontiguousarray(jacobian[keep])
        variance = np.zeros(jacobian.shape[0])
        if jacobian.shape[0]:
            variance = _vantor.linear_uncertainty(jacobian, covariance, variance).variance
        if keep is None:
            error = np.sqrt(variance)
        else:
            error = np.full(keep.size, np.nan)
            error[keep] = np.sqrt(variance)
        if not shape:
            standard_error = float(error[0])
        elif keep is None:
            standard_error = error.reshape(shape)
        else:
            standard_error = np.ma.MaskedArray(error.reshape(shape), mask=mask)
        z = statistics.NormalDist().inv_cdf(0.5 + confidence / 2.0)
        return Prediction(value, standard_error, value - z * standard_error,
                          value + z * standard_error, confidence)

    # ---- Monte Carlo --------------------------------------------------------

    def monte_carlo(self, samples: int = 1000, seed: int | None = None,
                    confidence: float = 0.95, *, threads: int | None = None,
                    progress: bool = True) -> MonteCarloResult:
        """Refit synthetic data sets drawn from the fitted model, on all cores.

        Each data set keeps the states of the fit: the true volumes and
        temperatures are the fitted latent ones where their sigmas were
        given, else the observed ones. Its pressures are the fitted model's
        at those states plus normal errors of the pressure sigmas; its
        volumes and temperatures are the true ones plus errors of their
        sigmas where those were given (else exact). With Cholesky factors
        the errors of observation i are L_i z with z standard normal, so that
        they are correlated as given. Each set is refitted from the fitted
        values with the same names, bounds, sigmas, loss and budget.

        Parameters
        ----------
        samples : int, optional
            The number of synthetic data sets, at least 2.
        seed : int, optional
            Seed of the draws; None draws fresh entropy. Refit i draws from
            the i-th child of ``np.random.SeedSequence(seed)``, so that the
            results do not depend on the number of threads.
        confidence : float, optional
            Two-sided confidence of the intervals, 0 < confidence < 1.
        threads : int, optional
            Threads running the refits, one fit each; the default is
            ``os.cpu_count()``. The native fits release the interpreter, so
            the refits run in parallel.
        progress : bool, optional
            Show a progress bar on stderr once the run takes longer than
            1.5 s.

        Returns
        -------
        MonteCarloResult
            The standard deviations, intervals and covariance of the refits'
            parameters (``quandorix._vantor.monte_carlo_summary``), the
            samples, and the number of failed refits (those that raised a
            quandorix error or did not converge), which are left out.

        Raises
        ------
        quandorix.errors.ValidationError
            For fewer than 2 samples (field "samples"), a confidence outside
            (0, 1) (field "confidence") or fewer than one thread.
        quandorix.errors.FitError
            When fewer than 2 refits succeed.

        Notes
        -----
        Draws, per refit: without Cholesky factors, n standard normal values
        for the pressures, then n for the volumes (if `volume_sigma` was
        given), then n for the temperatures (if `temperature_sigma` was
        given); with them, one (n, d) array of standard normal values, d = 2
        (P, V) or 3 (P, V, T).
        """
        if isinstance(samples, bool) or not isinstance(samples, (int, np.integer)) \
                or samples < 2:
            raise _invalid(f"samples must be an integer of at least 2, not {samples!r}",
                           "samples")
        samples = int(samples)
        confidence = _confidence(confidence)
        if threads is None:
            threads = os.cpu_count() or 1
        if threads < 1:
            raise _invalid(f"threads must be at least 1, not {threads!r}", "threads")

        refit = self._refitter()
        children = np.random.SeedSequence(seed).spawn(samples)
        rows: list[FloatArray | None] = [None] * samples
        bar = _ProgressBar(samples, progress)
        if threads == 1:
            for i, child in enumerate(children):
                rows[i] = refit(child)
                bar.update(i + 1)
        else:
            with ThreadPoolExecutor(max_workers=min(threads, samples)) as pool:
                futures = {pool.submit(refit, child): i for i, child in enumerate(children)}
                try:
                    for done, future in enumerate(as_completed(futures), 1):
                        rows[futures[future]] = future.result()
                        bar.update(done)
                except BaseException:
                    pool.shutdown(wait=True, cancel_futures=True)
                    raise
        bar.finish()

        fitted = [row for row in rows if row is not None]
        failures = samples - len(fitted)
        if len(fitted) < 2:
            raise FitError(f"{failures} of {samples} Monte Carlo refits failed; at least 2 "
                           f"must succeed", code="fit.evaluation_failed",
                           operation="monte_carlo")
        draws = np.array(fitted, dtype=np.float64).reshape(len(fitted), len(self.names))
        summary = _vantor.monte_carlo_summary(draws, confidence, full_covariance=True)
        names = self.names
        _read_only(draws)
        return MonteCarloResult(
            names=names,
            standard_errors=dict(zip(names, summary.standard_error.tolist())),
            lower=dict(zip(names, summary.lower.tolist())),
            upper=dict(zip(names, summary.upper.tolist())),
            covariance=_read_only(summary.covariance), samples=draws, failures=failures,
            confidence=confidence)

    def _refitter(self) -> Callable[[np.random.SeedSequence], FloatArray | None]:
        """The function that draws one synthetic data set from its seed and
        refits it: the fitted parameters, or None for a failed refit."""
        setup = _Setup(isinstance(self._start, ThermalEos), self._plan,
                       self._start.volume_unit, self._arrays[3], self._arrays[5], self._options)
        data = self.data
        model = self.model
        thermal = setup.thermal
        true_volume = self.latent_volume
        if true_volume is None:
            true_volume = data.volume
        true_temperature = self.latent_temperature
        if true_temperature is None:
            true_temperature = data.temperature
        true_pressure = (model.pressure(true_volume, true_temperature) if thermal
                         else model.pressure(true_volume))
        n = true_pressure.size
        cholesky = data.observation_cholesky
        pressure_sigma = data.pressure_sigma
        volume_sigma = data.volume_sigma
        temperature_sigma = data.temperature_sigma
        start = model.native
        initial = _read_only(self._solution()[:len(setup.names)].copy())

        def refit(seed: np.random.SeedSequence) -> FloatArray | None:
            rng = np.random.default_rng(seed)
            volume, temperature = true_volume, true_temperature
            if cholesky is not None:
                order = cholesky.shape[1]
                z = rng.standard_normal((n, order))
                # e_i = L_i z_i, the sums in a fixed order.
                noise = [cholesky[:, row, 0] * z[:, 0] for row in range(order)]
                for row in range(1, order):
                    for column in range(1, row + 1):
                        noise[row] = noise[row] + cholesky[:, row, column] * z[:, column]
                pressure = true_pressure + noise[0]
                volume = true_volume + noise[1]
                if order == 3:
                    temperature = true_temperature + noise[2]
            else:
                pressure = true_pressure + pressure_sigma * rng.standard_normal(n)
                if volume_sigma is not None:
                    volume = true_volume + volume_sigma * rng.standard_normal(n)
                if temperature_sigma is not None:
                    temperature = true_temperature + temperature_sigma * rng.standard_normal(n)
            try:
                native = setup.run(start, initial, pressure, volume, temperature)
            except QuandorixError:
                return None
            if not native.success:
                return None
            return _parameters_in_unit(native.x, self._plan, setup.unit)

        return refit

    # ---- text and pictures ---------------------------------------------------

    def _header(self) -> tuple[str, str]:
        start = self._start
        data = self.data
        kind = "P-V-T" if data.temperature is not None else "P-V"
        fitted = ["P"] + [label for label, sigma in (("V", data.volume_sigma),
                                                     ("T", data.temperature_sigma))
                          if sigma is not None]
        correlated = ", correlated" if data.observation_cholesky is not None else ""
        loss = f'loss "{self.loss}"'
        if self.loss != "linear":
            loss += f", f_scale {self.f_scale:g}"
        return (f"{start.model_name} fit: {data.pressure.size} {kind} observations, "
                f"{len(self.names)} parameters",
                f"errors in {', '.join(fitted)}{correlated}; volumes in {start.volume_unit}; "
                f"{loss}")

    def _chi2_label(self) -> str:
        return "chi2" if self.loss == "linear" else "chi2 (2 x robust cost)"

    def summary(self) -> str:
        """A table of the fit: each parameter with its value, esd and scaled
        esd, chi2, dof, reduced chi2, the correlation matrix, the loss and the
        solver's message.

        The esd is the square root of the covariance diagonal with the sigmas
        taken as true; the scaled esd is that times sqrt(reduced chi2).
        """
        names = self.names
        width = max(9, *(len(name) for name in names))
        values, errors, scaled = self.parameters, self.errors, self.errors_scaled
        lines = [*self._header(), "",
                 f"  {'parameter':<{width}} {'value':>16} {'esd':>12} {'scaled esd':>12}"]
        for name in names:
            lines.append(f"  {name:<{width}} {values[name]:>16.10g} {errors[name]:>12.5g} "
                         f"{scaled[name]:>12.5g}")
        lines.append("  (esd: sigmas taken as true; scaled esd: esd x sqrt(reduced chi2))")
        lines += ["", f"  {self._chi2_label()} = {self.chi2:.8g}   dof = {self.dof}   "
                      f"reduced chi2 = {self.reduced_chi2:.8g}", "", "  correlation"]
        cell = max(8, *(len(name) for name in names))
        lines.append(f"  {'':<{width}}" + "".join(f" {name:>{cell}}" for name in names))
        for name, row in zip(names, self.correlation):
            lines.append(f"  {name:<{width}}" + "".join(f" {r:>{cell}.4f}" for r in row))
        outcome = "converged" if self.success else "did not converge"
        lines += ["", f"  {self.message} (status {self.status}, {outcome}, {self.nfev} "
                      f"evaluations)"]
        return "\n".join(lines)

    def _repr_html_(self) -> str:
        """The summary table as HTML, for Jupyter."""
        escape = html.escape
        names = self.names
        values, errors, scaled = self.parameters, self.errors, self.errors_scaled
        rows = "".join(f"<tr><td>{escape(name)}</td><td>{values[name]:.10g}</td>"
                       f"<td>{errors[name]:.5g}</td><td>{scaled[name]:.5g}</td></tr>"
                       for name in names)
        correlation = "".join(
            f"<tr><th>{escape(name)}</th>" + "".join(f"<td>{r:.4f}</td>" for r in row) + "</tr>"
            for name, row in zip(names, self.correlation))
        outcome = "converged" if self.success else "did not converge"
        return (f"<div><p>{'<br>'.join(map(escape, self._header()))}</p>"
                "<table><tr><th>parameter</th><th>value</th><th>esd</th><th>scaled esd</th>"
                f"</tr>{rows}</table>"
                f"<p>{escape(self._chi2_label())} = {self.chi2:.8g}, dof = {self.dof}, "
                f"reduced chi2 = {self.reduced_chi2:.8g}</p>"
                "<table><tr><th></th>" + "".join(f"<th>{escape(n)}</th>" for n in names)
                + f"</tr>{correlation}</table>"
                f"<p>{escape(self.message)} (status {self.status}, {outcome}, "
                f"{self.nfev} evaluations)</p></div>")

    def __repr__(self) -> str:
        values, errors = self.parameters, self.errors
        fitted = ", ".join(f"{name}={values[name]:.8g} +/- {errors[name]:.2g}"
                           for name in self.names)
        outcome = "" if self.success else ", not converged"
        return (f"<FitResult {self._start.model_name}: {fitted}; reduced_chi2="
                f"{self.reduced_chi2:.4g}{outcome}>")

    def plot(self, **kwargs: Any) -> Any:
        """Draw the data, the fitted curve(s) with their band and the
        weighted residuals; returns the matplotlib Figure.

        The keywords go to ``quandorix.plotting.plot_fit``. Needs matplotlib
        (``pip install 'quandorix[plot]'``).
        """
        from .plotting import plot_fit
        return plot_fit(self, **kwargs)


class _ProgressBar:
    """A one-line progress bar on stderr, redrawn with carriage returns,
    shown only once the run has taken longer than _PROGRESS_AFTER."""

    __slots__ = ("total", "enabled", "began", "drawn", "last")

    def __init__(self, total: int, enabled: bool) -> None:
        self.total = total
        self.enabled = enabled
        self.began = self.last = time.perf_counter()
        self.drawn = False

    def update(self, done: int) -> None:
        if not self.enabled:
            return
        now = time.perf_counter()
        if now - self.began < _PROGRESS_AFTER or (now - self.last < 0.1 and done < self.total):
            return
        self.last = now
        self.drawn = True
        filled = 30 * done // self.total
        sys.stderr.write(f"\rMonte Carlo refits {done}/{self.total} "
                         f"[{'#' * filled}{'.' * (30 - filled)}] {now - self.began:.1f} s")
        sys.stderr.flush()

    def finish(self) -> None:
        if self.drawn:
            self.update(self.total)
            sys.stderr.write("\n")
            sys.stderr.flush()
