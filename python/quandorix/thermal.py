"""Thermal equations of state P(V, T) = P_cold(V) + P_th(V, T).

A thermal model is a reference isotherm (any public isothermal model, at the
reference temperature Tr) plus a thermal pressure. It takes its isotherm as
the first argument and its thermal parameters as keywords named as the
native fits name them; volumes are in the isotherm's `volume_unit`,
pressures in GPa, temperatures in K, energies in J/mol.

Every quantity the model answers is a method named as the quantity
(`pressure(volume, temperature)`, `volume(pressure, temperature)`,
`temperature(pressure, volume)`, `heat_capacity_p(volume, temperature)`,
...); `evaluate(quantity, first, second)` takes any name, and `quantities`
lists those the model answers.

Examples
--------
>>> from quandorix import BM3, MieGruneisenDebye
>>> mgo = MieGruneisenDebye(BM3(V0=11.248, K0=160.2, K0_prime=3.99, volume_unit="cm3/mol"),
...                         Tr=300.0, theta0=773.0, gamma0=1.524, q=1.65, n=2.0)
>>> round(mgo.thermal_pressure(11.248, 1000.0), 4)
4.3063
"""

from __future__ import annotations

import dataclasses
import math
from typing import Any, ClassVar, Self

from . import _vantor, errors
from ._arguments import ArrayLike, Evaluation, FloatOrArray, evaluate
from ._docs import EXAMPLES, ISOTHERM_OF, document_model
from ._model import EosModel, model_class
from .isothermal import BM3, IsothermalEos, ModifiedTait
from .quantities import THERMAL_QUANTITIES
from .units import VolumeUnit, from_jbar

__all__ = [
    "ThermalEos", "AsymptoticPowerLawMieGruneisenDebye", "DebyeQuadraticThermalPressure",
    "Dewaele2006", "DorogokupetsOganov2007", "HollandPowellThermalPressure",
    "LinearThermalPressure", "LogVolumeThermalPressure", "MieGruneisenDebye",
    "MieGruneisenEinstein", "MultiOscillatorGruneisenThermalEOS",
    "SecondOrderTaylorThermalPressure", "ThermalModifiedTait", "ThermalReferenceStateEOS",
]

_native = _vantor.ThermalEos
_EVALUATIONS = {
    name: Evaluation(quantity.arguments, volumes=("volume",), returns_volume=name == "volume")
    for name, quantity in THERMAL_QUANTITIES.items()
}
# A name the layer does not know goes to the native model as it is, which
# refuses it; its arguments are taken as plain numbers.
_UNKNOWN = Evaluation(("first", "second"))
_CONFINED = Evaluation(("cold_pressure", "temperature"), returns_volume=True)
_ISOTHERM_PREFIX = "rt_eos."


