"""The parameter names of the native fits, row by row: each name of each
model is fitted alone to noiseless data made from the model with that one
parameter changed, so the fit recovers the change only if the name reaches
that parameter and leaves every other (and every option) as it was. Then
the name errors."""

import numpy as np
import pytest

from quandorix import _vantor as native
from quandorix._vantor import RtEos, ThermalEos
from quandorix.errors import FitEosValidationError, FitValidationError

R = 8.31446261815324

# name -> value of every isothermal parameter used below.
ISOTHERM = {"V0": 10.0, "K0": 100.0, "K0_prime": 4.5, "K0_double_prime": -0.05,
            "K_infinity_prime": 3.0, "n": 1.0, "Z": 29.0}


def iso(builder, *names):
    return lambda p: builder(*(p[name] for name in names))


# The isothermal rows: model, its parameter names, its builder.
RT_ROWS = {
    "Baonza": (RtEos.baonza, ["V0", "K0", "K0_prime"]),
    "BM2": (RtEos.bm2, ["V0", "K0"]),
    "BM3": (RtEos.bm3, ["V0", "K0", "K0_prime"]),
    "Murnaghan": (RtEos.murnaghan, ["V0", "K0", "K0_prime"]),
    "NaturalStrain3": (RtEos.natural_strain3, ["V0", "K0", "K0_prime"]),
    "Vinet": (RtEos.vinet, ["V0", "K0", "K0_prime"]),
    "BM4": (RtEos.bm4, ["V0", "K0", "K0_prime", "K0_double_prime"]),
    "NaturalStrain2": (RtEos.natural_strain2, ["V0", "K0"]),
    "NaturalStrain4": (RtEos.natural_strain4, ["V0", "K0", "K0_prime", "K0_double_prime"]),
    "RydbergStacey": (RtEos.rydberg_stacey, ["V0", "K0", "K0_prime", "K_infinity_prime"]),
    "Morse3": (RtEos.morse3, ["V0", "K0", "K0_prime"]),
    "SunMorse3": (RtEos.sun_morse3, ["V0", "K0", "K0_prime"]),
    "SunMorse4": (RtEos.sun_morse4, ["V0", "K0", "K0_prime"]),
    "ModifiedTait": (RtEos.modified_tait, ["V0", "K0", "K0_prime", "K0_double_prime"]),
    "Holzapfel": (RtEos.holzapfel, ["V0", "K0", "K0_prime", "n", "Z"]),
}
assert len(RT_ROWS) == 15


def single_parameter_fit(fit, template, name, start, data, half_width=None, **kwargs):
    half_width = 0.5 * abs(start) if half_width is None else half_width
    lower, upper = start - half_width, start + half_width
    return fit(template, [name], np.array([start]), np.array([lower]), np.array([upper]),
               *data, **kwargs)


@pytest.mark.parametrize("model, name", [(m, name) for m, (_, names) in RT_ROWS.items()
                                         for name in names])
def test_every_isothermal_name_reaches_its_parameter(model, name):
    builder, names = RT_ROWS[model]
    params = {key: ISOTHERM[key] for key in names}
    template = builder(*params.values())
    assert template.model_name == model
    changed = dict(params, **{name: params[name] * 1.03})
    truth = builder(*changed.values())
    volume = np.linspace(0.8, 1.02, 15) * changed["V0"]
    pressure = truth.pressure_array(volume)
    result = single_parameter_fit(native.fit_rt_eos_native, template, name, params[name],
                                  (pressure, volume, np.full(volume.size, 1e-3)))
    assert result.success
    assert result.x[0] == pytest.approx(changed[name], rel=1e-6)


def bm3(p):
    return RtEos.bm3(p["rt_eos.V0"], p["rt_eos.K0"], 4.0)


def mgd(p, law="integrated_gruneisen", reference="reference_temperature", cvmax=None):
    return ThermalEos.mie_gruneisen_debye(RtEos.bm3(p["rt_eos.V0"], p["rt_eos.K0"], 4.0),
                                          p["Tr"], p["theta0"], p["gamma0"], p["q"], p["n"],
                                          law, reference, p.get("Cvmax", cvmax))


