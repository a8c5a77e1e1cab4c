"""ThermalEos of the Dorogokupets-Oganov 2007 and multi-oscillator Gruneisen
models: their constructors, checks in order, every answered quantity against
values worked independently of the code, and the identities they obey.

Reference values: mpmath 1.4 at 40 digits outside the project. The BM3
isotherm P = 3 K0 f (1 + 2f)^(5/2) (1 + 3/2 (K0' - 4) f), f = ((V0/V)^(2/3) -
1)/2, K = -V dP/dV by mpmath.diff. Dorogokupets-Oganov: everything from the
free energy alone (B oscillators w((d - 1)th/2d + T ln(1 - (1 + th/dT)^-d)),
Einstein w(th/2 + T ln(1 - e^-th/T)), anharmonic k(3A^2 - 1/2)th^2, electronic
-c_e T^2, defect -c_n T exp(S/x - H/(T x^2))): S = -dF/dT, E = F + TS, Cv =
-T d2F/dT2, P_abs = -dF/dV/10^4, P = P_BM3 + P_abs(T) - P_abs(Tr), K_T, alpha,
Cp = Cv + T V alpha^2 K_T 10^4, K_S = K_T Cp/Cv, gamma = V alpha K_T 10^4/Cv,
all by mpmath.diff. Multi-oscillator: gamma from P, K and K' = (dK/dV)/(dP/dV)
of the isotherm, r = exp(mpmath.quad(gamma/x, [x, 1])), the oscillator
energies with zero point, P_th = ((T^2 - Tr^2) C2 + R gamma/V sum m_i (E_i(T)
- E_i(Tr)))/10^4, K_T and alpha by mpmath.diff.
"""

import math

import pytest

from quandorix import errors
from quandorix._vantor import RtEos, ThermalEos

V0, K0, K0_PRIME = 1.1248, 160.2, 3.99
TR = 300.0

DO_ARGS = dict(
    tr=TR, theta_b1=700.0, d_b1=1.5, m_b1=1.5, theta_b2=300.0, d_b2=2.5, m_b2=1.5,
    theta_e1=600.0, m_e1=1.5, theta_e2=900.0, m_e2=1.5, gamma0=1.5, gamma_inf=0.5, beta=2.5,
    anharmonic_a=10.0, anharmonic_m=5.0, electronic_e=20.0, electronic_g=1.5, defect_h=30000.0,
    defect_s=5.0, n=2.0,
)
MO_ARGS = dict(
    tr=TR, qe1o=350.0, me1=3.0, qe2o=750.0, me2=2.0, delta=0.05, t=1.0, a_0=8.0, m=3.0, g=1.5,
    e_0=15.0, beta=0.3, qbo=500.0, d=2.0, mb=0.5, qb1o=900.0, d1=1.5, mb1=0.5, n=2.0,
)


def isotherm():
    return RtEos.bm3(V0, K0, K0_PRIME)


def dorogokupets(**changes):
    return ThermalEos.dorogokupets_oganov_2007(isotherm(), **{**DO_ARGS, **changes})


def multi(**changes):
    return ThermalEos.multi_oscillator_gruneisen(isotherm(), **{**MO_ARGS, **changes})