@dataclasses.dataclass(frozen=True, slots=True, repr=False)
class ThermalEos(EosModel):
    """Base of the thermal models: an isotherm at Tr plus a thermal pressure.

    Not built directly: use one of its subclasses (`MieGruneisenDebye`,
    `Dewaele2006`, ...). The evaluation methods take Python numbers,
    sequences or arrays of any real dtype (masked or not), broadcast against
    each other as NumPy does; all-scalar arguments give a float, anything
    else a new float64 array of the broadcast shape (masked with the union
    of the masks, the masked elements not evaluated).
    """

    isotherm: IsothermalEos
    _quantities: ClassVar[tuple[str, ...]] = ()

    def __post_init__(self) -> None:
        if not isinstance(self.isotherm, IsothermalEos):
            raise TypeError(f"{type(self).__name__}() argument 'isotherm' must be an isothermal "
                            f"model (BM3, Vinet, ...), not {type(self.isotherm).__name__}")
        arguments = self._native_arguments()
        arguments["rt_eos"] = self.isotherm.native
        object.__setattr__(self, "_native", self._native_constructor(**arguments))

    @property
    def volume_unit(self) -> VolumeUnit:
        """The unit of every volume the model takes and returns: its isotherm's."""
        return self.isotherm.volume_unit

    @property
    def quantities(self) -> tuple[str, ...]:
        """The quantity names the model answers (each is also a method)."""
        return self._quantities

    def with_parameters(self, **changes: Any) -> Self:
        """A new model of the same class and options with some parameters
        changed; the isotherm's as ``"rt_eos.V0"`` and so on (pass them as
        ``**{"rt_eos.K0": 170.0}``), or a new ``isotherm``.

        Raises
        ------
        TypeError
            For a name that is not a parameter of the model or its isotherm.
        """
        isotherm = changes.pop("isotherm", self.isotherm)
        isotherm_changes = {name[len(_ISOTHERM_PREFIX):]: changes.pop(name)
                            for name in list(changes) if name.startswith(_ISOTHERM_PREFIX)}
        if isotherm_changes:
            isotherm = isotherm.with_parameters(**isotherm_changes)
        changes = self._checked_changes(changes, " and those of its isotherm as 'rt_eos.NAME'")
        return dataclasses.replace(self, isotherm=isotherm, **changes)

    def evaluate(self, quantity: str, first: ArrayLike, second: ArrayLike) -> FloatOrArray:
        """One quantity at states (first, second), broadcast against each other.

        Parameters
        ----------
        quantity : str
            A quantity name (`quantities` lists those the model answers).
        first, second : array_like
            (volume, temperature) for every quantity but "volume", which
            takes (pressure, temperature), and "temperature", which takes
            (pressure, volume). Volumes in `volume_unit`, pressures in GPa,
            temperatures in K.

        Returns
        -------
        float or ndarray
            In the quantity's unit; a volume in `volume_unit`.

        Raises
        ------
        quandorix.errors.UnsupportedOperationError
            "quantity '{name}' is unavailable for this thermal model".
        quandorix.errors.EosValidationError
            A state the model refuses (code "eos.invalid_state", field the
            state variable).
        quandorix.errors.EosNumericalError
            A solver or integral that does not converge.
        quandorix.errors.ValidationError
            Arguments that are not real numbers or do not broadcast.
        """
        if type(first) is float and type(second) is float and self.volume_unit == "J/bar":
            return _native.evaluate_scalar(self._native, quantity, first, second)
        return evaluate(_EVALUATIONS.get(quantity, _UNKNOWN), self._native.evaluate_scalar,
                        self._native.evaluate_array, self.volume_unit, (first, second),
                        leading=(quantity,))

    def volume_with_dac_confinement(self, cold_pressure: ArrayLike, temperature: ArrayLike,
                                    f_dac: float) -> FloatOrArray:
        """Volume of a sample whose thermal pressure the cell takes up in part.

        The volume V at which P(V, T) - f_dac * P_th,increment(V, T) equals
        `cold_pressure`; with f_dac = 0 it is ``volume(cold_pressure, T)``.

        Parameters
        ----------
        cold_pressure : array_like
            Pressures in GPa.
        temperature : array_like
            Temperatures in K; broadcast against `cold_pressure`.
        f_dac : float
            Fraction of the thermal pressure taken up, 0 <= f_dac < 1.

        Returns
        -------
        float or ndarray
            Volumes in `volume_unit`.
        """
        return evaluate(_CONFINED, self._native.volume_with_dac_confinement_scalar,
                        self._native.volume_with_dac_confinement_array, self.volume_unit,
                        (cold_pressure, temperature), trailing=(f_dac,))


def _quantity_method(name: str):
    """The method of one quantity, named for it, with its arguments' names."""
    quantity = THERMAL_QUANTITIES[name]
    if quantity.arguments == ("pressure", "temperature"):
        def method(self, pressure: ArrayLike, temperature: ArrayLike) -> FloatOrArray:
            return self.evaluate(name, pressure, temperature)
    elif quantity.arguments == ("pressure", "volume"):
        def method(self, pressure: ArrayLike, volume: ArrayLike) -> FloatOrArray:
            return self.evaluate(name, pressure, volume)
    else:
        def method(self, volume: ArrayLike, temperature: ArrayLike) -> FloatOrArray:
            return self.evaluate(name, volume, temperature)
    units = {"volume": "`volume_unit`", "pressure": "GPa", "temperature": "K"}
    described = "\n".join(f"{argument} : array_like\n    {argument.capitalize()}s in "
                          f"{units[argument]}." for argument in quantity.arguments)
    unit = "dimensionless" if quantity.unit == "1" else f"in {quantity.unit}"
    method.__name__ = name
    method.__qualname__ = f"ThermalEos.{name}"
    method.__doc__ = (f"{quantity.description}, {unit}.\n\n"
                      f'The same as ``evaluate("{name}", {", ".join(quantity.arguments)})``; '
                      "the arguments broadcast\nagainst each other.\n\n"
                      f"Parameters\n----------\n{described}\n")
    return method


_METHODS = {name: _quantity_method(name) for name in THERMAL_QUANTITIES}