# Volumes in J/bar per mole (11.25: ten times an MgO-like molar volume).
THERMAL_COMMON = {"rt_eos.V0": 11.25, "rt_eos.K0": 160.0, "Tr": 300.0}
# The thermal names of the two largest models, in their builders' order.
DO_NAMES = ["Tr", "theta_B1", "d_B1", "m_B1", "theta_B2", "d_B2", "m_B2", "theta_E1", "m_E1",
            "theta_E2", "m_E2", "gamma0", "gamma_inf", "beta", "anharmonic_a", "anharmonic_m",
            "electronic_e", "electronic_g", "defect_H", "defect_S", "n"]
MO_NAMES = ["Tr", "QE1o", "mE1", "QE2o", "mE2", "delta", "t", "a_0", "m", "g", "e_0", "beta",
            "QBo", "d", "mb", "QB1o", "d1", "mb1", "n"]
# The thermal rows: model, its parameters (thermal names in lookup order,
# plus two isotherm names), its builder.
THERMAL_ROWS = {
    "MieGruneisenDebye": (
        dict(THERMAL_COMMON, theta0=773.0, gamma0=1.5, q=1.5, n=2.0, Cvmax=6.5 * R),
        # A law other than the default: a rebuild that lost it would not
        # reach the data.
        lambda p: mgd(p, "variable_exponent")),
    "MieGruneisenEinstein": (
        dict(THERMAL_COMMON, theta0=600.0, gamma0=1.5, q=1.5, n=2.0),
        lambda p: ThermalEos.mie_gruneisen_einstein(
            RtEos.vinet(p["rt_eos.V0"], p["rt_eos.K0"], 4.0), p["Tr"], p["theta0"],
            p["gamma0"], p["q"], p["n"])),
    "LinearThermalPressure": (
        dict(THERMAL_COMMON, alpha_KT=0.006),
        lambda p: ThermalEos.linear_thermal_pressure(
            RtEos.bm3(p["rt_eos.V0"], p["rt_eos.K0"], 4.0), p["Tr"], p["alpha_KT"])),
    "LogVolumeThermalPressure": (
        dict(THERMAL_COMMON, alpha_KT_ref=0.006, dK_dT_V=-0.02),
        lambda p: ThermalEos.log_volume_thermal_pressure(
            RtEos.bm3(p["rt_eos.V0"], p["rt_eos.K0"], 4.0), p["Tr"], p["alpha_KT_ref"],
            p["dK_dT_V"])),
    "SecondOrderTaylorThermalPressure": (
        dict(THERMAL_COMMON, eta0=0.02, c0=0.1, c1=2.0, c2=0.003, c3=5.0, c4=1e-6, c5=0.01),
        lambda p: ThermalEos.second_order_taylor_thermal_pressure(
            RtEos.bm3(p["rt_eos.V0"], p["rt_eos.K0"], 4.0), p["Tr"], p["eta0"], p["c0"],
            p["c1"], p["c2"], p["c3"], p["c4"], p["c5"])),
    "AsymptoticPowerLawMieGruneisenDebye": (
        dict(THERMAL_COMMON, theta0=773.0, gamma0=1.524, a=0.6, b=2.5, n=2.0),
        lambda p: ThermalEos.asymptotic_power_law_mie_gruneisen_debye(
            bm3(p), p["Tr"], p["theta0"], p["gamma0"], p["a"], p["b"], p["n"])),
    "Dewaele2006": (
        dict(THERMAL_COMMON, theta0=800.0, gamma0=1.5, gamma_inf=0.8, beta=2.0,
             anharmonic_a=2e-3, anharmonic_m=3.0, electronic_e=3e-3, electronic_g=1.5, n=2.0),
        lambda p: ThermalEos.dewaele_2006(
            bm3(p), p["Tr"], p["theta0"], p["gamma0"], p["gamma_inf"], p["beta"],
            p["anharmonic_a"], p["anharmonic_m"], p["electronic_e"], p["electronic_g"], p["n"])),
    "DebyeQuadraticThermalPressure": (
        dict(THERMAL_COMMON, theta0=773.0, gamma0=1.524, q=1.65, n=2.0, A=1e-3, m=1.5),
        lambda p: ThermalEos.debye_quadratic_thermal_pressure(
            bm3(p), p["Tr"], p["theta0"], p["gamma0"], p["q"], p["n"], p["A"], p["m"])),
    "HollandPowellThermalPressure": (
        dict(THERMAL_COMMON, theta=540.0, alpha0=3e-5, n=2.0),
        lambda p: ThermalEos.holland_powell_thermal_pressure(
            bm3(p), p["Tr"], p["theta"], p["alpha0"], p["n"])),
    # All four Tait names: the data are made by the ModifiedTait builder, so
    # a rebuild that kept the template's a, b and c would not reach them.
    "ThermalModifiedTait": (
        dict(THERMAL_COMMON, **{"rt_eos.K0_prime": 4.0, "rt_eos.K0_double_prime": -0.03},
             theta=540.0, alpha0=3e-5, n=2.0),
        lambda p: ThermalEos.thermal_modified_tait(
            RtEos.modified_tait(p["rt_eos.V0"], p["rt_eos.K0"], p["rt_eos.K0_prime"],
                                p["rt_eos.K0_double_prime"]),
            p["Tr"], p["theta"], p["alpha0"], p["n"])),
    # Linear-temperature expansion (so alpha1 counts) and the linear
    # bulk-modulus law, whose rebuild must keep both laws.
    "ThermalReferenceStateEOS": (
        dict(THERMAL_COMMON, alpha0=3e-5, dK_dT=-0.02, alpha1=1e-8,
             kprime_log_coefficient=1e-4),
        lambda p: ThermalEos.thermal_reference_state(
            bm3(p), p["Tr"], p["alpha0"], p["dK_dT"], p["alpha1"],
            thermal_expansion_law="linear_temperature",
            kprime_log_coefficient=p["kprime_log_coefficient"])),
    # The betas of the reciprocal cubic law (dK_dT is 0 with it).
    "ThermalReferenceStateEOS reciprocal_cubic": (
        dict(THERMAL_COMMON, alpha0=3e-5, beta1=1e-7, beta2=2e-11, beta3=1e-14),
        lambda p: ThermalEos.thermal_reference_state(
            bm3(p), p["Tr"], p["alpha0"], 0.0, bulk_modulus_law="reciprocal_cubic",
            beta1=p["beta1"], beta2=p["beta2"], beta3=p["beta3"])),
    "DorogokupetsOganov2007": (
        dict(THERMAL_COMMON, theta_B1=700.0, d_B1=1.5, m_B1=1.5, theta_B2=300.0, d_B2=2.5,
             m_B2=1.5, theta_E1=600.0, m_E1=1.5, theta_E2=900.0, m_E2=1.5, gamma0=1.5,
             gamma_inf=0.5, beta=2.5, anharmonic_a=10.0, anharmonic_m=5.0, electronic_e=20.0,
             electronic_g=1.5, defect_H=30000.0, defect_S=5.0, n=2.0),
        lambda p: ThermalEos.dorogokupets_oganov_2007(bm3(p), *(p[name] for name in DO_NAMES))),
    "MultiOscillatorGruneisenThermalEOS": (
        dict(THERMAL_COMMON, QE1o=350.0, mE1=3.0, QE2o=750.0, mE2=2.0, delta=0.05, t=1.0,
             a_0=8.0, m=3.0, g=1.5, e_0=15.0, beta=0.3, QBo=500.0, d=2.0, mb=0.5, QB1o=900.0,
             d1=1.5, mb1=0.5, n=2.0),
        lambda p: ThermalEos.multi_oscillator_gruneisen(bm3(p), *(p[name] for name in MO_NAMES))),}

