"""Construction of the asymptotic power-law Mie-Gruneisen-Debye, Debye-quadratic,
Dewaele 2006, Holland-Powell, thermal modified Tait and thermal reference-state
models: signatures, argument binding, the checks of each in their order with
fields and texts, the modified Tait requirement and the option strings of the
reference-state model."""

import math

import pytest

from quandorix import errors
from quandorix._vantor import RtEos, ThermalEos

NAN, INF = math.nan, math.inf
TR = 300.0


def isotherm():
    return RtEos.bm3(1.1248, 160.2, 3.99)


def tait():
    return RtEos.modified_tait(1.1248, 160.2, 3.99, -3.99 / 160.2)


SIGNATURES = {
    "asymptotic_power_law_mie_gruneisen_debye": "(rt_eos, tr, theta0, gamma0, a, b, n)",
    "debye_quadratic_thermal_pressure": "(rt_eos, tr, theta0, gamma0, q, n, a, m)",
    "dewaele_2006": "(rt_eos, tr, theta0, gamma0, gamma_inf, beta, anharmonic_a, anharmonic_m, "
                    "electronic_e, electronic_g, n)",
    "holland_powell_thermal_pressure": "(rt_eos, tr, theta, alpha0, n)",
    "thermal_modified_tait": "(rt_eos, tr, theta, alpha0, n)",
    "thermal_reference_state": '(rt_eos, tr, alpha0, dk_dt, alpha1=0.0, thermal_expansion_law="constant", '
                               'reference_volume_law="integrated_expansivity", '
                               'bulk_modulus_law="linear_temperature", beta1=0.0, beta2=0.0, beta3=0.0, '
                               "kprime_log_coefficient=0.0)",
}


@pytest.mark.parametrize(("name", "text"), SIGNATURES.items())
def test_text_signature_is_the_docstring(name, text):
    member = getattr(ThermalEos, name)
    assert member.__text_signature__ == text
    assert member.__doc__ is None


def test_each_constructor_builds_its_model():
    cases = [
        (ThermalEos.asymptotic_power_law_mie_gruneisen_debye(isotherm(), TR, 773, 1.5, 0.6, 2.5, 2),
         "AsymptoticPowerLawMieGruneisenDebye"),
        (ThermalEos.debye_quadratic_thermal_pressure(isotherm(), TR, 773, 1.5, 1.6, 2, 0, 1),
         "DebyeQuadraticThermalPressure"),
        (ThermalEos.dewaele_2006(isotherm(), TR, 800, 1.5, 0.8, 2, 0, 3, 0, 1.5, 2), "Dewaele2006"),
        (ThermalEos.holland_powell_thermal_pressure(isotherm(), TR, 540, 3e-5, 2),
         "HollandPowellThermalPressure"),
        (ThermalEos.thermal_modified_tait(tait(), TR, 540, 3e-5, 2), "ThermalModifiedTait"),
        (ThermalEos.thermal_reference_state(isotherm(), TR, 3e-5, -0.02), "ThermalReferenceStateEOS"),
    ]
    for model, name in cases:
        assert model.model_name == name
        assert repr(model) == f"ThermalEos(model_name='{name}')"


def test_keywords_ints_and_defaults():
    rt = isotherm()
    by_position = ThermalEos.thermal_reference_state(rt, 300.0, 3e-5, -0.02)
    variants = [
        ThermalEos.thermal_reference_state(rt_eos=rt, tr=300, alpha0=3e-5, dk_dt=-0.02),
        ThermalEos.thermal_reference_state(
            rt, 300.0, 3e-5, -0.02, 0.0, "constant", "integrated_expansivity",
            "linear_temperature", 0.0, 0.0, 0.0, 0.0),
        ThermalEos.thermal_reference_state(rt, 300.0, 3e-5, -0.02, beta2=-0.0),
    ]
    for model in variants:
        for name in ("pressure", "bulk_modulus", "thermal_expansivity"):
            assert model.evaluate_scalar(name, 1.0, 1500.0) == by_position.evaluate_scalar(name, 1.0, 1500.0)
    hp = ThermalEos.holland_powell_thermal_pressure(rt_eos=rt, tr=298, theta=540, alpha0=0, n=2)
    assert hp.evaluate_scalar("thermal_pressure", 1.0, 2000.0) == 0.0