DO_REFERENCE = {
    (1.0, 1500.0): {
        'pressure': 3.0285561197552835e+1,
        'thermal_pressure': 6.4576868450772775,
        'thermal_pressure_increment': 6.4576868450772775,
        'bulk_modulus': 2.4584758589540096e+2,
        'thermal_expansivity': 2.4121760902748222e-5,
        'isothermal_compressibility': 4.0675607871352577e-3,
        'thermal_energy': 7.0752661490089787e+4,
        'thermal_internal_energy': 7.0752661490089787e+4,
        'thermal_entropy': 9.1287795017768173e+1,
        'thermal_helmholtz_free_energy': -6.6179031036562473e+4,
        'thermal_enthalpy': 1.5792740025931748e+5,
        'thermal_gibbs_free_energy': 2.0995707732665215e+4,
        'heat_capacity_v': 4.8618586286324699e+1,
        'molar_heat_capacity_v': 4.8618586286324699e+1,
        'heat_capacity_p': 5.0764317030741492e+1,
        'molar_heat_capacity_p': 5.0764317030741492e+1,
        'adiabatic_bulk_modulus': 2.5669781342751639e+2,
        'gruneisen_parameter': 1.2197550645677186,
        'absolute_thermal_pressure': 8.7174738769227688,
    },
    (1.15, 2500.0): {
        'pressure': 1.0325039040627469e+1,
        'thermal_pressure': 1.3721090281074061e+1,
        'thermal_pressure_increment': 1.3721090281074061e+1,
        'bulk_modulus': 1.3538357314425463e+2,
        'thermal_expansivity': 5.1735731009407738e-5,
        'isothermal_compressibility': 7.3864204997342968e-3,
        'thermal_energy': 1.2186066869528663e+5,
        'thermal_internal_energy': 1.2186066869528663e+5,
        'thermal_entropy': 1.2638523951759394e+2,
        'thermal_helmholtz_free_energy': -1.9410243009869823e+5,
        'thermal_enthalpy': 3.0542884273329634e+5,
        'thermal_gibbs_free_energy': -1.0534256060688516e+4,
        'heat_capacity_v': 5.4967876672624119e+1,
        'molar_heat_capacity_v': 5.4967876672624119e+1,
        'heat_capacity_p': 6.5385892214286641e+1,
        'molar_heat_capacity_p': 6.5385892214286641e+1,
        'adiabatic_bulk_modulus': 1.61042708160563e+2,
        'gruneisen_parameter': 1.4653637413991183,
        'absolute_thermal_pressure': 1.5962449916348672e+1,
    },
    (0.9, 400.0): {
        'pressure': 5.612780030050663e+1,
        'thermal_pressure': 3.5226918763780821e-1,
        'thermal_pressure_increment': 3.5226918763780821e-1,
        'bulk_modulus': 3.6144968605600533e+2,
        'thermal_expansivity': 1.0733366353205899e-5,
        'isothermal_compressibility': 2.7666367922783411e-3,
        'thermal_energy': 2.2429289833170126e+4,
        'thermal_internal_energy': 2.2429289833170126e+4,
        'thermal_entropy': 2.969334813461346e+1,
        'thermal_helmholtz_free_energy': 1.0551950579324741e+4,
        'thermal_enthalpy': 4.6456767538368083e+4,
        'thermal_gibbs_free_energy': 3.4579428284522699e+4,
        'heat_capacity_v': 3.2657507471226402e+1,
        'molar_heat_capacity_v': 3.2657507471226402e+1,
        'heat_capacity_p': 3.2807414590562489e+1,
        'molar_heat_capacity_p': 3.2807414590562489e+1,
        'adiabatic_bulk_modulus': 3.6310884149734844e+2,
        'gruneisen_parameter': 1.0691614208150113,
        'absolute_thermal_pressure': 2.6697197450219952,
    },
}
MO_REFERENCE = {
    (1.0, 1500.0): {
        'pressure': 3.232161396362416e+1,
        'thermal_pressure': 8.4937396111486027,
        'thermal_pressure_increment': 8.4937396111486027,
        'bulk_modulus': 2.5190826019064151e+2,
        'thermal_expansivity': 3.0507679487298336e-5,
        'isothermal_compressibility': 3.9696991247655419e-3,
    },
    (1.15, 2500.0): {
        'pressure': 1.2532605852076929e+1,
        'thermal_pressure': 1.5928657092523521e+1,
        'thermal_pressure_increment': 1.5928657092523521e+1,
        'bulk_modulus': 1.4787511700575133e+2,
        'thermal_expansivity': 5.2221537958915352e-5,
        'isothermal_compressibility': 6.7624629501466893e-3,
    },
    (0.9, 400.0): {
        'pressure': 5.632125716224277e+1,
        'thermal_pressure': 5.4572604937394875e-1,
        'thermal_pressure_increment': 5.4572604937394875e-1,
        'bulk_modulus': 3.6165999624723144e+2,
        'thermal_expansivity': 1.6322621626903384e-5,
        'isothermal_compressibility': 2.7650279554734004e-3,
    },
}

# Closed forms agree to rounding; the central differences of K_T (relative
# step 1e-6) and alpha (1e-5) and what is built on them to about 1e-8. The
# multi-oscillator thermal pressure carries the quadrature's error (its
# tolerance is 1e-10), which the difference over dV = 1e-6*V raises to a
# few 1e-6 in K_T and with it in alpha and 1/K_T.
CLOSED_FORM = {
    "thermal_pressure", "thermal_pressure_increment", "pressure", "thermal_energy",
    "thermal_internal_energy", "thermal_entropy", "thermal_helmholtz_free_energy",
    "thermal_enthalpy", "thermal_gibbs_free_energy", "heat_capacity_v", "molar_heat_capacity_v",
    "absolute_thermal_pressure",
}


