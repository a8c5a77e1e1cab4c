"""The Parameters and Examples sections of the model classes' docstrings.

Each parameter has one meaning and unit, written once below; its domain is
what the native constructor accepts (the texts are the constructor's own
messages), which differs between models for a few names. The examples are
typical parameter sets; the thermal module also reads, from one model of
each class, which quantities the class answers.
"""

from __future__ import annotations

import dataclasses
import textwrap

__all__ = ["document_model", "EXAMPLES", "ISOTHERM_OF", "domain"]

POSITIVE = "must be positive and finite"
FINITE = "must be finite"
NOT_NEGATIVE = "must not be negative (and finite)"

# name: (meaning, unit, domain where the model does not say otherwise)
_PARAMETERS = {
    "V0": ("volume at zero pressure", "`volume_unit`", POSITIVE),
    "K0": ("isothermal bulk modulus at V0", "GPa under a thermal model or for Holzapfel, "
           "else any pressure unit (the results are in it)", POSITIVE),
    "K0_prime": ("pressure derivative dK/dP of the bulk modulus at V0", "1", FINITE),
    "K0_double_prime": ("second pressure derivative d2K/dP2 at V0", "1/(unit of K0)", FINITE),
    "K_infinity_prime": ("limiting dK/dP at infinite compression", "1", FINITE),
    "Z": ("electrons per atom, the atomic number; n*Z electrons make the Fermi gas", "1",
          POSITIVE),
    "Tr": ("reference temperature, that of the isotherm", "K", POSITIVE),
    "theta0": ("Debye (Einstein) temperature at V0", "K", POSITIVE),
    "theta": ("Einstein temperature", "K", POSITIVE),
    "gamma0": ("Gruneisen parameter at V0", "1", FINITE),
    "gamma_inf": ("limit of the Gruneisen parameter as V/V0 goes to 0", "1", FINITE),
    "q": ("volume exponent of gamma = gamma0 (V/V0)^q", "1", FINITE),
    "beta": ("exponent of the volume dependence of gamma", "1", POSITIVE),
    "n": ("atoms per formula unit", "1", POSITIVE),
    "Cvmax": ("high-temperature heat capacity of the Debye energy; None means 3nR",
              "J/(mol K)", POSITIVE + ", or None"),
    "a": ("weight of the power-law part of gamma, 0 <= a <= 1", "1",
          "must lie between zero and one"),
    "b": ("exponent of the power law of gamma", "1", FINITE),
    "A": ("coefficient of the added term A (V/V0)^m (T^2 - Tr^2)", "GPa/K^2", FINITE),
    "m": ("volume exponent", "1", FINITE),
    "anharmonic_a": ("intrinsic-anharmonic coefficient", "1/K", FINITE),
    "anharmonic_m": ("volume exponent of the anharmonic term", "1", FINITE),
    "electronic_e": ("electronic coefficient", "1/K", FINITE),
    "electronic_g": ("volume exponent of the electronic term", "1", FINITE),
    "theta_B1": ("characteristic temperature of the first B oscillator at V0", "K", POSITIVE),
    "d_B1": ("shape parameter of the first B oscillator", "1", POSITIVE),
    "m_B1": ("multiplicity of the first B oscillator", "1", POSITIVE),
    "theta_B2": ("characteristic temperature of the second B oscillator at V0", "K", POSITIVE),
    "d_B2": ("shape parameter of the second B oscillator", "1", POSITIVE),
    "m_B2": ("multiplicity of the second B oscillator", "1", POSITIVE),
    "theta_E1": ("characteristic temperature of the first Einstein oscillator at V0", "K",
                 POSITIVE),
    "m_E1": ("multiplicity of the first Einstein oscillator", "1", POSITIVE),
    "theta_E2": ("characteristic temperature of the second Einstein oscillator at V0", "K",
                 POSITIVE),
    "m_E2": ("multiplicity of the second Einstein oscillator", "1", POSITIVE),
    "defect_H": ("enthalpy of thermal defects, over R", "K", POSITIVE),
    "defect_S": ("entropy parameter of thermal defects", "1", FINITE),
    "alpha0": ("thermal expansivity at the reference state", "1/K", FINITE),
    "alpha_KT": ("alpha*K_T, the thermal pressure per kelvin", "GPa/K", FINITE),
    "alpha_KT_ref": ("alpha*K_T at V0", "GPa/K", FINITE),
    "dK_dT_V": ("coefficient of ln(V0/V) in alpha*K_T", "GPa/K", FINITE),
    "eta0": ("reference strain of the expansion in de = (1 - V/V0) - eta0", "1", FINITE),
    "c0": ("constant term", "GPa", FINITE),
    "c1": ("coefficient of de", "GPa", FINITE),
    "c2": ("coefficient of dT = T - Tr", "GPa/K", FINITE),
    "c3": ("coefficient of de^2/2", "GPa", FINITE),
    "c4": ("coefficient of dT^2/2", "GPa/K^2", FINITE),
    "c5": ("coefficient of dT*de/2", "GPa/K", FINITE),
    "dK_dT": ("the temperature derivative dK0/dT of the linear bulk-modulus law (0 with "
              "\"reciprocal_cubic\")", "GPa/K", FINITE),
    "alpha1": ("temperature coefficient of the expansivity (0 with \"constant\")", "1/K^2",
               FINITE),
    "beta1": ("coefficient of dT in 1/K0(T) (reciprocal-cubic law)", "1/(GPa K)", FINITE),
    "beta2": ("coefficient of T^2 - Tr^2 in 1/K0(T)", "1/(GPa K^2)", FINITE),
    "beta3": ("coefficient of T^3 - Tr^3 in 1/K0(T)", "1/(GPa K^3)", FINITE),
    "kprime_log_coefficient": ("the coefficient c of K0_prime(T) = K0_prime + c (T - Tr) "
                               "ln(T/Tr)", "1/K", FINITE),
    "QE1o": ("characteristic temperature of the first Einstein oscillator at V0", "K",
             POSITIVE),
    "mE1": ("multiplicity of the first Einstein oscillator", "1", NOT_NEGATIVE),
    "QE2o": ("characteristic temperature of the second Einstein oscillator at V0", "K",
             POSITIVE),
    "mE2": ("multiplicity of the second Einstein oscillator", "1", NOT_NEGATIVE),
    "delta": ("additive correction to the Gruneisen parameter", "1", FINITE),
    "t": ("free-volume exponent at V/V0 = 0", "1", FINITE),
    "a_0": ("intrinsic-anharmonic coefficient", "1e-6/K", FINITE),
    "g": ("electronic volume exponent", "1", FINITE),
    "e_0": ("electronic coefficient", "1e-6/K", FINITE),
    "QBo": ("characteristic temperature of the first B oscillator at V0", "K", POSITIVE),
    "d": ("shape parameter of the first B oscillator", "1", POSITIVE),
    "mb": ("multiplicity of the first B oscillator (0 switches it off)", "1", NOT_NEGATIVE),
    "QB1o": ("characteristic temperature of the second B oscillator at V0", "K", POSITIVE),
    "d1": ("shape parameter of the second B oscillator", "1", POSITIVE),
    "mb1": ("multiplicity of the second B oscillator (0 switches it off)", "1", NOT_NEGATIVE),
}