def test_argument_binding_and_conversion_come_first():
    with pytest.raises(TypeError) as caught:
        ThermalEos.thermal_reference_state(isotherm(), 300.0, 3e-5, -0.01, alpha1=None,
                                           thermal_expansion_law="no such law")
    assert caught.value.__notes__ == ["while processing 'alpha1'"]
    with pytest.raises(TypeError) as caught:
        ThermalEos.thermal_reference_state(isotherm(), 300.0, 3e-5, -0.01, bulk_modulus_law=None)
    assert caught.value.__notes__ == ["while processing 'bulk_modulus_law'"]
    with pytest.raises(TypeError) as caught:
        ThermalEos.dewaele_2006(isotherm(), TR, 800.0, 1.5, None, 2.0, 2e-5, 3.0, 3e-5, 1.5, 2.0)
    assert caught.value.__notes__ == ["while processing 'gamma_inf'"]
    with pytest.raises(TypeError) as caught:
        ThermalEos.holland_powell_thermal_pressure(1.0, TR, 540.0, 3e-5, 2.0)
    assert caught.value.__notes__ == ["while processing 'rt_eos'"]
    with pytest.raises(TypeError):
        ThermalEos.asymptotic_power_law_mie_gruneisen_debye(isotherm(), TR, 773.0, 1.524, 0.6, 2.5)


# ---- construction checks, in order -------------------------------------------------


def _apl(tr=TR, theta0=773.0, gamma0=1.524, a=0.6, b=2.5, n=2.0):
    return ThermalEos.asymptotic_power_law_mie_gruneisen_debye(isotherm(), tr, theta0, gamma0, a, b, n)


def _dq(tr=TR, theta0=773.0, gamma0=1.524, q=1.65, n=2.0, a=2e-7, m=1.5):
    return ThermalEos.debye_quadratic_thermal_pressure(isotherm(), tr, theta0, gamma0, q, n, a, m)


def _dw(tr=TR, theta0=800.0, gamma0=1.5, gamma_inf=0.8, beta=2.0, anharmonic_a=2e-5,
        anharmonic_m=3.0, electronic_e=3e-5, electronic_g=1.5, n=2.0):
    return ThermalEos.dewaele_2006(isotherm(), tr, theta0, gamma0, gamma_inf, beta, anharmonic_a,
                                   anharmonic_m, electronic_e, electronic_g, n)


def _hp(tr=TR, theta=540.0, alpha0=3e-5, n=2.0):
    return ThermalEos.holland_powell_thermal_pressure(isotherm(), tr, theta, alpha0, n)


def _tmt(tr=TR, theta=540.0, alpha0=3e-5, n=2.0):
    return ThermalEos.thermal_modified_tait(tait(), tr, theta, alpha0, n)


def _trs(tr=TR, alpha0=3e-5, dk_dt=-0.02, **options):
    return ThermalEos.thermal_reference_state(isotherm(), tr, alpha0, dk_dt, **options)