assert len({model.split()[0] for model in THERMAL_ROWS}) == 13

# Names whose parameter changes no pressure, so no P-V-T fit can find it: n
# of MieGruneisenDebye while Cvmax is kept, and n of the two Einstein-scaled
# models, whose coefficient alpha0*K0/Cv_E(Tr) cancels n from E_E(T) - E_E(Tr).
# The four multiplicities of the Dorogokupets-Oganov model must sum to 3n
# within 0.005, so each of them, and n, moves alone only inside that band:
# (change, half-width of the bounds) keep every trial value inside it.
NARROW = {("DorogokupetsOganov2007", "m_B1"): (0.003, 0.0045),
          ("DorogokupetsOganov2007", "m_B2"): (0.003, 0.0045),
          ("DorogokupetsOganov2007", "m_E1"): (-0.003, 0.0045),
          ("DorogokupetsOganov2007", "m_E2"): (-0.003, 0.0045),
          ("DorogokupetsOganov2007", "n"): (0.001, 0.0015)}
PRESSURE_FREE_NAMES = {("MieGruneisenDebye", "n"), ("HollandPowellThermalPressure", "n"),
                       ("ThermalModifiedTait", "n")}


def thermal_states(v0):
    volume = np.tile(np.linspace(0.8, 1.0, 8) * v0, 4)
    temperature = np.repeat([300.0, 900.0, 1500.0, 2100.0], 8)
    return volume, temperature


