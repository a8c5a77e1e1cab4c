"""Every public model against the native model it wraps.

Each class is built from keywords and its native model positionally from
`quandorix._vantor`, with the argument order and the defaults the reference
gives; every method the public model has is then compared with the native one
bit for bit at a few states (scalar calls with the native scalar methods,
arrays with the native array methods), failures included. A few results are
checked against formulas worked by hand.
"""

import ast
import math
import pathlib

import numpy as np
import pytest
from scipy.integrate import quad

import quandorix
from quandorix import _vantor, errors
from quandorix._docs import EXAMPLES

from float_bits import assert_same_outcome, outcome

RtEos, NativeThermal, HugoniotEos = _vantor.RtEos, _vantor.ThermalEos, _vantor.HugoniotEos
REFERENCE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "reference.md"

# class name -> native constructor and its positional arguments in order;
# "name=default" where the native constructor has a default.
ISOTHERMAL = {
    "Baonza": (RtEos.baonza, "V0 K0 K0_prime"),
    "BM2": (RtEos.bm2, "V0 K0"),
    "BM3": (RtEos.bm3, "V0 K0 K0_prime"),
    "BM4": (RtEos.bm4, "V0 K0 K0_prime K0_double_prime"),
    "Holzapfel": (RtEos.holzapfel, "V0 K0 K0_prime n Z"),
    "ModifiedTait": (RtEos.modified_tait, "V0 K0 K0_prime K0_double_prime"),
    "Morse3": (RtEos.morse3, "V0 K0 K0_prime"),
    "Murnaghan": (RtEos.murnaghan, "V0 K0 K0_prime"),
    "NaturalStrain2": (RtEos.natural_strain2, "V0 K0"),
    "NaturalStrain3": (RtEos.natural_strain3, "V0 K0 K0_prime"),
    "NaturalStrain4": (RtEos.natural_strain4, "V0 K0 K0_prime K0_double_prime"),
    "RydbergStacey": (RtEos.rydberg_stacey, "V0 K0 K0_prime K_infinity_prime"),
    "SunMorse3": (RtEos.sun_morse3, "V0 K0 K0_prime"),
    "SunMorse4": (RtEos.sun_morse4, "V0 K0 K0_prime"),
    "Vinet": (RtEos.vinet, "V0 K0 K0_prime"),
}
THERMAL = {
    "AsymptoticPowerLawMieGruneisenDebye": (
        NativeThermal.asymptotic_power_law_mie_gruneisen_debye, "Tr theta0 gamma0 a b n"),
    "DebyeQuadraticThermalPressure": (
        NativeThermal.debye_quadratic_thermal_pressure, "Tr theta0 gamma0 q n A m"),
    "Dewaele2006": (
        NativeThermal.dewaele_2006,
        "Tr theta0 gamma0 gamma_inf beta anharmonic_a anharmonic_m electronic_e electronic_g n"),
    "DorogokupetsOganov2007": (
        NativeThermal.dorogokupets_oganov_2007,
        "Tr theta_B1 d_B1 m_B1 theta_B2 d_B2 m_B2 theta_E1 m_E1 theta_E2 m_E2 gamma0 gamma_inf "
        "beta anharmonic_a anharmonic_m electronic_e electronic_g defect_H defect_S n"),
    "HollandPowellThermalPressure": (
        NativeThermal.holland_powell_thermal_pressure, "Tr theta alpha0 n"),
    "LinearThermalPressure": (NativeThermal.linear_thermal_pressure, "Tr alpha_KT"),
    "LogVolumeThermalPressure": (
        NativeThermal.log_volume_thermal_pressure, "Tr alpha_KT_ref dK_dT_V"),
    "MieGruneisenDebye": (
        NativeThermal.mie_gruneisen_debye,
        "Tr theta0 gamma0 q n debye_temperature_law='integrated_gruneisen' "
        "thermal_pressure_reference='reference_temperature' Cvmax=None"),
    "MieGruneisenEinstein": (NativeThermal.mie_gruneisen_einstein, "Tr theta0 gamma0 q n"),
    "MultiOscillatorGruneisenThermalEOS": (
        NativeThermal.multi_oscillator_gruneisen,
        "Tr QE1o mE1 QE2o mE2 delta t a_0 m g e_0 beta=0.0 QBo=1.0 d=1.0 mb=0.0 QB1o=1.0 "
        "d1=1.0 mb1=0.0 n=None"),
    "SecondOrderTaylorThermalPressure": (
        NativeThermal.second_order_taylor_thermal_pressure, "Tr eta0 c0 c1 c2 c3 c4 c5"),
    "ThermalModifiedTait": (NativeThermal.thermal_modified_tait, "Tr theta alpha0 n"),
    "ThermalReferenceStateEOS": (
        NativeThermal.thermal_reference_state,
        "Tr alpha0 dK_dT alpha1=0.0 thermal_expansion_law='constant' "
        "reference_volume_law='integrated_expansivity' bulk_modulus_law='linear_temperature' "
        "beta1=0.0 beta2=0.0 beta3=0.0 kprime_log_coefficient=0.0"),
}
HUGONIOT_ORDER = "v0 rho0 c0 s p0"