@model_class
class MieGruneisenDebye(ThermalEos):
    """Mie-Gruneisen-Debye thermal pressure.

    gamma(V) = gamma0 x^q with x = V/V0; the thermal energy is the Debye
    energy E = T Cvmax D3(theta/T), and P_th = gamma (E(V, T) - E(V, Tr))/V/10^4
    by default (see `thermal_pressure_reference`).
    """

    Tr: float
    theta0: float
    gamma0: float
    q: float
    n: float
    Cvmax: float | None = None
    debye_temperature_law: str = "integrated_gruneisen"
    thermal_pressure_reference: str = "reference_temperature"
    _native_constructor: ClassVar = _native.mie_gruneisen_debye


@model_class
class MieGruneisenEinstein(ThermalEos):
    """Mie-Gruneisen thermal pressure of 3n Einstein oscillators.

    gamma(V) = gamma0 x^q; E = 3nR theta/(exp(theta/T) - 1); P_th is measured
    from Tr.
    """

    Tr: float
    theta0: float
    gamma0: float
    q: float
    n: float
    _native_constructor: ClassVar = _native.mie_gruneisen_einstein


@model_class
class AsymptoticPowerLawMieGruneisenDebye(ThermalEos):
    """Mie-Gruneisen-Debye thermal pressure with an asymptotic power-law gamma.

    gamma(V) = gamma0 (1 + a (x^b - 1)), which tends to gamma0 (1 - a) under
    strong compression for b > 0; theta is that gamma integrated.
    """

    Tr: float
    theta0: float
    gamma0: float
    a: float
    b: float
    n: float
    _native_constructor: ClassVar = _native.asymptotic_power_law_mie_gruneisen_debye


@model_class
class DebyeQuadraticThermalPressure(ThermalEos):
    """Mie-Gruneisen-Debye thermal pressure plus A x^m (T^2 - Tr^2)."""

    Tr: float
    theta0: float
    gamma0: float
    q: float
    n: float
    A: float
    m: float
    _native_constructor: ClassVar = _native.debye_quadratic_thermal_pressure


@model_class
class Dewaele2006(ThermalEos):
    """Debye thermal pressure with intrinsic-anharmonic and electronic terms.

    gamma(V) = gamma_inf + (gamma0 - gamma_inf) x^beta; each added term is
    a k (1.5 n R) x^k (T^2 - Tr^2)/V/10^4 for (a, k) = (anharmonic_a,
    anharmonic_m) and (electronic_e, electronic_g).
    """

    Tr: float
    theta0: float
    gamma0: float
    gamma_inf: float
    beta: float
    anharmonic_a: float
    anharmonic_m: float
    electronic_e: float
    electronic_g: float
    n: float
    _native_constructor: ClassVar = _native.dewaele_2006


@model_class
class DorogokupetsOganov2007(ThermalEos):
    """Free energy of two B and two Einstein oscillators, with anharmonic,
    electronic and defect terms.

    gamma(V) as for `Dewaele2006`; each characteristic temperature is
    theta_i x^(-gamma_inf) exp((gamma0 - gamma_inf)/beta (1 - x^beta)). The
    four multiplicities must sum to 3n within 0.005.
    """

    Tr: float
    theta_B1: float
    d_B1: float
    m_B1: float
    theta_B2: float
    d_B2: float
    m_B2: float
    theta_E1: float
    m_E1: float
    theta_E2: float
    m_E2: float
    gamma0: float
    gamma_inf: float
    beta: float
    anharmonic_a: float
    anharmonic_m: float
    electronic_e: float
    electronic_g: float
    defect_H: float
    defect_S: float
    n: float
    _native_constructor: ClassVar = _native.dorogokupets_oganov_2007


@model_class
class HollandPowellThermalPressure(ThermalEos):
    """Holland-Powell thermal pressure of 3n Einstein oscillators.

    P_th = alpha0 K0/Cv_E(Tr) (E_E(T) - E_E(Tr)), independent of V, in the
    unit of K0.
    """

    Tr: float
    theta: float
    alpha0: float
    n: float
    _native_constructor: ClassVar = _native.holland_powell_thermal_pressure


@model_class
class ThermalModifiedTait(ThermalEos):
    """Holland-Powell thermal pressure over a modified Tait isotherm.

    The isotherm must be a `ModifiedTait` (else `ConfigurationError`
    "ThermalModifiedTait requires a ModifiedTait EOS").
    """

    Tr: float
    theta: float
    alpha0: float
    n: float
    _native_constructor: ClassVar = _native.thermal_modified_tait