# (model, name): (meaning, unit, domain) of names that mean something else
# elsewhere.
_OWN_PARAMETERS = {
    ("LinearUsUpHugoniot", "v0"): ("reference specific volume", "cm^3/g", POSITIVE),
    ("LinearUsUpHugoniot", "rho0"): ("reference density (need not be 1/v0)", "g/cm^3",
                                     POSITIVE),
    ("LinearUsUpHugoniot", "c0"): ("shock velocity at zero particle velocity", "km/s",
                                   POSITIVE),
    ("LinearUsUpHugoniot", "s"): ("slope dUs/dup of the shock velocity", "1", POSITIVE),
    ("LinearUsUpHugoniot", "p0"): ("reference pressure", "GPa", FINITE),
}

# (model, name): domain, where a model's constructor differs from the above.
_DOMAINS = {
    ("Baonza", "K0_prime"): POSITIVE,
    ("Morse3", "K0_prime"): FINITE + ", and clear of 1",
    ("SunMorse3", "K0_prime"): FINITE + ", with (3 K0_prime + 1)/3 clear of 0",
    ("SunMorse4", "K0_prime"): FINITE + ", with (4 K0_prime + 1)/3 clear of 0",
    ("Dewaele2006", "gamma0"): POSITIVE,
    ("Dewaele2006", "gamma_inf"): NOT_NEGATIVE + ", and must not exceed gamma0",
    ("Dewaele2006", "anharmonic_a"): NOT_NEGATIVE + "; 0 switches the term off",
    ("Dewaele2006", "anharmonic_m"): POSITIVE,
    ("Dewaele2006", "electronic_e"): NOT_NEGATIVE + "; 0 switches the term off",
    ("Dewaele2006", "electronic_g"): POSITIVE,
    ("DorogokupetsOganov2007", "gamma0"): POSITIVE,
    ("DorogokupetsOganov2007", "gamma_inf"): POSITIVE,
    ("DorogokupetsOganov2007", "anharmonic_a"): FINITE + "; 0 switches the term off",
    ("DorogokupetsOganov2007", "electronic_e"): FINITE + "; 0 switches the term off",
    ("MultiOscillatorGruneisenThermalEOS", "beta"): FINITE,
    **{("ThermalReferenceStateEOS", name): FINITE + '; zero unless bulk_modulus_law is '
       '"reciprocal_cubic"' for name in ("beta1", "beta2", "beta3")},
    ("MultiOscillatorGruneisenThermalEOS", "n"): POSITIVE + ", or None (a Holzapfel "
                                                            "isotherm's n)",
}
# Units that differ between models for one name.
_UNITS = {
    ("DorogokupetsOganov2007", "anharmonic_a"): "1e-6/K",
    ("DorogokupetsOganov2007", "electronic_e"): "1e-6/K",
}