def positional(order, values):
    """The values in the native constructor's order, its defaults where the
    case leaves a name out."""
    tokens = [token.partition("=") for token in order.split()]
    assert set(values) <= {name for name, _, _ in tokens}, "a name the native call lacks"
    arguments = []
    for name, has_default, default in tokens:
        assert name in values or has_default, f"the case must give {name}"
        arguments.append(values[name] if name in values else ast.literal_eval(default))
    return arguments


# Cases: (class, its keyword values, isotherm class and values for a thermal
# model). Every class with the typical values, then the options, defaults and
# isotherms the typical values leave alone.
_MGD = EXAMPLES["MieGruneisenDebye"]
CASES = [(name, EXAMPLES[name], None) for name in ISOTHERMAL]
CASES += [(name, EXAMPLES[name], ("ModifiedTait" if name == "ThermalModifiedTait" else "BM3",
                                  EXAMPLES["ModifiedTait" if name == "ThermalModifiedTait"
                                           else "BM3"]))
          for name in THERMAL]
CASES += [
    ("MieGruneisenDebye", dict(_MGD, Cvmax=45.0, debye_temperature_law="variable_exponent",
                               thermal_pressure_reference="absolute_zero"),
     ("BM3", EXAMPLES["BM3"])),
    ("MieGruneisenDebye", dict(_MGD, thermal_pressure_reference="reference_isentrope"),
     ("Vinet", EXAMPLES["Vinet"])),
    ("MultiOscillatorGruneisenThermalEOS",
     {key: value for key, value in EXAMPLES["MultiOscillatorGruneisenThermalEOS"].items()
      if key != "n"} | dict(beta=0.3, QBo=500.0, d=2.0, mb=1.0, QB1o=900.0, d1=3.0, mb1=0.5),
     ("Holzapfel", EXAMPLES["Holzapfel"])),
    ("ThermalReferenceStateEOS",
     dict(Tr=300.0, alpha0=3e-05, dK_dT=0.0, alpha1=1e-08,
          thermal_expansion_law="linear_temperature", reference_volume_law="berman",
          bulk_modulus_law="reciprocal_cubic", beta1=1e-06, beta2=1e-10, beta3=1e-14,
          kprime_log_coefficient=1e-04),
     ("BM3", EXAMPLES["BM3"])),
    ("LinearThermalPressure", EXAMPLES["LinearThermalPressure"],
     ("Murnaghan", EXAMPLES["Murnaghan"])),
    ("LinearUsUpHugoniot", EXAMPLES["LinearUsUpHugoniot"], None),
]


def case_id(case):
    name, values, isotherm = case
    return name if isotherm is None else f"{name}-{isotherm[0]}-{len(values)}"


def build(case):
    """The public model and the native one, each built its own way."""
    name, values, isotherm = case
    cls = getattr(quandorix, name)
    if name == "LinearUsUpHugoniot":
        return cls(**values), HugoniotEos.linear_us_up(*positional(HUGONIOT_ORDER, values))
    if isotherm is None:
        constructor, order = ISOTHERMAL[name]
        return cls(**values), constructor(*positional(order, values))
    iso_name, iso_values = isotherm
    iso_constructor, iso_order = ISOTHERMAL[iso_name]
    native_isotherm = iso_constructor(*positional(iso_order, iso_values))
    constructor, order = THERMAL[name]
    return (cls(getattr(quandorix, iso_name)(**iso_values), **values),
            constructor(native_isotherm, *positional(order, values)))


