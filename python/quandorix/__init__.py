"""Equations of state of solids at high pressure and temperature.

Models are immutable values built from keyword arguments and evaluated on
numbers or NumPy arrays of any shape (broadcast as NumPy does):

>>> from quandorix import BM3, MieGruneisenDebye
>>> mgo = MieGruneisenDebye(BM3(V0=11.248, K0=160.2, K0_prime=3.99, volume_unit="cm3/mol"),
...                         Tr=300.0, theta0=773.0, gamma0=1.524, q=1.65, n=2.0)
>>> mgo.pressure([10.0, 10.5], [[300.0], [2000.0]]).shape
(2, 2)

Isothermal models: Baonza, BM2, BM3, BM4, Holzapfel, ModifiedTait, Morse3,
Murnaghan, NaturalStrain2, NaturalStrain3, NaturalStrain4, RydbergStacey,
SunMorse3, SunMorse4, Vinet. Thermal models (over any isothermal one):
AsymptoticPowerLawMieGruneisenDebye, DebyeQuadraticThermalPressure,
Dewaele2006, DorogokupetsOganov2007, HollandPowellThermalPressure,
LinearThermalPressure, LogVolumeThermalPressure, MieGruneisenDebye,
MieGruneisenEinstein, MultiOscillatorGruneisenThermalEOS,
SecondOrderTaylorThermalPressure, ThermalModifiedTait,
ThermalReferenceStateEOS. The shock Hugoniot: LinearUsUpHugoniot.
`fit` fits a model's parameters to P-V or P-V-T data and returns a
`FitResult` (errors, bands by `FitResult.predict`, Monte Carlo refits).
Failures raise the classes of `quandorix.errors`; `quandorix.units` holds the
volume units. The native core is `quandorix._vantor`.
"""

from . import errors, units
from .fitting import FitResult, MonteCarloResult, Prediction, fit
from .hugoniot import LinearUsUpHugoniot
from .isothermal import (BM2, BM3, BM4, Baonza, Holzapfel, IsothermalEos, ModifiedTait,
                         Morse3, Murnaghan, NaturalStrain2, NaturalStrain3, NaturalStrain4,
                         RydbergStacey, SunMorse3, SunMorse4, Vinet)
from .thermal import (AsymptoticPowerLawMieGruneisenDebye, DebyeQuadraticThermalPressure,
                      Dewaele2006, DorogokupetsOganov2007, HollandPowellThermalPressure,
                      LinearThermalPressure, LogVolumeThermalPressure, MieGruneisenDebye,
                      MieGruneisenEinstein, MultiOscillatorGruneisenThermalEOS,
                      SecondOrderTaylorThermalPressure, ThermalEos, ThermalModifiedTait,
                      ThermalReferenceStateEOS)

__all__ = [
    "errors", "units",
    # isothermal models
    "IsothermalEos", "Baonza", "BM2", "BM3", "BM4", "Holzapfel", "ModifiedTait", "Morse3",
    "Murnaghan", "NaturalStrain2", "NaturalStrain3", "NaturalStrain4", "RydbergStacey",
    "SunMorse3", "SunMorse4", "Vinet",
    # thermal models
    "ThermalEos", "AsymptoticPowerLawMieGruneisenDebye", "DebyeQuadraticThermalPressure",
    "Dewaele2006", "DorogokupetsOganov2007", "HollandPowellThermalPressure",
    "LinearThermalPressure", "LogVolumeThermalPressure", "MieGruneisenDebye",
    "MieGruneisenEinstein", "MultiOscillatorGruneisenThermalEOS",
    "SecondOrderTaylorThermalPressure", "ThermalModifiedTait", "ThermalReferenceStateEOS",
    # shock Hugoniot
    "LinearUsUpHugoniot",
    # fits
    "fit", "FitResult", "MonteCarloResult", "Prediction",
]
