"""Isothermal equations of state P(V) at one temperature.

Each class is one model, built from keyword arguments named as the native
fits name the parameters (``V0``, ``K0``, ``K0_prime``, ...), with volumes in
its `volume_unit` ("J/bar", the default, "cm3/mol" or "A3"). Pressures and
bulk moduli are in the unit of K0 (GPa under a thermal model, and always for
Holzapfel, whose Fermi-gas term reads V0 in J/bar per mole and K0 in GPa).

Examples
--------
>>> from quandorix import BM3
>>> mgo = BM3(V0=11.248, K0=160.2, K0_prime=3.99, volume_unit="cm3/mol")
>>> round(mgo.pressure(10.0), 4)
23.8279
>>> mgo.pressure([11.248, 10.0]).shape
(2,)
"""

from __future__ import annotations

from typing import ClassVar

from . import _vantor
from ._arguments import ArrayLike, Evaluation, FloatOrArray, evaluate
from ._docs import EXAMPLES, document_model
from ._model import EosModel, model_class
from .units import VolumeUnit, check_volume_unit, from_jbar, to_jbar

__all__ = [
    "IsothermalEos", "Baonza", "BM2", "BM3", "BM4", "Holzapfel", "ModifiedTait", "Morse3",
    "Murnaghan", "NaturalStrain2", "NaturalStrain3", "NaturalStrain4", "RydbergStacey",
    "SunMorse3", "SunMorse4", "Vinet",
]

_native = _vantor.RtEos
_PRESSURE = Evaluation(("volume",), volumes=("volume",))
_VOLUME = Evaluation(("pressure",), returns_volume=True)


class IsothermalEos(EosModel):
    """Base of the isothermal models: P(V), K(V) and V(P) along one isotherm.

    Not built directly: use one of its subclasses (`BM3`, `Vinet`, ...).
    Every method takes a Python number, a sequence or an array of any real
    dtype (masked or not) and returns a float for a number, else a new
    float64 array of the same shape (masked where the input was).
    """

    __slots__ = ()
    volume_unit: VolumeUnit

    def __post_init__(self) -> None:
        check_volume_unit(self.volume_unit)
        arguments = self._native_arguments()
        arguments["v0"] = to_jbar(arguments["v0"], self.volume_unit)
        object.__setattr__(self, "_native", self._native_constructor(**arguments))

    def pressure(self, volume: ArrayLike) -> FloatOrArray:
        """Pressure P(V), in the unit of K0.

        Parameters
        ----------
        volume : array_like
            Volumes in `volume_unit`; must be positive and finite.

        Raises
        ------
        quandorix.errors.EosValidationError
            A volume that is not positive and finite (field "volume").
        quandorix.errors.ValidationError
            Input that is not real numbers (complex, strings, objects).
        """
        if type(volume) is float:
            unit = self.volume_unit
            return _native.pressure_scalar(self._native,
                                        volume if unit == "J/bar" else to_jbar(volume, unit))
        return evaluate(_PRESSURE, self._native.pressure_scalar, self._native.pressure_array,
                        self.volume_unit, (volume,))

    def bulk_modulus(self, volume: ArrayLike) -> FloatOrArray:
        """Isothermal bulk modulus K(V) = -V dP/dV, in the unit of K0.

        Parameters
        ----------
        volume : array_like
            Volumes in `volume_unit`; must be positive and finite.
        """
        if type(volume) is float:
            unit = self.volume_unit
            return _native.bulk_modulus_scalar(self._native,
                                        volume if unit == "J/bar" else to_jbar(volume, unit))
        return evaluate(_PRESSURE, self._native.bulk_modulus_scalar,
                        self._native.bulk_modulus_array, self.volume_unit, (volume,))

    def volume(self, pressure: ArrayLike) -> FloatOrArray:
        """Volume V(P) at which the model's pressure is P, in `volume_unit`.

        The root is searched from V0, by compression for P above 0 and by
        expansion below.

        Parameters
        ----------
        pressure : array_like
            Pressures in the unit of K0.

        Raises
        ------
        quandorix.errors.EosValidationError
            "pressure is outside the invertible expansion range" for a
            pressure the model cannot reach on expansion.
        """
        if type(pressure) is float:
            unit = self.volume_unit
            volume = _native.volume_scalar(self._native, pressure)
            return volume if unit == "J/bar" else from_jbar(volume, unit)
        return evaluate(_VOLUME, self._native.volume_scalar, self._native.volume_array,
                        self.volume_unit, (pressure,))

    @property
    def reference_volume(self) -> float:
        """V0, in `volume_unit`."""
        return self.V0  # type: ignore[attr-defined]


@model_class
class Baonza(IsothermalEos):
    """Baonza pseudospinodal equation of state."""

    V0: float
    K0: float
    K0_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.baonza


@model_class
class BM2(IsothermalEos):
    """Second-order Birch-Murnaghan equation of state (K0_prime = 4)."""

    V0: float
    K0: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.bm2