def reference_table(header):
    """The first column of the reference's table whose header line starts
    with `header`: the names in backticks, in order."""
    lines = REFERENCE.read_text().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(header))
    names = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        names.append(line.split("|")[1].strip().strip("`"))
    return names


THERMAL_NAMES = reference_table("| quantity | MGD |")
HUGONIOT_NAMES = reference_table("| quantity | value | result |")


def test_the_package_exports_the_29_models():
    namespace = {}
    exec("from quandorix import *", namespace)
    models = {name for name, value in namespace.items()
              if isinstance(value, type) and issubclass(value, (quandorix.IsothermalEos,
                                                                 quandorix.ThermalEos,
                                                                 quandorix.LinearUsUpHugoniot))}
    assert models - {"IsothermalEos", "ThermalEos"} == set(ISOTHERMAL) | set(THERMAL) | {
        "LinearUsUpHugoniot"}
    assert len(ISOTHERMAL) == 15 and len(THERMAL) == 13
    assert namespace["errors"] is errors


@pytest.mark.parametrize("case", CASES, ids=case_id)
def test_model_against_its_native_model(case):
    model, native = build(case)
    name = case[0]
    assert model.model_name == type(model).__name__ == name
    if name == "LinearUsUpHugoniot":
        compare_hugoniot(model, native)
        return
    assert model.native.model_name == native.model_name == name
    if case[2] is None:
        compare_isothermal(model, native)
    else:
        compare_thermal(model, native)


def compare(public_method, native_scalar, native_array, states, leading=(), trailing=()):
    """Each state alone (scalars) and all of them as arrays."""
    for state in states:
        assert_same_outcome(outcome(public_method, *state, *trailing),
                            outcome(native_scalar, *leading, *state, *trailing))
    arrays = [np.array(column) for column in zip(*states)]
    assert_same_outcome(outcome(public_method, *arrays, *trailing),
                        outcome(native_array, *leading, *arrays, *trailing))


def compare_isothermal(model, native):
    v0 = native.reference_volume
    assert model.V0 == v0 and model.volume_unit == "J/bar"
    volumes = [(v0 * x,) for x in (0.8, 0.95, 1.0, 1.07)]
    pressures = [(p,) for p in (-2.0, 0.0, 10.0, 150.0)]
    compare(model.pressure, native.pressure_scalar, native.pressure_array, volumes)
    compare(model.bulk_modulus, native.bulk_modulus_scalar, native.bulk_modulus_array, volumes)
    compare(model.volume, native.volume_scalar, native.volume_array, pressures)
    if model.model_name == "Holzapfel":
        for epsilon in (1e-4, 1e-2):
            compare(model.bulk_modulus_derivative, native.bulk_modulus_derivative_scalar,
                    native.bulk_modulus_derivative_array, volumes, trailing=(epsilon,))
    else:
        # the native model refuses it; the public one has no such method
        assert not hasattr(model, "bulk_modulus_derivative")
        with pytest.raises(errors.UnsupportedOperationError):
            native.bulk_modulus_derivative_scalar(v0, 1e-4)


def answered(native, first, second):
    """The quantity names the native model answers: any other raises
    UnsupportedOperationError before the state is looked at."""
    names = []
    for name in THERMAL_NAMES:
        try:
            native.evaluate_scalar(name, first, second)
        except errors.UnsupportedOperationError:
            continue
        except errors.QuandorixError:
            pass
        names.append(name)
    return tuple(names)