def tolerance(model, quantity):
    if quantity in CLOSED_FORM:
        return 1e-12 if model == "do" else 1e-9
    return 2e-7 if model == "do" else 1e-5


CASES = [
    (model, state, quantity, value)
    for model, table in (("do", DO_REFERENCE), ("mo", MO_REFERENCE))
    for state, values in table.items()
    for quantity, value in values.items()
]


@pytest.mark.parametrize(("model", "state", "quantity", "expected"), CASES)
def test_quantities_against_independent_values(model, state, quantity, expected):
    value = (dorogokupets() if model == "do" else multi()).evaluate_scalar(quantity, *state)
    assert math.isclose(value, expected, rel_tol=tolerance(model, quantity), abs_tol=0.0)


@pytest.mark.parametrize(
    ("model", "table"), [("do", DO_REFERENCE), ("mo", MO_REFERENCE)]
)
def test_volume_and_temperature_invert_the_pressure(model, table):
    thermal = dorogokupets() if model == "do" else multi()
    for (v, t), values in table.items():
        p = values["pressure"]
        assert math.isclose(thermal.evaluate_scalar("volume", p, t), v, rel_tol=1e-9)
        assert math.isclose(thermal.evaluate_scalar("temperature", p, v), t, rel_tol=1e-8)
        # At the pressure of Tr the solver accepts its start point.
        p_tr = thermal.evaluate_scalar("pressure", v, TR)
        assert thermal.evaluate_scalar("temperature", p_tr, v) == TR


def test_identities():
    do, mo = dorogokupets(), multi()
    for v in (0.8, 1.0, V0, 1.2):
        for model in (do, mo):
            assert model.evaluate_scalar("thermal_pressure", v, TR) == 0.0
            assert model.evaluate_scalar("pressure", v, TR) == isotherm().pressure_scalar(v)
        assert do.evaluate_scalar("absolute_thermal_pressure", v, TR) != 0.0
        for t in (500.0, 2000.0):
            cv = do.evaluate_scalar("heat_capacity_v", v, t)
            cp = do.evaluate_scalar("heat_capacity_p", v, t)
            assert cp >= cv
            assert do.evaluate_scalar("adiabatic_bulk_modulus", v, t) >= do.evaluate_scalar(
                "bulk_modulus", v, t
            )
            # The thermodynamic Gruneisen parameter depends on T, unlike gamma(V).
            assert do.evaluate_scalar("gruneisen_parameter", v, t) != do.evaluate_scalar(
                "gruneisen_parameter", v, t + 500.0
            )
    assert do.evaluate_scalar("gruneisen_parameter", V0, TR) != DO_ARGS["gamma0"]


def test_constructors_signatures_and_names():
    expected = {
        "dorogokupets_oganov_2007": "(rt_eos, tr, theta_b1, d_b1, m_b1, theta_b2, d_b2, m_b2, "
        "theta_e1, m_e1, theta_e2, m_e2, gamma0, gamma_inf, beta, anharmonic_a, anharmonic_m, "
        "electronic_e, electronic_g, defect_h, defect_s, n)",
        "multi_oscillator_gruneisen": "(rt_eos, tr, qe1o, me1, qe2o, me2, delta, t, a_0, m, g, "
        "e_0, beta=0.0, qbo=1.0, d=1.0, mb=0.0, qb1o=1.0, d1=1.0, mb1=0.0, n=None)",
    }
    expected["sokolova2016"] = expected["multi_oscillator_gruneisen"]
    for name, text in expected.items():
        assert getattr(ThermalEos, name).__text_signature__ == text
    assert dorogokupets().model_name == "DorogokupetsOganov2007"
    assert repr(dorogokupets()) == "ThermalEos(model_name='DorogokupetsOganov2007')"
    for build in (ThermalEos.multi_oscillator_gruneisen, ThermalEos.sokolova2016):
        model = build(isotherm(), **MO_ARGS)
        assert model.model_name == "MultiOscillatorGruneisenThermalEOS"
        assert repr(model) == "ThermalEos(model_name='MultiOscillatorGruneisenThermalEOS')"


