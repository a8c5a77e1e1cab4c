"""The linear shock-velocity/particle-velocity Hugoniot, Us = c0 + s up.

The Hugoniot takes no volume unit: its inputs need one consistent set of
mechanical units, for example the laboratory set (cm^3/g, g/cm^3, km/s, GPa,
kJ/g) or SI (m^3/kg, kg/m^3, m/s, Pa, J/kg).

Examples
--------
>>> from quandorix import LinearUsUpHugoniot
>>> aluminium = LinearUsUpHugoniot(v0=1 / 2.7, rho0=2.7, c0=5.35, s=1.34, p0=0.0)
>>> round(aluminium.pressure_from_particle_velocity(1.0), 3)
18.063
"""

from __future__ import annotations

from typing import ClassVar

from . import _vantor
from ._arguments import ArrayLike, Evaluation, FloatOrArray, evaluate
from ._docs import EXAMPLES, document_model
from ._model import EosModel, model_class
from .quantities import HUGONIOT_QUANTITIES

__all__ = ["LinearUsUpHugoniot"]

_native = _vantor.HugoniotEos
_EVALUATIONS = {name: Evaluation(quantity.arguments)
                for name, quantity in HUGONIOT_QUANTITIES.items()}
_UNKNOWN = Evaluation(("value",))


@model_class
class LinearUsUpHugoniot(EosModel):
    """Linear Us-up shock Hugoniot from the reference state (v0, rho0, p0).

    The compression is eta = 1 - V/v0 and the Hugoniot pressure
    P_H = rho0 c0^2 eta/(1 - s eta)^2 + p0. Each of the ten quantities is a
    method named as the quantity (`pressure(volume)`,
    `volume_from_particle_velocity(particle_velocity)`, ...), and
    `evaluate(quantity, value)` takes any name. Arguments may be numbers,
    sequences or arrays of any real dtype, masked or not.
    """

    v0: float
    rho0: float
    c0: float
    s: float
    p0: float
    _native_constructor: ClassVar = _native.linear_us_up

    def __post_init__(self) -> None:
        object.__setattr__(self, "_native", self._native_constructor(**self._native_arguments()))

    @property
    def quantities(self) -> tuple[str, ...]:
        """The ten quantity names (each is also a method)."""
        return tuple(HUGONIOT_QUANTITIES)

    def evaluate(self, quantity: str, value: ArrayLike) -> FloatOrArray:
        """One quantity of the Hugoniot.

        Parameters
        ----------
        quantity : str
            One of `quantities`.
        value : array_like
            The pressure for "volume", the particle velocity for the three
            "..._from_particle_velocity" names, else the volume.

        Raises
        ------
        quandorix.errors.EosValidationError
            A volume above v0 ("must not exceed V0 on a compression
            Hugoniot"), beyond the compression the linear law reaches, a
            pressure below p0 or a negative particle velocity; an unknown
            name (field "quantity").
        """
        if type(value) is float:
            return _native.evaluate_scalar(self._native, quantity, value)
        return evaluate(_EVALUATIONS.get(quantity, _UNKNOWN), self._native.evaluate_scalar,
                        self._native.evaluate_array, "J/bar", (value,), leading=(quantity,))


def _quantity_method(name: str):
    quantity = HUGONIOT_QUANTITIES[name]
    if quantity.arguments == ("pressure",):
        def method(self, pressure: ArrayLike) -> FloatOrArray:
            return self.evaluate(name, pressure)
    elif quantity.arguments == ("particle_velocity",):
        def method(self, particle_velocity: ArrayLike) -> FloatOrArray:
            return self.evaluate(name, particle_velocity)
    else:
        def method(self, volume: ArrayLike) -> FloatOrArray:
            return self.evaluate(name, volume)
    method.__name__ = name
    method.__qualname__ = f"LinearUsUpHugoniot.{name}"
    method.__doc__ = (f"{quantity.description}, in {quantity.unit} (laboratory units).\n\n"
                      f'The same as ``evaluate("{name}", {quantity.arguments[0]})``.\n')
    return method


for _name in HUGONIOT_QUANTITIES:
    setattr(LinearUsUpHugoniot, _name, _quantity_method(_name))
del _name
document_model(LinearUsUpHugoniot(**EXAMPLES["LinearUsUpHugoniot"]))