def compare_thermal(model, native):
    v0 = model.isotherm.native.reference_volume
    tr = model.Tr
    assert model.quantities == answered(native, v0, tr)
    for name in THERMAL_NAMES:
        assert hasattr(model, name) == (name in model.quantities), name
    by_volume = [(v0 * 0.9, 300.0), (v0, 1000.0), (v0 * 1.03, 2000.0)]
    by_pressure = [(5.0, 300.0), (20.0, 1000.0), (60.0, 2000.0)]
    by_pressure_volume = [(native.evaluate_scalar("pressure", v0 * 0.95, 1500.0), v0 * 0.95),
                          (native.evaluate_scalar("pressure", v0, 600.0), v0), (-50.0, v0)]
    for name in model.quantities:
        states = {"volume": by_pressure, "temperature": by_pressure_volume}.get(name, by_volume)
        compare(getattr(model, name), native.evaluate_scalar, native.evaluate_array, states,
                leading=(name,))
        compare(lambda a, b: model.evaluate(name, a, b), native.evaluate_scalar,
                native.evaluate_array, states[:1], leading=(name,))
    for f_dac in (0.0, 0.4):
        compare(model.volume_with_dac_confinement, native.volume_with_dac_confinement_scalar,
                native.volume_with_dac_confinement_array, by_pressure, trailing=(f_dac,))


def compare_hugoniot(model, native):
    v0 = model.v0
    assert model.quantities == tuple(HUGONIOT_NAMES)
    arguments = {"volume": [(20.0,), (0.0,), (-1.0,)],
                 "volume_from_particle_velocity": [(0.0,), (1.0,), (-1.0,)],
                 "pressure_from_particle_velocity": [(0.0,), (1.0,), (3.0,)],
                 "shock_velocity_from_particle_velocity": [(0.0,), (1.0,), (3.0,)]}
    for name in HUGONIOT_NAMES:
        states = arguments.get(name, [(v0 * 0.7,), (v0 * 0.9,), (v0,), (v0 * 1.1,)])
        compare(getattr(model, name), native.evaluate_scalar, native.evaluate_array, states,
                leading=(name,))
        compare(lambda value: model.evaluate(name, value), native.evaluate_scalar,
                native.evaluate_array, states, leading=(name,))


def test_quantities_the_model_does_not_answer_raise_as_natively():
    model, native = build(("MieGruneisenDebye", _MGD, ("BM3", EXAMPLES["BM3"])))
    for name in ("anharmonic_pressure_increment", "absolute_thermal_pressure", "Pressure", ""):
        for first, second in ((1.0, 300.0), (np.array([1.0, 1.1]), np.array([300.0, 900.0]))):
            expected = outcome(native.evaluate_array if isinstance(first, np.ndarray)
                               else native.evaluate_scalar, name, first, second)
            assert expected[1] is errors.UnsupportedOperationError
            assert outcome(model.evaluate, name, first, second) == expected
    hugoniot, native = build(("LinearUsUpHugoniot", EXAMPLES["LinearUsUpHugoniot"], None))
    expected = outcome(native.evaluate_scalar, "Volume", 0.3)
    assert outcome(hugoniot.evaluate, "Volume", 0.3) == expected
    assert outcome(hugoniot.evaluate, "Volume", [0.3]) == expected


def test_bm3_and_vinet_pressures_by_hand():
    v0, k0, k0_prime = 1.1248, 160.2, 3.99
    v = 1.0
    f = ((v0 / v) ** (2 / 3) - 1) / 2
    bm3 = 3 * k0 * f * (1 + 2 * f) ** 2.5 * (1 + 1.5 * (k0_prime - 4) * f)
    x = (v / v0) ** (1 / 3)
    vinet = 3 * k0 * (1 - x) / x**2 * math.exp(1.5 * (k0_prime - 1) * (1 - x))
    model = quandorix.BM3(V0=v0, K0=k0, K0_prime=k0_prime)
    assert model.pressure(v) == pytest.approx(bm3, rel=1e-13)
    assert model.volume(bm3) == pytest.approx(v, rel=1e-12)
    assert quandorix.Vinet(V0=v0, K0=k0, K0_prime=k0_prime).pressure(v) == pytest.approx(
        vinet, rel=1e-13)