# Each row: the builder, the arguments that fail, the field and message. Each
# row keeps the failures of the later rows, so only its first test may speak.
CHECKS = [
    ("apl", _apl, dict(a=NAN, tr=-1.0, theta0=0.0, gamma0=INF, b=NAN, n=0.0), "a", "must be finite"),
    ("apl", _apl, dict(a=1.5, tr=-1.0, theta0=0.0, gamma0=INF, b=NAN, n=0.0), "a",
     "must lie between zero and one"),
    ("apl", _apl, dict(a=-1e-300, tr=-1.0), "a", "must lie between zero and one"),
    ("apl", _apl, dict(tr=-1.0, theta0=0.0, gamma0=INF, b=NAN, n=0.0), "Tr", "must be positive and finite"),
    ("apl", _apl, dict(theta0=0.0, gamma0=INF, b=NAN, n=0.0), "theta0", "must be positive and finite"),
    ("apl", _apl, dict(gamma0=INF, b=NAN, n=0.0), "gamma0", "must be finite"),
    ("apl", _apl, dict(b=NAN, n=0.0), "b", "must be finite"),
    ("apl", _apl, dict(n=0.0), "n", "must be positive and finite"),
    ("dq", _dq, dict(tr=0.0, theta0=INF, gamma0=NAN, q=NAN, n=0.0, a=NAN, m=INF), "Tr",
     "must be positive and finite"),
    ("dq", _dq, dict(theta0=INF, gamma0=NAN, q=NAN, n=0.0, a=NAN, m=INF), "theta0",
     "must be positive and finite"),
    ("dq", _dq, dict(gamma0=NAN, q=NAN, n=0.0, a=NAN, m=INF), "gamma0", "must be finite"),
    ("dq", _dq, dict(q=NAN, n=0.0, a=NAN, m=INF), "q", "must be finite"),
    ("dq", _dq, dict(n=0.0, a=NAN, m=INF), "n", "must be positive and finite"),
    ("dq", _dq, dict(a=NAN, m=INF), "A", "must be finite"),
    ("dq", _dq, dict(m=INF), "m", "must be finite"),
    ("dw", _dw, dict(gamma0=0.0, gamma_inf=NAN, tr=-1.0, n=NAN), "gamma0", "must be positive and finite"),
    ("dw", _dw, dict(gamma_inf=NAN, tr=-1.0, n=NAN), "gamma_inf", "must be finite"),
    ("dw", _dw, dict(gamma_inf=-0.1, tr=-1.0, n=NAN), "gamma_inf", "must not be negative"),
    ("dw", _dw, dict(gamma_inf=1.6, tr=-1.0, n=NAN), "gamma_inf", "must not exceed gamma0"),
    ("dw", _dw, dict(tr=-1.0, theta0=0.0, beta=0.0, n=NAN), "Tr", "must be positive and finite"),
    ("dw", _dw, dict(theta0=0.0, beta=0.0, n=NAN), "theta0", "must be positive and finite"),
    ("dw", _dw, dict(beta=0.0, anharmonic_a=NAN, n=NAN), "beta", "must be positive and finite"),
    ("dw", _dw, dict(anharmonic_a=INF, anharmonic_m=0.0, n=NAN), "anharmonic_a", "must be finite"),
    ("dw", _dw, dict(anharmonic_a=-1e-9, anharmonic_m=0.0, n=NAN), "anharmonic_a", "must not be negative"),
    ("dw", _dw, dict(anharmonic_m=0.0, electronic_e=NAN, n=NAN), "anharmonic_m", "must be positive and finite"),
    ("dw", _dw, dict(electronic_e=NAN, electronic_g=0.0, n=NAN), "electronic_e", "must be finite"),
    ("dw", _dw, dict(electronic_e=-1.0, electronic_g=0.0, n=NAN), "electronic_e", "must not be negative"),
    ("dw", _dw, dict(electronic_g=-1.0, n=NAN), "electronic_g", "must be positive and finite"),
    ("dw", _dw, dict(n=NAN), "n", "must be positive and finite"),
    *[(name, build, dict(tr=0.0, theta=NAN, alpha0=INF, n=-1.0), "Tr", "must be positive and finite")
      for name, build in (("hp", _hp), ("tmt", _tmt))],
    *[(name, build, dict(theta=NAN, alpha0=INF, n=-1.0), "theta", "must be positive and finite")
      for name, build in (("hp", _hp), ("tmt", _tmt))],
    *[(name, build, dict(alpha0=INF, n=-1.0), "alpha0", "must be finite")
      for name, build in (("hp", _hp), ("tmt", _tmt))],
    *[(name, build, dict(n=-1.0), "n", "must be positive and finite")
      for name, build in (("hp", _hp), ("tmt", _tmt))],
    ("trs", _trs, dict(tr=-1.0, alpha0=NAN, dk_dt=NAN, alpha1=NAN), "Tr", "must be positive and finite"),
    ("trs", _trs, dict(alpha0=NAN, dk_dt=NAN, alpha1=NAN), "alpha0", "must be finite"),
    ("trs", _trs, dict(dk_dt=INF, alpha1=NAN), "dK_dT", "must be finite"),
    ("trs", _trs, dict(alpha1=NAN, reference_volume_law="berman"), "alpha1", "must be finite"),
    ("trs", _trs, dict(alpha1=1e-9, reference_volume_law="berman"), "alpha1",
     "must be zero for constant thermal expansion"),
    ("trs", _trs, dict(alpha1=1e-9, thermal_expansion_law="linear_temperature",
                       reference_volume_law="linear_temperature"),
     "reference_volume_law", "linear temperature volume requires constant expansivity configuration"),
    ("trs", _trs, dict(alpha1=1e-9, thermal_expansion_law="linear_reference_temperature",
                       reference_volume_law="berman", bulk_modulus_law="reciprocal_cubic", beta1=NAN),
     "reference_volume_law", "Berman volume requires linear-temperature expansivity configuration"),
    ("trs", _trs, dict(bulk_modulus_law="reciprocal_cubic", beta3=NAN, kprime_log_coefficient=NAN),
     "compressibility coefficient", "must be finite"),
    ("trs", _trs, dict(bulk_modulus_law="reciprocal_cubic", kprime_log_coefficient=NAN),
     "dK_dT", "must be zero with cubic compressibility"),
    ("trs", _trs, dict(dk_dt=1e-300, bulk_modulus_law="reciprocal_cubic"),
     "dK_dT", "must be zero with cubic compressibility"),
    ("trs", _trs, dict(dk_dt=0.0, bulk_modulus_law="reciprocal_cubic", kprime_log_coefficient=INF),
     "kprime_log_coefficient", "must be finite"),
]