@pytest.mark.parametrize("model, name", [(m, name) for m, (params, _) in THERMAL_ROWS.items()
                                         for name in params
                                         if (m, name) not in PRESSURE_FREE_NAMES])
def test_every_thermal_name_reaches_its_parameter(model, name):
    params, builder = THERMAL_ROWS[model]
    template = builder(params)
    assert template.model_name == model.split()[0]
    step, half_width = NARROW.get((model, name), (params[name] * 0.03, None))
    changed = dict(params, **{name: params[name] + step})
    truth = builder(changed)
    volume, temperature = thermal_states(params["rt_eos.V0"])
    pressure = truth.evaluate_array("pressure", volume, temperature)
    result = single_parameter_fit(native.fit_thermal_eos_native, template, name, params[name],
                                  (pressure, volume, temperature, np.full(volume.size, 1e-3)),
                                  half_width)
    assert result.success
    assert result.x[0] == pytest.approx(changed[name], rel=1e-6)


def test_mie_gruneisen_debye_keeps_its_stored_cvmax_when_n_changes():
    # The Debye energy is scaled by the stored Cvmax, so n alone changes no
    # pressure: its column is zero, the fit stays at the start and n gets no
    # variance. The Einstein model recomputes Cvmax = 3nR (its row above
    # recovers a changed n).
    params, builder = THERMAL_ROWS["MieGruneisenDebye"]
    template = mgd(params, "variable_exponent", "absolute_zero")
    volume, temperature = thermal_states(params["rt_eos.V0"])
    pressure = template.evaluate_array("pressure", volume, temperature) + 0.1
    result = single_parameter_fit(native.fit_thermal_eos_native, template, "n", 2.0,
                                  (pressure, volume, temperature, np.full(volume.size, 1e-3)))
    assert result.x[0] == 2.0
    assert result.parameter_covariance[0, 0] == 0.0


def test_the_multi_oscillator_model_keeps_its_own_n_when_the_isotherms_n_changes():
    # Built over a Holzapfel isotherm without n, the model takes the isotherm's
    # atom count once; a rebuild with a new isotherm n keeps the stored one.
    params = THERMAL_ROWS["MultiOscillatorGruneisenThermalEOS"][0]
    thermal = [params[name] for name in MO_NAMES[:-1]]

    def holzapfel(n):
        return RtEos.holzapfel(params["rt_eos.V0"], params["rt_eos.K0"], 4.5, n, 29.0)

    template = ThermalEos.multi_oscillator_gruneisen(holzapfel(2.0), *thermal)
    truth = ThermalEos.multi_oscillator_gruneisen(holzapfel(2.06), *thermal, n=2.0)
    volume, temperature = thermal_states(params["rt_eos.V0"])
    pressure = truth.evaluate_array("pressure", volume, temperature)
    result = single_parameter_fit(native.fit_thermal_eos_native, template, "rt_eos.n", 2.0,
                                  (pressure, volume, temperature, np.full(volume.size, 1e-3)))
    assert result.success
    assert result.x[0] == pytest.approx(2.06, rel=1e-6)