_OPTIONS = {
    "debye_temperature_law": '"integrated_gruneisen": theta = theta0 exp(-(gamma0/q)(x^q - 1)); '
                             '"variable_exponent": theta = theta0 x^(-gamma(V)), x = V/V0',
    "thermal_pressure_reference": 'what P_th is measured from: "reference_temperature" (the '
                                  'energy at Tr), "reference_isentrope" (at Tr theta(V)/theta0) '
                                  'or "absolute_zero"',
    "thermal_expansion_law": '"constant": alpha0; "linear_temperature": alpha0 + alpha1 T; '
                             '"linear_reference_temperature": alpha0 + alpha1 (T - Tr)',
    "reference_volume_law": '"integrated_expansivity": V0 exp(integral of alpha); '
                            '"linear_temperature": V0 (1 + alpha0 dT) (needs "constant"); '
                            '"berman": V0 (1 + alpha0 dT + alpha1 dT^2/2) (needs '
                            '"linear_temperature")',
    "bulk_modulus_law": '"linear_temperature": K0 + dK_dT dT; "reciprocal_cubic": 1/K0(T) = '
                        '1/K0 + beta1 dT + beta2 (T^2 - Tr^2) + beta3 (T^3 - Tr^3)',
}

# Typical parameters: MgO periclase (V0 = 11.248 cm^3/mol is 1.1248 J/bar) under
# most thermal models, gold for the Holzapfel form, aluminium for the Hugoniot.
_ISOTHERMS = {
    "Baonza": dict(V0=1.1248, K0=160.2, K0_prime=3.99),
    "BM2": dict(V0=1.1248, K0=160.2),
    "BM3": dict(V0=1.1248, K0=160.2, K0_prime=3.99),
    "BM4": dict(V0=1.1248, K0=160.2, K0_prime=3.99, K0_double_prime=-0.025),
    "Holzapfel": dict(V0=1.0215, K0=167.0, K0_prime=5.9, n=1.0, Z=79.0),
    "ModifiedTait": dict(V0=1.1248, K0=160.2, K0_prime=3.99, K0_double_prime=-0.025),
    "Morse3": dict(V0=1.1248, K0=160.2, K0_prime=3.99),
    "Murnaghan": dict(V0=1.1248, K0=160.2, K0_prime=3.99),
    "NaturalStrain2": dict(V0=1.1248, K0=160.2),
    "NaturalStrain3": dict(V0=1.1248, K0=160.2, K0_prime=3.99),
    "NaturalStrain4": dict(V0=1.1248, K0=160.2, K0_prime=3.99, K0_double_prime=-0.025),
    "RydbergStacey": dict(V0=1.1248, K0=160.2, K0_prime=3.99, K_infinity_prime=2.5),
    "SunMorse3": dict(V0=1.1248, K0=160.2, K0_prime=3.99),
    "SunMorse4": dict(V0=1.1248, K0=160.2, K0_prime=3.99),
    "Vinet": dict(V0=1.1248, K0=160.2, K0_prime=3.99),
}
_THERMAL = {
    "MieGruneisenDebye": dict(Tr=300.0, theta0=773.0, gamma0=1.524, q=1.65, n=2.0),
    "MieGruneisenEinstein": dict(Tr=300.0, theta0=600.0, gamma0=1.524, q=1.65, n=2.0),
    "AsymptoticPowerLawMieGruneisenDebye": dict(Tr=300.0, theta0=773.0, gamma0=1.524, a=0.6,
                                                b=2.5, n=2.0),
    "DebyeQuadraticThermalPressure": dict(Tr=300.0, theta0=773.0, gamma0=1.524, q=1.65, n=2.0,
                                          A=1e-06, m=1.5),
    "Dewaele2006": dict(Tr=300.0, theta0=800.0, gamma0=1.5, gamma_inf=0.8, beta=2.0,
                        anharmonic_a=2e-05, anharmonic_m=3.0, electronic_e=3e-05,
                        electronic_g=1.5, n=2.0),
    "DorogokupetsOganov2007": dict(Tr=300.0, theta_B1=700.0, d_B1=1.5, m_B1=1.5,
                                   theta_B2=300.0, d_B2=2.5, m_B2=1.5, theta_E1=600.0,
                                   m_E1=1.5, theta_E2=900.0, m_E2=1.5, gamma0=1.5,
                                   gamma_inf=0.5, beta=2.5, anharmonic_a=10.0,
                                   anharmonic_m=5.0, electronic_e=20.0, electronic_g=1.5,
                                   defect_H=30000.0, defect_S=5.0, n=2.0),
    "HollandPowellThermalPressure": dict(Tr=298.15, theta=540.0, alpha0=3e-05, n=2.0),
    "ThermalModifiedTait": dict(Tr=298.15, theta=540.0, alpha0=3e-05, n=2.0),
    "LinearThermalPressure": dict(Tr=300.0, alpha_KT=0.006),
    "LogVolumeThermalPressure": dict(Tr=300.0, alpha_KT_ref=0.006, dK_dT_V=-0.002),
    "SecondOrderTaylorThermalPressure": dict(Tr=300.0, eta0=0.0, c0=0.0, c1=0.0, c2=0.006,
                                             c3=0.0, c4=1e-07, c5=0.001),
    "MultiOscillatorGruneisenThermalEOS": dict(Tr=300.0, QE1o=350.0, mE1=3.0, QE2o=750.0,
                                               mE2=3.0, delta=0.05, t=1.0, a_0=8.0, m=3.0,
                                               g=1.5, e_0=15.0, n=2.0),
    "ThermalReferenceStateEOS": dict(Tr=300.0, alpha0=3e-05, dK_dT=-0.02),
}
#: model name -> the parameters of a typical model of that class; a thermal
#: model's isotherm is the BM3 of MgO unless ISOTHERM_OF names another class.
EXAMPLES = {**_ISOTHERMS, **_THERMAL,
            "LinearUsUpHugoniot": dict(v0=0.37037037037037035, rho0=2.7, c0=5.35, s=1.34, p0=0.0)}