def test_thermal_values_by_hand():
    bm3 = quandorix.BM3(V0=1.1248, K0=160.2, K0_prime=3.99)
    linear = quandorix.LinearThermalPressure(bm3, Tr=300.0, alpha_KT=0.006)
    assert linear.thermal_pressure(1.1, 1300.0) == pytest.approx(6.0, rel=1e-14)
    assert linear.pressure(1.1, 1300.0) == pytest.approx(bm3.pressure(1.1) + 6.0, rel=1e-14)
    # MgO: the thermal energy at V0 and 300 K that the reference states, and
    # the thermal pressure at V0, gamma0 (E(1000 K) - E(300 K))/V0/10^4, with
    # the Debye energy 3nRT D3(theta0/T) integrated by SciPy
    mgo = quandorix.MieGruneisenDebye(bm3, Tr=300.0, theta0=773.0, gamma0=1.524, q=1.65, n=2.0)
    assert round(mgo.thermal_energy(1.1248, 300.0), 1) == 5123.1

    def debye_energy(t):
        u = 773.0 / t
        integral = quad(lambda x: x**3 / math.expm1(x) if x > 0 else 0.0, 0.0, u,
                        epsabs=0.0, epsrel=1e-13)[0]
        return 3 * 2.0 * 8.31446261815324 * t * 3 / u**3 * integral

    thermal_pressure = 1.524 * (debye_energy(1000.0) - debye_energy(300.0)) / 1.1248 / 1e4
    assert mgo.thermal_pressure(1.1248, 1000.0) == pytest.approx(thermal_pressure, rel=1e-12)
    assert mgo.thermal_energy(1.1248, 300.0) == pytest.approx(debye_energy(300.0), rel=1e-12)
    # aluminium: Us = 5.35 + 1.34 up km/s, rho0 = 2.7 g/cm^3, at up = 1 km/s
    aluminium = quandorix.LinearUsUpHugoniot(v0=1 / 2.7, rho0=2.7, c0=5.35, s=1.34, p0=0.0)
    assert aluminium.pressure_from_particle_velocity(1.0) == pytest.approx(18.063, rel=1e-14)
    volume = aluminium.volume_from_particle_velocity(1.0)
    assert aluminium.specific_internal_energy_change(volume) == pytest.approx(0.5, rel=1e-12)


# ---- building -------------------------------------------------------------------------

_BM3 = EXAMPLES["BM3"]


def _bm3():
    return quandorix.BM3(**_BM3)