def test_a_repeated_name_takes_its_first_value():
    truth = RtEos.bm3(10.0, 110.0, 4.5)
    volume = np.linspace(8.0, 10.0, 12)
    result = native.fit_rt_eos_native(
        RtEos.bm3(10.0, 100.0, 4.5), ["K0", "K0"], np.array([100.0, 200.0]),
        np.array([50.0, 150.0]), np.array([150.0, 250.0]), truth.pressure_array(volume), volume,
        np.full(12, 1e-3))
    assert result.x[0] == pytest.approx(110.0, rel=1e-8)
    assert result.x[1] == 200.0


MGD_TEMPLATE = mgd(dict(THERMAL_ROWS["MieGruneisenDebye"][0]))
TAIT_TEMPLATE = THERMAL_ROWS["ThermalModifiedTait"][1](THERMAL_ROWS["ThermalModifiedTait"][0])
HOLLAND_POWELL_TEMPLATE = THERMAL_ROWS["HollandPowellThermalPressure"][1](
    THERMAL_ROWS["HollandPowellThermalPressure"][0])
DO_TEMPLATE = THERMAL_ROWS["DorogokupetsOganov2007"][1](THERMAL_ROWS["DorogokupetsOganov2007"][0])
CUBIC_TEMPLATE = THERMAL_ROWS["ThermalReferenceStateEOS reciprocal_cubic"][1](
    THERMAL_ROWS["ThermalReferenceStateEOS reciprocal_cubic"][0])


def reference_state(isotherm, **options):
    return ThermalEos.thermal_reference_state(isotherm, 300.0, 3e-5, -0.02, **options)


@pytest.mark.parametrize("template, names, shown", [
    (RtEos.bm2(10.0, 100.0), ["V0", "K0_prime"], '"K0_prime"'),
    (RtEos.bm3(10.0, 100.0, 4.0), ["k0"], '"k0"'),
    (RtEos.bm3(10.0, 100.0, 4.0), ["K0 "], '"K0 "'),
    (RtEos.bm3(10.0, 100.0, 4.0), ['a"b\\c\n\t\x01'], '"a\\"b\\\\c\\n\\t\\u{1}"'),
    # C1 controls are escaped by code point like the C0 ones; other
    # characters beyond ASCII are shown as they are.
    (RtEos.bm3(10.0, 100.0, 4.0), ["K0\x85"], '"K0\\u{85}"'),
    (RtEos.bm3(10.0, 100.0, 4.0), ["\x80\x9f\xa0\u03b8"], '"\\u{80}\\u{9f}\xa0\u03b8"'),
    (RtEos.vinet(10.0, 100.0, 4.0), ["rt_eos.V0"], '"rt_eos.V0"'),
    # An isotherm name is reported without its prefix, by the isotherm.
    (MGD_TEMPLATE, ["Tr", "rt_eos.V0", "rt_eos.K0_double_prime"], '"K0_double_prime"'),
    (MGD_TEMPLATE, ["rt_eos."], '""'),
    (MGD_TEMPLATE, ["alpha_KT"], '"alpha_KT"'),
    (MGD_TEMPLATE, ["V0"], '"V0"'),
    # The thermal modified Tait isotherm is a ModifiedTait value.
    (TAIT_TEMPLATE, ["rt_eos.K_infinity_prime"], '"K_infinity_prime"'),
    (TAIT_TEMPLATE, ["theta0"], '"theta0"'),
])
def test_unavailable_names(template, names, shown):
    k = len(names)
    volume = np.linspace(8.0, 10.0, 4)
    arrays = [np.ones(k), np.zeros(k), np.full(k, 2.0), np.ones(4), volume]
    fit = native.fit_rt_eos_native
    if isinstance(template, ThermalEos):
        fit = native.fit_thermal_eos_native
        arrays.append(np.full(4, 500.0))
    with pytest.raises(FitValidationError) as caught:
        fit(template, names, *arrays, np.ones(4))
    assert str(caught.value) == f"parameter {shown} is unavailable for the native EOS"