@pytest.mark.parametrize(("build", "arguments", "field", "message"), [row[1:] for row in CHECKS],
                         ids=[f"{row[0]}-{row[3]}-{row[4]}" for row in CHECKS])
def test_construction_checks_report_the_first_failure(build, arguments, field, message):
    with pytest.raises(errors.EosValidationError) as caught:
        build(**arguments)
    assert caught.value.code == "eos.invalid_parameter"
    assert caught.value.operation == "eos" and caught.value.field == field
    assert str(caught.value) == f"invalid parameter {field}: {message}"


def test_values_the_checks_allow():
    for a in (0.0, -0.0, 1.0):
        assert _apl(a=a).model_name == "AsymptoticPowerLawMieGruneisenDebye"
    assert _dq(gamma0=-0.5, q=-1.0, a=-3e-7).model_name == "DebyeQuadraticThermalPressure"
    assert _dw(gamma_inf=1.5).model_name == "Dewaele2006"
    assert _dw(gamma_inf=0.0, anharmonic_a=0.0, electronic_e=-0.0).model_name == "Dewaele2006"
    assert _hp(alpha0=-1e-5).model_name == "HollandPowellThermalPressure"
    assert _trs(alpha1=-0.0).model_name == "ThermalReferenceStateEOS"
    assert _trs(alpha1=1e-9, thermal_expansion_law="linear_temperature",
                reference_volume_law="berman").model_name == "ThermalReferenceStateEOS"
    assert _trs(dk_dt=0.0, bulk_modulus_law="reciprocal_cubic", beta1=1e-7,
                kprime_log_coefficient=1e-4).model_name == "ThermalReferenceStateEOS"


@pytest.mark.parametrize("build", [_hp, _tmt])
@pytest.mark.parametrize("theta", [1e6, 1e-20])
def test_einstein_heat_capacity_at_tr_must_be_finite_and_nonzero(build, theta):
    # theta/Tr so large that e^-u underflows (Cv_E(Tr) = 0), or so small that
    # 1 - e^-u is 0 (Cv_E(Tr) infinite): the derived fields are not finite.
    with pytest.raises(errors.EosNumericalError) as caught:
        build(tr=1.0, theta=theta)
    assert caught.value.code == "eos.non_finite_result"
    assert str(caught.value) == "model returned a non-finite result"


