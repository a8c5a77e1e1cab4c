"""Units of volume that the public models accept.

The native core reads every volume of a thermal model (and of the Holzapfel
form) in J/bar per mole of formula units: an energy in J/mol over a volume in
J/bar is a pressure in bar, so that a pressure in GPa times such a volume is
10^4 J/mol. The public models take their volumes in one of three units and
convert at the boundary:

=========  =========================================  ==================
unit       meaning                                    in J/bar
=========  =========================================  ==================
"J/bar"    J/bar per mole of formula units (default)  x (no arithmetic)
"cm3/mol"  cm^3 per mole of formula units             x / 10
"A3"       cubic angstrom per formula unit            x * 0.0602214076
=========  =========================================  ==================

0.0602214076 is N_A * 1e-24 / 10 with the SI's exact Avogadro constant
(1 A^3 per formula unit is 0.602214076 cm^3/mol). The way back is the inverse
operation (x * 10, x / 0.0602214076), each correctly rounded. Pressures stay
in GPa, temperatures in K, energies in J/mol: only volumes are converted. A
unit cell of Z formula units has Z times the volume per formula unit.

Examples
--------
>>> from quandorix import units
>>> units.to_jbar(11.248, "cm3/mol")
1.1248
>>> units.from_jbar(1.1248, "cm3/mol")
11.248000000000001
"""

from __future__ import annotations

from typing import Final, Literal, TypeVar

import numpy as np

from . import errors

__all__ = ["VOLUME_UNITS", "VolumeUnit", "A3_IN_JBAR", "check_volume_unit", "to_jbar",
           "from_jbar"]

VolumeUnit = Literal["J/bar", "cm3/mol", "A3"]

#: The accepted volume units, the default first.
VOLUME_UNITS: Final = ("J/bar", "cm3/mol", "A3")

#: One cubic angstrom per formula unit in J/bar per mole: N_A * 1e-24 / 10.
A3_IN_JBAR: Final = 0.0602214076

_Value = TypeVar("_Value", float, np.ndarray)


def check_volume_unit(unit: object) -> VolumeUnit:
    """Return `unit` if it names an accepted volume unit.

    Raises
    ------
    quandorix.errors.ValidationError
        For anything but "J/bar", "cm3/mol" and "A3" (field "volume_unit").
    """
    if isinstance(unit, str) and unit in VOLUME_UNITS:
        return unit  # type: ignore[return-value]
    raise errors.ValidationError(
        f"volume_unit must be one of 'J/bar', 'cm3/mol', 'A3', not {unit!r}",
        code="validation.invalid_input", field="volume_unit")


def to_jbar(value: _Value, unit: VolumeUnit) -> _Value:
    """A volume (float or float64 array) given in `unit`, in J/bar per mole.

    With "J/bar" `value` itself is returned; otherwise a new float or array.
    """
    if unit == "cm3/mol":
        return value / 10.0
    if unit == "A3":
        return value * A3_IN_JBAR
    check_volume_unit(unit)
    return value


def from_jbar(value: _Value, unit: VolumeUnit) -> _Value:
    """A volume (float or float64 array) in J/bar per mole, in `unit`.

    With "J/bar" `value` itself is returned; otherwise a new float or array.
    """
    if unit == "cm3/mol":
        return value * 10.0
    if unit == "A3":
        return value / A3_IN_JBAR
    check_volume_unit(unit)
    return value


def from_jbar_in_place(values: np.ndarray, unit: VolumeUnit) -> np.ndarray:
    """`from_jbar` for a float64 array the caller owns, written in place."""
    if unit == "cm3/mol":
        np.multiply(values, 10.0, out=values)
    elif unit == "A3":
        np.true_divide(values, A3_IN_JBAR, out=values)
    return values