def test_sokolova2016_is_the_multi_oscillator_model():
    a = ThermalEos.multi_oscillator_gruneisen(isotherm(), *MO_ARGS.values())
    b = ThermalEos.sokolova2016(isotherm(), *MO_ARGS.values())
    for quantity in ("pressure", "thermal_pressure", "bulk_modulus", "thermal_expansivity"):
        assert a.evaluate_scalar(quantity, 1.0, 1700.0) == b.evaluate_scalar(quantity, 1.0, 1700.0)
    assert a.evaluate_scalar("volume", 20.0, 1700.0) == b.evaluate_scalar("volume", 20.0, 1700.0)
    # The defaults are those of the text signature for both.
    short = dict(list(MO_ARGS.items())[:11])
    full = {**short, "beta": 0.0, "qbo": 1.0, "d": 1.0, "mb": 0.0, "qb1o": 1.0, "d1": 1.0,
            "mb1": 0.0, "n": 2.0}
    for build in (ThermalEos.multi_oscillator_gruneisen, ThermalEos.sokolova2016):
        assert build(isotherm(), **short, n=2.0).evaluate_scalar(
            "pressure", 1.0, 1700.0
        ) == ThermalEos.multi_oscillator_gruneisen(isotherm(), **full).evaluate_scalar(
            "pressure", 1.0, 1700.0
        )
    # They differ only in the function name of binding errors.
    for name in ("multi_oscillator_gruneisen", "sokolova2016"):
        with pytest.raises(TypeError) as caught:
            getattr(ThermalEos, name)(isotherm(), 300.0)
        assert str(caught.value).startswith(f"ThermalEos.{name}() missing 10 required")
        with pytest.raises(TypeError) as caught:
            getattr(ThermalEos, name)(isotherm(), **MO_ARGS, bogus=1.0)
        assert str(caught.value) == (
            f"ThermalEos.{name}() got an unexpected keyword argument 'bogus'"
        )


def test_atom_count_from_a_holzapfel_isotherm():
    holzapfel = RtEos.holzapfel(V0, K0, K0_PRIME, 2.0, 12.0)
    args = {k: v for k, v in MO_ARGS.items() if k != "n"}
    for build in (ThermalEos.multi_oscillator_gruneisen, ThermalEos.sokolova2016):
        implicit = build(holzapfel, **args)
        explicit = build(holzapfel, **args, n=2.0)
        none = build(holzapfel, **args, n=None)
        values = {m.evaluate_scalar("pressure", 1.0, 1500.0) for m in (implicit, explicit, none)}
        assert len(values) == 1
        other = build(holzapfel, **args, n=3.0).evaluate_scalar("pressure", 1.0, 1500.0)
        assert other not in values
        with pytest.raises(errors.ValidationError) as caught:
            build(isotherm(), **args)
        assert str(caught.value) == "n is required for the generic multi-oscillator model"
        assert caught.value.code == "validation.invalid_input"
        assert caught.value.operation is None and caught.value.field is None
        # A given n accepts any isotherm.
        build(RtEos.vinet(V0, K0, K0_PRIME), **args, n=2.0)


def _first_failures(defaults, rules):
    """(name, field, message) for each parameter, set bad here and in every later one."""
    names = list(defaults)
    for i, name in enumerate(names):
        field, rule = rules[name]
        bad = {later: math.nan for later in names[i:]}
        message = "must be positive and finite" if rule == "positive" else "must be finite"
        yield name, bad, field, message
        if rule == "multiplicity":
            yield name, {name: -1.0}, field, "must not be negative"
        if rule == "positive":
            yield name, {name: 0.0}, field, message


DO_FIELDS = {
    "tr": "Tr", "theta_b1": "theta_B1", "d_b1": "d_B1", "m_b1": "m_B1", "theta_b2": "theta_B2",
    "d_b2": "d_B2", "m_b2": "m_B2", "theta_e1": "theta_E1", "m_e1": "m_E1",
    "theta_e2": "theta_E2", "m_e2": "m_E2", "gamma0": "gamma0", "gamma_inf": "gamma_inf",
    "beta": "beta", "anharmonic_a": "anharmonic_a", "anharmonic_m": "anharmonic_m",
    "electronic_e": "electronic_e", "electronic_g": "electronic_g", "defect_h": "defect_H",
    "defect_s": "defect_S", "n": "n",
}
DO_FINITE = {"anharmonic_a", "anharmonic_m", "electronic_e", "electronic_g", "defect_s"}
MO_FIELDS = {
    "tr": "Tr", "qe1o": "QE1o", "me1": "mE1", "qe2o": "QE2o", "me2": "mE2", "delta": "delta",
    "t": "t", "a_0": "a_0", "m": "m", "g": "g", "e_0": "e_0", "beta": "beta", "qbo": "QBo",
    "d": "d", "mb": "mb", "qb1o": "QB1o", "d1": "d1", "mb1": "mb1", "n": "n",
}
MO_MULTIPLICITIES = {"me1", "me2", "mb", "mb1"}
MO_FINITE = {"delta", "t", "a_0", "m", "g", "e_0", "beta"}