ISOTHERM_OF = {"ThermalModifiedTait": "ModifiedTait"}


def domain(model: str, name: str) -> str:
    """The domain of parameter `name` of `model`, as its docstring says it."""
    return _DOMAINS.get((model, name), _meaning(model, name)[2])


def _meaning(model: str, name: str) -> tuple[str, str, str]:
    return _OWN_PARAMETERS.get((model, name)) or _PARAMETERS[name]


def _describe(model: str, name: str, default) -> str:
    if name == "volume_unit":
        return ('volume_unit : {"J/bar", "cm3/mol", "A3"}, default "J/bar"\n'
                "    Unit of every volume the model takes and returns (V0 included): J/bar per\n"
                "    mole of formula units (10 cm^3/mol), cm^3/mol, or cubic angstrom per\n"
                "    formula unit.")
    if name == "isotherm":
        return ("isotherm : IsothermalEos\n"
                "    The reference isotherm at Tr (V0 and K0 in its `volume_unit` and GPa);\n"
                "    the model takes its volume unit.")
    if name in _OPTIONS:
        return f'{name} : str, default "{default}"\n    {_OPTIONS[name]}.'
    meaning, unit, _ = _meaning(model, name)
    unit = _UNITS.get((model, name), unit)
    kind = "float" if default is dataclasses.MISSING else f"float, default {default!r}"
    unit = "dimensionless" if unit == "1" else f"in {unit}"
    text = f"{meaning[0].upper()}{meaning[1:]}, {unit}; {domain(model, name)}."
    return f"{name} : {kind}\n" + textwrap.indent(textwrap.fill(text, 84), "    ")