def test_thermal_modified_tait_requires_a_modified_tait_isotherm_first():
    for rt in (isotherm(), RtEos.vinet(1.1248, 160.2, 3.99)):
        with pytest.raises(errors.ConfigurationError) as caught:
            ThermalEos.thermal_modified_tait(rt, -1.0, NAN, 3e-5, 2.0)
        assert type(caught.value) is errors.ConfigurationError
        assert str(caught.value) == "ThermalModifiedTait requires a ModifiedTait EOS"
        assert caught.value.code == "configuration.invalid"
        assert caught.value.operation is None and caught.value.field is None
    # Holland-Powell takes any isotherm, the Tait one too.
    assert ThermalEos.holland_powell_thermal_pressure(tait(), TR, 540.0, 3e-5, 2.0).model_name == (
        "HollandPowellThermalPressure")


def test_a_kprime_shift_needs_an_isotherm_that_takes_one():
    bm2 = RtEos.bm2(1.1248, 160.2)
    with pytest.raises(errors.EosValidationError) as caught:
        ThermalEos.thermal_reference_state(bm2, TR, 3e-5, -0.02, kprime_log_coefficient=0.1)
    assert str(caught.value) == (
        "invalid parameter kprime_log_coefficient: reference EOS does not support a "
        "pressure-derivative shift")
    assert ThermalEos.thermal_reference_state(bm2, TR, 3e-5, -0.02).model_name == "ThermalReferenceStateEOS"
    # Over Baonza with K0' = 4 the probe shift of -1 passes; at 400 K the
    # shift (T - Tr) ln(T/Tr) = 28.8 takes K0' below zero.
    baonza = ThermalEos.thermal_reference_state(
        RtEos.baonza(1.1248, 160.2, 4.0), TR, 3e-5, -0.02, kprime_log_coefficient=-1.0)
    assert baonza.evaluate_scalar("pressure", 1.0, 310.0) > 0.0
    with pytest.raises(errors.EosValidationError) as caught:
        baonza.evaluate_scalar("pressure", 1.0, 400.0)
    assert str(caught.value) == "invalid parameter K0_prime: must be positive and finite"


# ---- the option strings of the reference-state model -------------------------------

EXPANSION_MESSAGE = (
    "thermal_expansion_law must be 'constant', 'linear_temperature', or "
    "'linear_reference_temperature'"
)
VOLUME_MESSAGE = (
    "reference_volume_law must be 'integrated_expansivity', 'linear_temperature', or 'berman'"
)
BULK_MESSAGE = "invalid bulk_modulus_law or unused beta coefficients"


@pytest.mark.parametrize(
    ("options", "message"),
    [
        (dict(thermal_expansion_law="Constant"), EXPANSION_MESSAGE),
        (dict(thermal_expansion_law="constant "), EXPANSION_MESSAGE),
        (dict(thermal_expansion_law="linear"), EXPANSION_MESSAGE),
        (dict(thermal_expansion_law=""), EXPANSION_MESSAGE),
        (dict(reference_volume_law="Berman"), VOLUME_MESSAGE),
        (dict(reference_volume_law=" berman"), VOLUME_MESSAGE),
        (dict(reference_volume_law="integrated"), VOLUME_MESSAGE),
        (dict(bulk_modulus_law="reciprocal"), BULK_MESSAGE),
        (dict(bulk_modulus_law="linear_temperature\0"), BULK_MESSAGE),
        (dict(bulk_modulus_law="LINEAR_TEMPERATURE"), BULK_MESSAGE),
        # A beta with the linear law shares the refusal.
        (dict(beta2=1e-9), BULK_MESSAGE),
        (dict(beta1=NAN), BULK_MESSAGE),
        (dict(beta3=-INF), BULK_MESSAGE),
        # The bulk-modulus law is parsed first, then the expansion law, then the
        # volume law, whatever their places in the signature.
        (dict(thermal_expansion_law="x", bulk_modulus_law="y"), BULK_MESSAGE),
        (dict(thermal_expansion_law="x", reference_volume_law="y"), EXPANSION_MESSAGE),
        (dict(reference_volume_law="y", beta1=1.0), BULK_MESSAGE),
    ],
)
def test_reference_state_option_strings_match_byte_for_byte(options, message):
    # Tr = -1 is not looked at: the options come before every number.
    with pytest.raises(errors.ValidationError) as caught:
        ThermalEos.thermal_reference_state(isotherm(), -1.0, NAN, NAN, **options)
    assert type(caught.value) is errors.ValidationError
    assert str(caught.value) == message
    assert caught.value.code == "validation.invalid_input"
    assert caught.value.operation is None and caught.value.field is None