@pytest.mark.parametrize("template, names, start, field, message", [
    (RtEos.bm3(10.0, 100.0, 4.0), ["K0"], -1.0, "K0", "must be positive and finite"),
    (RtEos.morse3(10.0, 100.0, 4.0), ["K0_prime"], 1.0, "K0_prime",
     "Morse3 requires K0_prime != 1"),
    (RtEos.bm3(10.0, 100.0, 4.0), ["K0_prime"], np.inf, None, None),
    (MGD_TEMPLATE, ["theta0"], -5.0, "theta0", "must be positive and finite"),
    (MGD_TEMPLATE, ["rt_eos.V0"], -5.0, "V0", "must be positive and finite"),
    # n changes no pressure of the Einstein-scaled models, but it reaches
    # their create.
    (HOLLAND_POWELL_TEMPLATE, ["n"], -1.0, "n", "must be positive and finite"),
    (TAIT_TEMPLATE, ["n"], -1.0, "n", "must be positive and finite"),
    (TAIT_TEMPLATE, ["rt_eos.K0"], -1.0, "K0", "must be positive and finite"),
    (DO_TEMPLATE, ["m_E2"], 1.6, "oscillator multiplicities",
     "must sum to three times the atom count"),
    # The reference-state completion of the template's law.
    (reference_state(RtEos.bm3(10.0, 100.0, 4.0)), ["beta2"], 1e-9, "beta coefficients",
     "require reciprocal cubic compressibility"),
    (CUBIC_TEMPLATE, ["dK_dT"], -0.01, "dK_dT", "must be zero with cubic compressibility"),
    (reference_state(RtEos.bm2(10.0, 100.0)), ["kprime_log_coefficient"], 1e-4,
     "kprime_log_coefficient", "reference EOS does not support a pressure-derivative shift"),
])
def test_rebuilt_parameters_pass_the_constructors_checks(template, names, start, field, message):
    volume = np.linspace(8.0, 10.0, 4)
    arrays = [np.array([start]), np.array([-10.0]), np.array([10.0]), np.ones(4), volume]
    fit = native.fit_rt_eos_native
    if isinstance(template, ThermalEos):
        fit = native.fit_thermal_eos_native
        arrays.append(np.full(4, 500.0))
    if field is None:
        # A non-finite start is the solver's own input check.
        with pytest.raises(FitValidationError):
            fit(template, names, *arrays, np.ones(4))
        return
    with pytest.raises(FitEosValidationError) as caught:
        fit(template, names, *arrays, np.ones(4))
    assert (caught.value.code, caught.value.field) == ("eos.invalid_parameter", field)
    assert str(caught.value) == f"invalid parameter {field}: {message}"


def test_the_linear_law_beta_test_comes_before_the_name_check():
    template = reference_state(RtEos.bm3(10.0, 100.0, 4.0))
    volume = np.linspace(8.0, 10.0, 4)

    def first_failure(beta2):
        fit = native.fit_thermal_eos_native
        with pytest.raises((FitValidationError, FitEosValidationError)) as caught:
            fit(template, ["beta2", "beta"], np.array([beta2, 1.0]), np.array([-1.0, 0.0]),
                np.array([1.0, 2.0]), np.ones(4), volume, np.full(4, 500.0), np.ones(4))
        return type(caught.value), str(caught.value)

    # beta2 = 0 passes; the unknown name is then refused.
    assert first_failure(0.0) == (
        FitValidationError, 'parameter "beta" is unavailable for the native EOS')
    assert first_failure(-0.0)[0] is FitValidationError
    assert first_failure(1e-9) == (
        FitEosValidationError,
        "invalid parameter beta coefficients: require reciprocal cubic compressibility")