@model_class
class LinearThermalPressure(ThermalEos):
    """Thermal pressure linear in temperature, P_th = alpha_KT (T - Tr)."""

    Tr: float
    alpha_KT: float
    _native_constructor: ClassVar = _native.linear_thermal_pressure


@model_class
class LogVolumeThermalPressure(ThermalEos):
    """P_th = (alpha_KT_ref + dK_dT_V ln(V0/V)) (T - Tr)."""

    Tr: float
    alpha_KT_ref: float
    dK_dT_V: float
    _native_constructor: ClassVar = _native.log_volume_thermal_pressure


@model_class
class SecondOrderTaylorThermalPressure(ThermalEos):
    """Second-order Taylor expansion of the thermal pressure in strain and T.

    P_th = c0 + c1 de + c2 dT + c3 de^2/2 + c4 dT^2/2 + c5 dT de/2, with
    de = (1 - V/V0) - eta0 and dT = T - Tr; not zero at Tr unless c0, c1 and
    c3 vanish.
    """

    Tr: float
    eta0: float
    c0: float
    c1: float
    c2: float
    c3: float
    c4: float
    c5: float
    _native_constructor: ClassVar = _native.second_order_taylor_thermal_pressure


@model_class
class MultiOscillatorGruneisenThermalEOS(ThermalEos):
    """Two Einstein and up to two B oscillators whose characteristic
    temperatures follow a Gruneisen parameter computed from the isotherm.

    The free-volume exponent is t - beta x^(1/3); anharmonic and electronic
    terms are added. States within a few percent of the volume where the
    isotherm's bulk modulus falls to zero raise `EosNumericalError`
    ("eos.convergence_failed").
    """

    Tr: float
    QE1o: float
    mE1: float
    QE2o: float
    mE2: float
    delta: float
    t: float
    a_0: float
    m: float
    g: float
    e_0: float
    beta: float = 0.0
    QBo: float = 1.0
    d: float = 1.0
    mb: float = 0.0
    QB1o: float = 1.0
    d1: float = 1.0
    mb1: float = 0.0
    n: float | None = None
    _native_constructor: ClassVar = _native.multi_oscillator_gruneisen


@model_class
class ThermalReferenceStateEOS(ThermalEos):
    """No vibrational model: at each T the isotherm is rebuilt with V0(T) and
    K0(T) (and optionally a shifted K0_prime); P_th = P_T(V) - P_Tr(V).
    """

    Tr: float
    alpha0: float
    dK_dT: float
    alpha1: float = 0.0
    beta1: float = 0.0
    beta2: float = 0.0
    beta3: float = 0.0
    kprime_log_coefficient: float = 0.0
    thermal_expansion_law: str = "constant"
    reference_volume_law: str = "integrated_expansivity"
    bulk_modulus_law: str = "linear_temperature"
    _native_constructor: ClassVar = _native.thermal_reference_state


_CLASSES = (MieGruneisenDebye, MieGruneisenEinstein, AsymptoticPowerLawMieGruneisenDebye,
            DebyeQuadraticThermalPressure, Dewaele2006, DorogokupetsOganov2007,
            HollandPowellThermalPressure, ThermalModifiedTait, LinearThermalPressure,
            LogVolumeThermalPressure, SecondOrderTaylorThermalPressure,
            MultiOscillatorGruneisenThermalEOS, ThermalReferenceStateEOS)


def _answered(model: ThermalEos) -> tuple[str, ...]:
    """The quantities the native model answers: it refuses any other name
    before it looks at the state, so a state that every model refuses (NaN)
    tells the two apart without evaluating anything."""
    names = []
    for name in THERMAL_QUANTITIES:
        try:
            model.native.evaluate_scalar(name, math.nan, math.nan)
        except errors.UnsupportedOperationError:
            continue
        except errors.QuandorixError:
            pass
        names.append(name)
    return tuple(names)


for _class in _CLASSES:
    _isotherm = {"BM3": BM3, "ModifiedTait": ModifiedTait}[ISOTHERM_OF.get(_class.__name__, "BM3")]
    _example = _class(_isotherm(**EXAMPLES[_isotherm.__name__]), **EXAMPLES[_class.__name__])
    _class._quantities = _answered(_example)
    for _name in _class._quantities:
        setattr(_class, _name, _METHODS[_name])
    document_model(_example)
del _class, _isotherm, _example, _name