def _rules(fields, finite, multiplicities=()):
    return {
        name: (field, "multiplicity" if name in multiplicities else "finite" if name in finite
               else "positive")
        for name, field in fields.items()
    }


CHECK_CASES = [
    ("do", *case) for case in _first_failures(DO_ARGS, _rules(DO_FIELDS, DO_FINITE))
] + [
    ("mo", *case)
    for case in _first_failures(MO_ARGS, _rules(MO_FIELDS, MO_FINITE, MO_MULTIPLICITIES))
] + [
    ("do", "multiplicities", {"m_e2": 1.506}, "oscillator multiplicities",
     "must sum to three times the atom count"),
]


@pytest.mark.parametrize(("model", "name", "bad", "field", "message"), CHECK_CASES)
def test_construction_checks_in_order(model, name, bad, field, message):
    build = dorogokupets if model == "do" else multi
    with pytest.raises(errors.EosValidationError) as caught:
        build(**bad)
    assert str(caught.value) == f"invalid parameter {field}: {message}"
    assert caught.value.code == "eos.invalid_parameter"
    assert caught.value.operation == "eos" and caught.value.field == field


def test_accepted_edge_parameters():
    dorogokupets(m_e2=1.504)
    dorogokupets(gamma_inf=3.0, anharmonic_a=-10.0, electronic_e=-20.0, defect_s=-5.0)
    multi(mb=0.0, mb1=0.0, me1=-0.0, beta=-0.3, t=-1.0, delta=-0.5, a_0=-8.0, e_0=-15.0)


def test_state_failures():
    do, mo = dorogokupets(), multi()
    with pytest.raises(errors.UnsupportedOperationError) as caught:
        do.evaluate_scalar("characteristic_temperature", 1.0, math.nan)
    assert str(caught.value) == (
        "quantity 'characteristic_temperature' is unavailable for this thermal model"
    )
    for model in (do, mo):
        with pytest.raises(errors.EosValidationError) as caught:
            model.evaluate_scalar("thermal_pressure", 0.0, math.nan)
        assert caught.value.field == "volume"
        with pytest.raises(errors.EosValidationError) as caught:
            model.evaluate_scalar("thermal_pressure", 1.0, math.nan)
        assert caught.value.field == "temperature"


@pytest.mark.parametrize("build", [dorogokupets, multi])
def test_arrays_and_confined_volume_agree_with_the_scalar_path(build):
    import numpy as np

    model = build()
    rng = np.random.default_rng(7)
    volumes = rng.uniform(0.9, 1.2, 2048)
    temperatures = rng.uniform(400.0, 2500.0, 2048)
    # 2048 pairs take the parallel path.
    for quantity in ("pressure", "thermal_pressure", "bulk_modulus"):
        values = model.evaluate_array(quantity, volumes, temperatures)
        for i in range(0, 2048, 97):
            assert values[i] == model.evaluate_scalar(quantity, volumes[i], temperatures[i])
    for p, t in ((5.0, 1500.0), (40.0, 2500.0)):
        assert model.volume_with_dac_confinement_scalar(p, t, 0.0) == model.evaluate_scalar(
            "volume", p, t
        )
        # The confinement removes f_dac of the thermal pressure at the volume it finds.
        v = model.volume_with_dac_confinement_scalar(p, t, 0.5)
        total = model.evaluate_scalar("pressure", v, t)
        thermal = model.evaluate_scalar("thermal_pressure", v, t)
        assert math.isclose(total - 0.5 * thermal, p, rel_tol=1e-8, abs_tol=1e-9)


def test_past_the_spinodal_the_volume_search_fails():
    # BM3 with K0' = 4 has its spinodal at V/V0 = 1.6565; a pressure below
    # the isotherm's minimum sends the search there.
    model = ThermalEos.multi_oscillator_gruneisen(
        RtEos.bm3(V0, K0, 4.0), **{**MO_ARGS, "t": 0.5, "beta": 0.0}
    )
    with pytest.raises(errors.EosNumericalError) as caught:
        model.evaluate_scalar("volume", -40.0, 1000.0)
    assert caught.value.code == "eos.convergence_failed"
    assert model.evaluate_scalar("volume", -10.0, 1000.0) > V0