def test_every_accepted_option_string_builds():
    for expansion, alpha1 in [("constant", 0.0), ("linear_temperature", 1e-9),
                              ("linear_reference_temperature", 1e-9)]:
        assert _trs(thermal_expansion_law=expansion, alpha1=alpha1).model_name == "ThermalReferenceStateEOS"
    assert _trs(reference_volume_law="linear_temperature").model_name == "ThermalReferenceStateEOS"
    assert _trs(reference_volume_law="berman", thermal_expansion_law="linear_temperature",
                alpha1=1e-9).model_name == "ThermalReferenceStateEOS"
    # "reciprocal_cubic" takes all-zero betas; the linear law takes -0.0.
    assert _trs(dk_dt=0.0, bulk_modulus_law="reciprocal_cubic").model_name == "ThermalReferenceStateEOS"
    assert _trs(beta1=-0.0, beta2=-0.0, beta3=0.0).model_name == "ThermalReferenceStateEOS"


def test_the_laws_change_the_model_as_their_formulas_say():
    t, dt = 1200.0, 900.0
    # V0(T) from the pressure at V0(T) itself being the stored isotherm's at V0.
    expected_factor = {
        ("constant", "integrated_expansivity"): math.exp(3e-5 * dt),
        ("constant", "linear_temperature"): 1.0 + 3e-5 * dt,
        ("linear_temperature", "berman"): 1.0 + 3e-5 * dt + 1e-8 / 2 * dt * dt,
        ("linear_temperature", "integrated_expansivity"): math.exp(3e-5 * dt + 1e-8 / 2 * (t * t - TR * TR)),
        ("linear_reference_temperature", "integrated_expansivity"): math.exp(3e-5 * dt + 1e-8 / 2 * dt * dt),
    }
    for (expansion, volume), factor in expected_factor.items():
        alpha1 = 0.0 if expansion == "constant" else 1e-8
        model = _trs(dk_dt=0.0, alpha1=alpha1, thermal_expansion_law=expansion,
                     reference_volume_law=volume)
        # With K0 unchanged the rebuilt isotherm is the stored one scaled in V.
        assert model.evaluate_scalar("pressure", 1.1248 * factor, t) == pytest.approx(0.0, abs=1e-12)
        assert model.evaluate_scalar("volume", 0.0, t) == pytest.approx(1.1248 * factor, rel=1e-12)
    # The cubic law: K_T at V0(T) is K0(T) = 1/(1/K0 + beta1 dT + beta2 (T^2 - Tr^2) + beta3 (T^3 - Tr^3)).
    cubic = _trs(dk_dt=0.0, alpha0=0.0, bulk_modulus_law="reciprocal_cubic",
                 beta1=1e-7, beta2=1e-11, beta3=1e-15)
    k0_t = 1.0 / (1.0 / 160.2 + 1e-7 * dt + 1e-11 * (t * t - TR * TR) + 1e-15 * (t**3 - TR**3))
    assert cubic.evaluate_scalar("bulk_modulus", 1.1248, t) == pytest.approx(k0_t, rel=1e-14)