# Values the native constructors refuse: the public model raises the same
# exception (class, message, code, operation and field).
REFUSED = {
    "V0 negative": (lambda: quandorix.BM3(**dict(_BM3, V0=-1.0)),
                    lambda: RtEos.bm3(-1.0, 160.2, 3.99)),
    "V0 negative in cm3/mol": (lambda: quandorix.BM3(**dict(_BM3, V0=-10.0),
                                                     volume_unit="cm3/mol"),
                               lambda: RtEos.bm3(-1.0, 160.2, 3.99)),
    "K0 zero": (lambda: quandorix.Vinet(**dict(_BM3, K0=0.0)),
                lambda: RtEos.vinet(1.1248, 0.0, 3.99)),
    "Morse3 K0_prime 1": (lambda: quandorix.Morse3(**dict(_BM3, K0_prime=1.0)),
                          lambda: RtEos.morse3(1.1248, 160.2, 1.0)),
    "SunMorse3 K0_prime -1/3": (lambda: quandorix.SunMorse3(**dict(_BM3, K0_prime=-1 / 3)),
                                lambda: RtEos.sun_morse3(1.1248, 160.2, -1 / 3)),
    "singular modified Tait": (
        lambda: quandorix.ModifiedTait(V0=1.1248, K0=160.2, K0_prime=-1.0, K0_double_prime=0.0),
        lambda: RtEos.modified_tait(1.1248, 160.2, -1.0, 0.0)),
    "Holzapfel Z zero": (lambda: quandorix.Holzapfel(V0=1.0215, K0=167.0, K0_prime=5.9, n=1.0,
                                                     Z=0.0),
                         lambda: RtEos.holzapfel(1.0215, 167.0, 5.9, 1.0, 0.0)),
    "Tr zero": (lambda: quandorix.MieGruneisenDebye(_bm3(), **dict(_MGD, Tr=0.0)),
                lambda: NativeThermal.mie_gruneisen_debye(RtEos.bm3(1.1248, 160.2, 3.99), 0.0,
                                                          773.0, 1.524, 1.65, 2.0)),
    "Cvmax zero": (lambda: quandorix.MieGruneisenDebye(_bm3(), **_MGD, Cvmax=0.0),
                   lambda: NativeThermal.mie_gruneisen_debye(
                       RtEos.bm3(1.1248, 160.2, 3.99), 300.0, 773.0, 1.524, 1.65, 2.0,
                       cvmax=0.0)),
    "unknown law": (lambda: quandorix.MieGruneisenDebye(
                        _bm3(), **_MGD, debye_temperature_law="Integrated_gruneisen"),
                    lambda: NativeThermal.mie_gruneisen_debye(
                        RtEos.bm3(1.1248, 160.2, 3.99), 300.0, 773.0, 1.524, 1.65, 2.0,
                        "Integrated_gruneisen")),
    "Dewaele anharmonic_a negative": (
        lambda: quandorix.Dewaele2006(_bm3(), **dict(EXAMPLES["Dewaele2006"], anharmonic_a=-1e-5)),
        lambda: NativeThermal.dewaele_2006(RtEos.bm3(1.1248, 160.2, 3.99), 300.0, 800.0, 1.5,
                                           0.8, 2.0, -1e-5, 3.0, 3e-05, 1.5, 2.0)),
    "multiplicities not 3n": (
        lambda: quandorix.DorogokupetsOganov2007(
            _bm3(), **dict(EXAMPLES["DorogokupetsOganov2007"], n=3.0)),
        lambda: NativeThermal.dorogokupets_oganov_2007(
            RtEos.bm3(1.1248, 160.2, 3.99), 300.0, 700.0, 1.5, 1.5, 300.0, 2.5, 1.5, 600.0, 1.5,
            900.0, 1.5, 1.5, 0.5, 2.5, 10.0, 5.0, 20.0, 1.5, 30000.0, 5.0, 3.0)),
    "multi-oscillator without n": (
        lambda: quandorix.MultiOscillatorGruneisenThermalEOS(
            _bm3(), **dict(EXAMPLES["MultiOscillatorGruneisenThermalEOS"], n=None)),
        lambda: NativeThermal.multi_oscillator_gruneisen(
            RtEos.bm3(1.1248, 160.2, 3.99), 300.0, 350.0, 3.0, 750.0, 3.0, 0.05, 1.0, 8.0, 3.0,
            1.5, 15.0)),
    "alpha1 with a constant expansivity": (
        lambda: quandorix.ThermalReferenceStateEOS(_bm3(), Tr=300.0, alpha0=3e-5, dK_dT=-0.02,
                                                   alpha1=1e-8),
        lambda: NativeThermal.thermal_reference_state(RtEos.bm3(1.1248, 160.2, 3.99), 300.0,
                                                      3e-5, -0.02, 1e-8)),
    "reciprocal cubic with dK_dT": (
        lambda: quandorix.ThermalReferenceStateEOS(_bm3(), Tr=300.0, alpha0=3e-5, dK_dT=-0.02,
                                                   bulk_modulus_law="reciprocal_cubic"),
        lambda: NativeThermal.thermal_reference_state(
            RtEos.bm3(1.1248, 160.2, 3.99), 300.0, 3e-5, -0.02, 0.0, "constant",
            "integrated_expansivity", "reciprocal_cubic")),
    "modified Tait over BM3": (
        lambda: quandorix.ThermalModifiedTait(_bm3(), **EXAMPLES["ThermalModifiedTait"]),
        lambda: NativeThermal.thermal_modified_tait(RtEos.bm3(1.1248, 160.2, 3.99), 298.15, 540.0,
                                                    3e-05, 2.0)),
    "Hugoniot v0 zero": (
        lambda: quandorix.LinearUsUpHugoniot(v0=0.0, rho0=2.7, c0=5.35, s=1.34, p0=0.0),
        lambda: HugoniotEos.linear_us_up(0.0, 2.7, 5.35, 1.34, 0.0)),
    "Hugoniot p0 NaN": (
        lambda: quandorix.LinearUsUpHugoniot(v0=0.37, rho0=2.7, c0=5.35, s=1.34, p0=math.nan),
        lambda: HugoniotEos.linear_us_up(0.37, 2.7, 5.35, 1.34, math.nan)),
}