@model_class
class BM3(IsothermalEos):
    """Third-order Birch-Murnaghan equation of state.

    P = 3 K0 f (1 + 2f)^(5/2) (1 + 3/2 (K0_prime - 4) f), with the Eulerian
    strain f = ((V0/V)^(2/3) - 1)/2.
    """

    V0: float
    K0: float
    K0_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.bm3


@model_class
class BM4(IsothermalEos):
    """Fourth-order Birch-Murnaghan equation of state."""

    V0: float
    K0: float
    K0_prime: float
    K0_double_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.bm4


@model_class
class Murnaghan(IsothermalEos):
    """Murnaghan equation of state, P = K0/K0_prime ((V0/V)^K0_prime - 1)."""

    V0: float
    K0: float
    K0_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.murnaghan


@model_class
class Morse3(IsothermalEos):
    """Morse equation of state (K0_prime must differ from 1)."""

    V0: float
    K0: float
    K0_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.morse3


@model_class
class ModifiedTait(IsothermalEos):
    """Modified Tait equation of state, V/V0 = 1 - a (1 - (1 + b P)^-c).

    a, b and c follow from K0, K0_prime and K0_double_prime; combinations
    that make them singular are refused ("produce a singular modified Tait
    EOS", field "K0_prime/K0_double_prime").
    """

    V0: float
    K0: float
    K0_prime: float
    K0_double_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.modified_tait


@model_class
class NaturalStrain2(IsothermalEos):
    """Second-order natural (Hencky) strain equation of state."""

    V0: float
    K0: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.natural_strain2


@model_class
class NaturalStrain3(IsothermalEos):
    """Third-order natural (Hencky) strain equation of state."""

    V0: float
    K0: float
    K0_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.natural_strain3


@model_class
class NaturalStrain4(IsothermalEos):
    """Fourth-order natural (Hencky) strain equation of state."""

    V0: float
    K0: float
    K0_prime: float
    K0_double_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.natural_strain4


@model_class
class RydbergStacey(IsothermalEos):
    """Rydberg-Stacey equation of state with a limiting K' at infinite
    compression."""

    V0: float
    K0: float
    K0_prime: float
    K_infinity_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.rydberg_stacey


@model_class
class SunMorse3(IsothermalEos):
    """Sun-Morse equation of state in the cube-root strain.

    (3 K0_prime + 1)/3 must stay clear of zero ("Sun-Morse requires
    (n*K0_prime+1)/3 != 0").
    """

    V0: float
    K0: float
    K0_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.sun_morse3


@model_class
class SunMorse4(IsothermalEos):
    """Sun-Morse equation of state in the fourth-root strain.

    (4 K0_prime + 1)/3 must stay clear of zero ("Sun-Morse requires
    (n*K0_prime+1)/3 != 0").
    """

    V0: float
    K0: float
    K0_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.sun_morse4


@model_class
class Vinet(IsothermalEos):
    """Vinet (Rydberg) equation of state.

    P = 3 K0 (1 - x) x^-2 exp(3/2 (K0_prime - 1)(1 - x)), x = (V/V0)^(1/3).
    """

    V0: float
    K0: float
    K0_prime: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.vinet


@model_class
class Holzapfel(IsothermalEos):
    """Holzapfel AP2 equation of state with its Fermi-gas limit.

    Its Fermi-gas pressure at V0 is 1003.6 (n Z/(10 V0))^(5/3) GPa with V0 in
    J/bar per mole, so V0 is converted to J/bar (from `volume_unit`) and K0
    must be in GPa. The only isothermal model with a bulk-modulus pressure
    derivative.
    """

    V0: float
    K0: float
    K0_prime: float
    n: float
    Z: float
    volume_unit: VolumeUnit = "J/bar"
    _native_constructor: ClassVar = _native.holzapfel

    def bulk_modulus_derivative(self, volume: ArrayLike, epsilon: float) -> FloatOrArray:
        """dK/dP at V, by a central difference over V (1 +- epsilon).

        Parameters
        ----------
        volume : array_like
            Volumes in `volume_unit`; must be positive and finite.
        epsilon : float
            Relative step of the central difference, 0 < epsilon < 1.

        Examples
        --------
        >>> from quandorix import Holzapfel
        >>> gold = Holzapfel(V0=1.0215, K0=167.0, K0_prime=5.9, n=1.0, Z=79.0)
        >>> round(gold.bulk_modulus_derivative(1.0215, 1e-4), 3)
        5.9
        """
        if type(volume) is float and self.volume_unit == "J/bar":
            return _native.bulk_modulus_derivative_scalar(self._native, volume, epsilon)
        return evaluate(_PRESSURE, self._native.bulk_modulus_derivative_scalar,
                        self._native.bulk_modulus_derivative_array, self.volume_unit,
                        (volume,), trailing=(epsilon,))


for _class in (Baonza, BM2, BM3, BM4, Holzapfel, ModifiedTait, Morse3, Murnaghan, NaturalStrain2,
               NaturalStrain3, NaturalStrain4, RydbergStacey, SunMorse3, SunMorse4, Vinet):
    document_model(_class(**EXAMPLES[_class.__name__]))
del _class