def document_model(example) -> None:
    """Append the Parameters, Raises and Examples sections to the docstring
    of the class of `example`, a typical model of it."""
    cls = type(example)
    lines = [_describe(cls.__name__, f.name, f.default) for f in dataclasses.fields(cls)]
    cls.__doc__ = (cls.__doc__.rstrip() + "\n\nParameters\n----------\n" + "\n".join(lines)
                   + "\n\nRaises\n------\nquandorix.errors.EosValidationError\n"
                   "    A parameter outside its domain (code \"eos.invalid_parameter\", field\n"
                   "    the parameter's name).\nTypeError\n"
                   "    A missing or unknown argument, or a parameter that is not a real number."
                   "\n\nExamples\n--------\n>>> from quandorix import *\n"
                   f">>> model = {example!r}\n"
                   + _usage(cls) + "\n")


def _usage(cls) -> str:
    if cls.__name__ == "LinearUsUpHugoniot":
        return (">>> model.pressure(0.3)                     # GPa at V = 0.3 cm^3/g\n"
                ">>> model.evaluate(\"volume_from_particle_velocity\", [0.5, 1.0])")
    if "isotherm" in cls.__dataclass_fields__:
        return (">>> model.pressure(1.1, [300.0, 1000.0])     # GPa at V = 1.1 J/bar\n"
                ">>> model.volume(25.0, 2000.0)                # J/bar at 25 GPa, 2000 K\n"
                ">>> model.quantities                          # the names it answers")
    return (">>> model.pressure([1.0, 1.1])               # in the unit of K0\n"
            ">>> model.volume(25.0)                        # at 25 GPa, in volume_unit")