@pytest.mark.parametrize("public, native", REFUSED.values(), ids=REFUSED.keys())
def test_refused_values_raise_the_native_exception(public, native):
    expected = outcome(native)
    assert expected[0] == "raises"
    assert outcome(public) == expected


_ISOTHERMS_ONLY = "isothermal model"
# Calls Python refuses with TypeError, and a word its message holds.
NOT_CALLS = {
    "missing": (lambda: quandorix.BM3(V0=1.1248, K0=160.2), "K0_prime"),
    "unknown": (lambda: quandorix.BM3(**_BM3, K0_double_prime=0.0), "K0_double_prime"),
    "wrong case": (lambda: quandorix.BM3(v0=1.1248, K0=160.2, K0_prime=3.99), "v0"),
    "positional": (lambda: quandorix.BM3(1.1248, 160.2, 3.99), "positional"),
    "a string": (lambda: quandorix.BM3(**dict(_BM3, K0="160.2")), "K0"),
    "a bool": (lambda: quandorix.BM3(**dict(_BM3, K0_prime=True)), "K0_prime"),
    "a complex": (lambda: quandorix.BM3(**dict(_BM3, K0=160.2 + 0j)), "K0"),
    "a list": (lambda: quandorix.BM3(**dict(_BM3, V0=[1.1248])), "V0"),
    "an array": (lambda: quandorix.BM3(**dict(_BM3, V0=np.array([1.1248]))), "V0"),
    "no isotherm": (lambda: quandorix.MieGruneisenDebye(**_MGD), "isotherm"),
    "thermal positional": (
        lambda: quandorix.MieGruneisenDebye(_bm3(), 300.0, 773.0, 1.524, 1.65, 2.0),
        "positional"),
    "thermal volume unit": (
        lambda: quandorix.MieGruneisenDebye(_bm3(), **_MGD, volume_unit="cm3/mol"),
        "volume_unit"),
    "thermal missing": (
        lambda: quandorix.MieGruneisenDebye(_bm3(), Tr=300.0, theta0=773.0, gamma0=1.5, q=1.0),
        "'n'"),
    "isotherm a thermal model": (
        lambda: quandorix.MieGruneisenDebye(quandorix.LinearThermalPressure(
            _bm3(), Tr=300.0, alpha_KT=0.006), **_MGD), _ISOTHERMS_ONLY),
    "isotherm native": (
        lambda: quandorix.MieGruneisenDebye(RtEos.bm3(1.1248, 160.2, 3.99), **_MGD),
        _ISOTHERMS_ONLY),
    "isotherm a Hugoniot": (
        lambda: quandorix.LinearThermalPressure(
            quandorix.LinearUsUpHugoniot(**EXAMPLES["LinearUsUpHugoniot"]), Tr=300.0,
            alpha_KT=0.006), _ISOTHERMS_ONLY),
    "isotherm None": (lambda: quandorix.MieGruneisenDebye(None, **_MGD), _ISOTHERMS_ONLY),
    "Hugoniot missing": (lambda: quandorix.LinearUsUpHugoniot(v0=0.37, rho0=2.7, c0=5.35,
                                                              s=1.34), "p0"),
    "Hugoniot volume unit": (lambda: quandorix.LinearUsUpHugoniot(
        **EXAMPLES["LinearUsUpHugoniot"], volume_unit="J/bar"), "volume_unit"),
}


@pytest.mark.parametrize("call, word", NOT_CALLS.values(), ids=NOT_CALLS.keys())
def test_wrong_arguments_raise_type_error(call, word):
    with pytest.raises(TypeError, match=word):
        call()


def test_real_parameters_of_any_real_type_are_stored_as_floats():
    model = quandorix.BM3(V0=np.float32(1.125), K0=160, K0_prime=np.array(4.0))
    assert model.parameters == {"V0": 1.125, "K0": 160.0, "K0_prime": 4.0}
    assert all(type(value) is float for value in model.parameters.values())
    assert model == quandorix.BM3(V0=1.125, K0=160.0, K0_prime=4.0)
