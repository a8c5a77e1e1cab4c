"""ThermalEos quantities of six models against values worked independently of
the code, and their identities: the asymptotic power-law Mie-Gruneisen-Debye,
Debye-quadratic, Dewaele 2006, Holland-Powell, thermal modified Tait and
thermal reference-state models.

The reference values were computed with mpmath 1.4 at 40 digits from the
textbook formulas, over the third-order Birch-Murnaghan isotherm
P = 3/2 K0 (x^-7/3 - x^-5/3)(1 + 3/4 (K0' - 4)(x^-2/3 - 1)), x = V/V0 (the
modified Tait one P = (((x + a - 1)/a)^(-1/c) - 1)/b for the thermal modified
Tait model), with the Debye energy E = 3nRT D3(theta/T), D3 by mpmath.quad:
- asymptotic power law: gamma = gamma0 (1 + a (x^b - 1)), theta = theta0
  exp(-gamma0 (a (x^b - 1)/b + (1 - a) ln x)), S = nR(4 D3(u) - 3 ln(1 - e^-u)),
  F = E - TS, P_vib = gamma E/V/10^4, H = E + V P_vib 10^4, G = F + V P_vib 10^4,
  P_th = gamma (E(T) - E(Tr))/V/10^4;
- Debye-quadratic: gamma0 x^q (E(T) - E(Tr))/V/10^4 with theta = theta0
  exp(-(gamma0/q)(x^q - 1)), plus A x^m (T^2 - Tr^2);
- Dewaele 2006: gamma = gamma_inf + (gamma0 - gamma_inf) x^beta, theta =
  theta0 x^-gamma_inf exp((gamma0 - gamma_inf)/beta (1 - x^beta)), the Debye
  part gamma (E(T) - E(Tr))/V/10^4 and the parts a k 1.5nR x^k (T^2 - Tr^2)/V/10^4;
- Holland-Powell and thermal modified Tait: P_th = alpha0 K0/Cv_E(Tr)
  (E_E(T) - E_E(Tr)), E_E = 3nR theta/(e^(theta/T) - 1), Cv_E = 3nR u^2
  e^u/(e^u - 1)^2, gamma = alpha0 K0/Cv_E(Tr) V 10^4;
- thermal reference state: the isotherm with V0 exp(alpha0 dT + alpha1/2
  (T^2 - Tr^2)) and K0 + dK_dT dT, P_th its pressure less the stored one's,
  K_T its own -V dP/dV;
K_T = -V dP/dV, alpha = (dP/dT)_V/K_T and Cv = dE/dT by mpmath.diff,
Cp = Cv + T V alpha^2 K_T 10^4, K_S = K_T Cp/Cv; the inversions by
mpmath.findroot.
"""

import math

import pytest

from quandorix import errors
from quandorix._vantor import RtEos, ThermalEos
from thermal_support import (
    expect_answers_exactly, expect_inversions, expect_reference_value, reference_cases,
)

V0, K0, K0_PRIME = 1.1248, 160.2, 3.99
TR = 300.0
TR_HP = 298.15


def isotherm():
    return RtEos.bm3(V0, K0, K0_PRIME)


def tait(k0_double_prime=-K0_PRIME / K0):
    return RtEos.modified_tait(V0, K0, K0_PRIME, k0_double_prime)


def apl(a=0.6, b=2.5):
    return ThermalEos.asymptotic_power_law_mie_gruneisen_debye(isotherm(), TR, 773.0, 1.524, a, b, 2.0)


def dq(a=2e-7, m=1.5):
    return ThermalEos.debye_quadratic_thermal_pressure(isotherm(), TR, 773.0, 1.524, 1.65, 2.0, a, m)


def dewaele(gamma0=1.5, gamma_inf=0.8):
    return ThermalEos.dewaele_2006(
        isotherm(), TR, 800.0, gamma0, gamma_inf, 2.0, 2e-5, 3.0, 3e-5, 1.5, 2.0
    )


def hp(rt_eos=None, alpha0=3e-5):
    return ThermalEos.holland_powell_thermal_pressure(rt_eos or isotherm(), TR_HP, 540.0, alpha0, 2.0)


def tmt(k0_double_prime=-K0_PRIME / K0):
    return ThermalEos.thermal_modified_tait(tait(k0_double_prime), TR_HP, 540.0, 3e-5, 2.0)


def trs(dk_dt=-0.02, **options):
    options.setdefault("alpha1", 1e-8)
    options.setdefault("thermal_expansion_law", "linear_temperature")
    return ThermalEos.thermal_reference_state(isotherm(), TR, 3e-5, dk_dt, **options)


BUILDERS = {"apl": apl, "dq": dq, "dewaele": dewaele, "hp": hp, "tmt": tmt, "trs": trs}
ANSWERED = {"apl": 22, "dq": 8, "dewaele": 13, "hp": 14, "tmt": 14, "trs": 8}
REFERENCE_TEMPERATURE = {name: TR_HP if name in ("hp", "tmt") else TR for name in BUILDERS}

# (model) -> {(V, T): {quantity: value}}
REFERENCE = {
    'apl': {
        (1.1248, 1000.0): {
            'pressure': 4.3062622731100655,
            'thermal_pressure': 4.3062622731100655,
            'thermal_pressure_increment': 4.3062622731100655,
            'bulk_modulus': 156.87576285880843,
            'thermal_expansivity': 4.182601102826338e-05,
            'isothermal_compressibility': 0.00637447099396751,
            'thermal_energy': 36905.80010668391,
            'thermal_internal_energy': 36905.80010668391,
            'thermal_entropy': 80.09772469091797,
            'thermal_helmholtz_free_energy': -43191.92458423406,
            'thermal_enthalpy': 93150.2394692702,
            'thermal_gibbs_free_energy': 13052.514778352222,
            'characteristic_temperature': 773.0,
            'vibrational_pressure': 5.0003946801730335,
            'heat_capacity_v': 48.427565704378225,
            'molar_heat_capacity_v': 48.427565704378225,
            'heat_capacity_p': 51.51447631574649,
            'molar_heat_capacity_p': 51.51447631574649,
            'adiabatic_bulk_modulus': 166.87546963720567,
            'gruneisen_parameter': 1.524,
        },
        (1.01232, 2000.0): {
            'pressure': 31.16610918422769,
            'thermal_pressure': 10.335231136487776,
            'thermal_pressure_increment': 10.335231136487776,
            'bulk_modulus': 234.2930335833606,
            'thermal_expansivity': 2.7325416752579807e-05,
            'isothermal_compressibility': 0.004268159341768067,
            'thermal_energy': 83991.77799868687,
            'thermal_internal_energy': 83991.77799868687,
            'thermal_entropy': 106.75987024444277,
            'thermal_helmholtz_free_energy': -129527.96249019867,
            'thermal_enthalpy': 194210.45619814986,
            'thermal_gibbs_free_energy': -19309.284290735675,
            'characteristic_temperature': 897.1334210605858,
            'vibrational_pressure': 10.8877309743424,
            'heat_capacity_v': 49.38846897237154,
            'molar_heat_capacity_v': 49.38846897237154,
            'heat_capacity_p': 52.93040552193673,
            'molar_heat_capacity_p': 52.93040552193673,
            'adiabatic_bulk_modulus': 251.09556008851783,
            'gruneisen_parameter': 1.3122555662672857,
        },
        (0.89984, 3000.0): {
            'pressure': 71.92027774261575,
            'thermal_pressure': 16.080394322404956,
            'thermal_pressure_increment': 16.080394322404956,
            'bulk_modulus': 357.8185364465609,
            'thermal_expansivity': 1.7450819537539042e-05,
            'isothermal_compressibility': 0.002794712677355514,
            'thermal_energy': 131177.97587030454,
            'thermal_internal_energy': 131177.97587030454,
            'thermal_entropy': 119.72722839962967,
            'thermal_helmholtz_free_energy': -228003.70932858446,
            'thermal_enthalpy': 279806.96491697134,
            'thermal_gibbs_free_energy': -79374.72028191763,
            'characteristic_temperature': 1035.556369421628,
            'vibrational_pressure': 16.517268519588686,
            'heat_capacity_v': 49.590827883604845,
            'molar_heat_capacity_v': 49.590827883604845,
            'heat_capacity_p': 52.532410424692465,
            'molar_heat_capacity_p': 52.532410424692465,
            'adiabatic_bulk_modulus': 379.0432831307499,
            'gruneisen_parameter': 1.1330331030082068,
        },
    },
    'dq': {
        (1.1248, 1000.0): {
            'pressure': 4.488262273110066,
            'thermal_pressure': 4.488262273110066,
            'thermal_pressure_increment': 4.488262273110066,
            'bulk_modulus': 155.9568235178419,
            'thermal_expansivity': 4.4637273511814874e-05,
            'isothermal_compressibility': 0.006412031082984946,
        },
        (1.01232, 2000.0): {
            'pressure': 31.587908638463233,
            'thermal_pressure': 10.757030590723321,
            'thermal_pressure_increment': 10.757030590723321,
            'bulk_modulus': 230.3103291135155,
            'thermal_expansivity': 3.009847645485508e-05,
            'isothermal_compressibility': 0.004341967656635666,
        },
        (0.89984, 3000.0): {
            'pressure': 72.09338845155818,
            'thermal_pressure': 16.253505031347384,
            'thermal_pressure_increment': 16.253505031347384,
            'bulk_modulus': 348.91350351964405,
            'thermal_expansivity': 1.9119671527899816e-05,
            'isothermal_compressibility': 0.0028660398348374595,
        },
    },
    'dewaele': {
        (1.1248, 1000.0): {
            'pressure': 4.423637854920918,
            'thermal_pressure': 4.423637854920918,
            'thermal_pressure_increment': 4.423637854920918,
            'bulk_modulus': 158.99428540954153,
            'thermal_expansivity': 4.3462751008986104e-05,
            'isothermal_compressibility': 0.0062895342271212734,
            'gruneisen_parameter': 1.5,
            'characteristic_temperature': 800.0,
            'vibrational_pressure_increment': 4.211747678045596,
            'anharmonic_pressure_increment': 0.1210801010716128,
            'electronic_pressure_increment': 0.09081007580370959,
        },
        (1.01232, 2000.0): {
            'pressure': 32.343022726148,
            'thermal_pressure': 11.512144678408088,
            'thermal_pressure_increment': 11.512144678408088,
            'bulk_modulus': 238.36091852064507,
            'thermal_expansivity': 3.135583401130001e-05,
            'isothermal_compressibility': 0.004195318621048976,
            'gruneisen_parameter': 1.367,
            'characteristic_temperature': 930.2004868707065,
            'vibrational_pressure_increment': 10.72058501165671,
            'anharmonic_pressure_increment': 0.4213986682460493,
            'electronic_pressure_increment': 0.37016099850533,
        },
        (0.89984, 3000.0): {
            'pressure': 75.02413465080829,
            'thermal_pressure': 19.184251230597493,
            'thermal_pressure_increment': 19.184251230597493,
            'bulk_modulus': 362.8394696209341,
            'thermal_expansivity': 2.1828687860383448e-05,
            'isothermal_compressibility': 0.0027560397468465066,
            'gruneisen_parameter': 1.248,
            'characteristic_temperature': 1084.7735871047344,
            'vibrational_pressure_increment': 17.63024671697137,
            'anharmonic_pressure_increment': 0.7587331520338074,
            'electronic_pressure_increment': 0.795271361592317,
        },
    },
    'hp': {
        (1.1248, 1000.0): {
            'pressure': 4.068524407273719,
            'thermal_pressure': 4.068524407273719,
            'thermal_pressure_increment': 4.068524407273719,
            'bulk_modulus': 160.2,
            'thermal_expansivity': 3.8214355072845045e-05,
            'isothermal_compressibility': 0.006242197253433208,
            'heat_capacity_v': 48.69199919205224,
            'molar_heat_capacity_v': 48.69199919205224,
            'heat_capacity_p': 51.32342353873965,
            'molar_heat_capacity_p': 51.32342353873965,
            'adiabatic_bulk_modulus': 168.85756566446608,
            'gruneisen_parameter': 1.414186697881759,
        },
        (1.01232, 2000.0): {
            'pressure': 31.09599529670514,
            'thermal_pressure': 10.265117248965227,
            'thermal_pressure_increment': 10.265117248965227,
            'bulk_modulus': 239.34172150574565,
            'thermal_expansivity': 2.6047240929835825e-05,
            'isothermal_compressibility': 0.004178126545212444,
            'heat_capacity_v': 49.58481502057606,
            'molar_heat_capacity_v': 49.58481502057606,
            'heat_capacity_p': 52.87249606397487,
            'molar_heat_capacity_p': 52.87249606397487,
            'adiabatic_bulk_modulus': 255.21108071102552,
            'gruneisen_parameter': 1.2727680280935831,
        },
        (0.89984, 3000.0): {
            'pressure': 72.35181980190549,
            'thermal_pressure': 16.51193638169469,
            'thermal_pressure_increment': 16.51193638169469,
            'bulk_modulus': 362.0586941664355,
            'thermal_expansivity': 1.7276891913685397e-05,
            'isothermal_compressibility': 0.0027619831152026087,
            'heat_capacity_v': 49.75229933903114,
            'molar_heat_capacity_v': 49.75229933903114,
            'heat_capacity_p': 52.66970460563079,
            'molar_heat_capacity_p': 52.66970460563079,
            'adiabatic_bulk_modulus': 383.2893097402306,
            'gruneisen_parameter': 1.131349358305407,
        },
    },
    'tmt': {
        (1.1248, 1000.0): {
            'pressure': 4.068524407273719,
            'thermal_pressure': 4.068524407273719,
            'thermal_pressure_increment': 4.068524407273719,
            'bulk_modulus': 160.2,
            'thermal_expansivity': 3.8214355072845045e-05,
            'isothermal_compressibility': 0.006242197253433208,
            'heat_capacity_v': 48.69199919205224,
            'molar_heat_capacity_v': 48.69199919205224,
            'heat_capacity_p': 51.32342353873965,
            'molar_heat_capacity_p': 51.32342353873965,
            'adiabatic_bulk_modulus': 168.85756566446608,
            'gruneisen_parameter': 1.414186697881759,
        },
        (1.01232, 2000.0): {
            'pressure': 31.07835883229791,
            'thermal_pressure': 10.265117248965227,
            'thermal_pressure_increment': 10.265117248965227,
            'bulk_modulus': 238.68157457039436,
            'thermal_expansivity': 2.611928254555391e-05,
            'isothermal_compressibility': 0.004189682432755487,
            'heat_capacity_v': 49.58481502057606,
            'molar_heat_capacity_v': 49.58481502057606,
            'heat_capacity_p': 52.88158915199023,
            'molar_heat_capacity_p': 52.88158915199023,
            'adiabatic_bulk_modulus': 254.55093377567422,
            'gruneisen_parameter': 1.2727680280935831,
        },
        (0.89984, 3000.0): {
            'pressure': 71.97421055186302,
            'thermal_pressure': 16.51193638169469,
            'thermal_pressure_increment': 16.51193638169469,
            'bulk_modulus': 354.89802069218206,
            'thermal_expansivity': 1.7625482704365443e-05,
            'isothermal_compressibility': 0.0028177108400030833,
            'heat_capacity_v': 49.75229933903114,
            'molar_heat_capacity_v': 49.75229933903114,
            'heat_capacity_p': 52.7285682376833,
            'molar_heat_capacity_p': 52.7285682376833,
            'adiabatic_bulk_modulus': 376.12863626597715,
            'gruneisen_parameter': 1.131349358305407,
        },
    },
    'trs': {
        (1.1248, 1000.0): {
            'pressure': 3.930791564016738,
            'thermal_pressure': 3.930791564016738,
            'thermal_pressure_increment': 3.930791564016738,
            'bulk_modulus': 161.69233657563504,
            'thermal_expansivity': 3.66743755732537e-05,
            'isothermal_compressibility': 0.0061845850037068936,
        },
        (1.01232, 2000.0): {
            'pressure': 31.549207699734453,
            'thermal_pressure': 10.718329651994539,
            'thermal_pressure_increment': 10.718329651994539,
            'bulk_modulus': 242.47442676173188,
            'thermal_expansivity': 2.9379786544368215e-05,
            'isothermal_compressibility': 0.004124146258865693,
        },
        (0.89984, 3000.0): {
            'pressure': 74.39846374655137,
            'thermal_pressure': 18.558580326340575,
            'thermal_pressure_increment': 18.558580326340575,
            'bulk_modulus': 362.65008433903216,
            'thermal_expansivity': 2.1364933508018828e-05,
            'isothermal_compressibility': 0.0027574790222994294,
        },
    },
}

# (volume at 20 GPa and 1500 K, temperature at 30 GPa and 0.9 V0)
INVERSIONS = {
    'apl': (1.049698843788816, 1817.6737391897718),
    'dq': (1.0512002602324544, 1769.3494691055973),
    'dewaele': (1.0526625485787202, 1683.2211861432565),
    'hp': (1.0490066040602242, 1824.093201082085),
    'tmt': (1.0489887252217567, 1826.925630912288),
    'trs': (1.0491875392511323, 1780.0314690049854),
}

CASES, CASE_IDS = reference_cases(REFERENCE)


@pytest.fixture(scope="module")
def models():
    return {name: build() for name, build in BUILDERS.items()}


@pytest.mark.parametrize(("model", "state", "quantity", "expected"), CASES, ids=CASE_IDS)
def test_quantity_against_independent_value(models, model, state, quantity, expected):
    expect_reference_value(models[model], state, quantity, expected)


@pytest.mark.parametrize("model", BUILDERS)
def test_inversions_against_independent_roots(models, model):
    expect_inversions(models[model], *INVERSIONS[model], V0)


@pytest.mark.parametrize("model", BUILDERS)
def test_the_answered_names_are_exactly_those_of_the_model(models, model):
    answered = set(next(iter(REFERENCE[model].values()))) | {"volume", "temperature"}
    assert len(answered) == ANSWERED[model]
    # Unanswered whatever the arguments: nothing is tested before the name.
    expect_answers_exactly(models[model], model, answered, refused_at=(math.nan, math.nan))


# ---- identities ------------------------------------------------------------------

GRID = [(V0 * x, t) for x in (0.75, 0.9, 1.0, 1.05) for t in (150.0, 300.0, 1200.0, 2500.0)]


@pytest.mark.parametrize("model", BUILDERS)
def test_thermal_pressure_is_measured_from_tr(models, model):
    m = models[model]
    tr = REFERENCE_TEMPERATURE[model]
    cold = tait() if model == "tmt" else isotherm()
    for x in (0.7, 0.9, 1.0, 1.1):
        assert m.evaluate_scalar("thermal_pressure", V0 * x, tr) == 0.0
        # The temperature search accepts its start point.
        assert m.evaluate_scalar("temperature", cold.pressure_scalar(V0 * x), V0 * x) == tr
    for volume, temperature in GRID:
        assert m.evaluate_scalar("thermal_pressure", volume, temperature) == m.evaluate_scalar(
            "thermal_pressure_increment", volume, temperature
        )
        assert m.evaluate_scalar("pressure", volume, temperature) == pytest.approx(
            cold.pressure_scalar(volume) + m.evaluate_scalar("thermal_pressure", volume, temperature),
            rel=1e-15, abs=1e-13,
        )


@pytest.mark.parametrize("model", BUILDERS)
def test_volume_and_temperature_invert_pressure(models, model):
    m = models[model]
    for volume, temperature in GRID:
        pressure = m.evaluate_scalar("pressure", volume, temperature)
        assert m.evaluate_scalar("volume", pressure, temperature) == pytest.approx(volume, rel=1e-10)
        assert m.evaluate_scalar("temperature", pressure, volume) == pytest.approx(
            temperature, rel=1e-9
        )


@pytest.mark.parametrize("model", BUILDERS)
def test_confined_volume_without_confinement_is_the_volume(models, model):
    m = models[model]
    for pressure, temperature in [(5.0, 600.0), (40.0, 2000.0)]:
        assert m.volume_with_dac_confinement_scalar(pressure, temperature, 0.0) == m.evaluate_scalar(
            "volume", pressure, temperature
        )
        # With confinement the part f_dac*P_th is removed at the confined volume.
        confined = m.volume_with_dac_confinement_scalar(pressure, temperature, 0.4)
        effective = m.evaluate_scalar("pressure", confined, temperature) - 0.4 * m.evaluate_scalar(
            "thermal_pressure_increment", confined, temperature
        )
        assert effective == pytest.approx(pressure, rel=1e-8)


def test_debye_quadratic_without_its_term_is_the_mie_gruneisen_debye_model():
    quadratic = dq(a=0.0)
    plain = ThermalEos.mie_gruneisen_debye(isotherm(), TR, 773.0, 1.524, 1.65, 2.0)
    names = ["pressure", "thermal_pressure", "thermal_pressure_increment", "bulk_modulus",
             "thermal_expansivity", "isothermal_compressibility"]
    for volume, temperature in GRID:
        for name in names:
            assert quadratic.evaluate_scalar(name, volume, temperature) == plain.evaluate_scalar(
                name, volume, temperature
            ), name
        pressure = plain.evaluate_scalar("pressure", volume, temperature)
        assert quadratic.evaluate_scalar("volume", pressure, temperature) == plain.evaluate_scalar(
            "volume", pressure, temperature
        )


@pytest.mark.parametrize("model", ["apl", "hp", "tmt"])
def test_heat_capacities_and_moduli_are_ordered(models, model):
    m = models[model]
    for volume, temperature in GRID:
        cv = m.evaluate_scalar("heat_capacity_v", volume, temperature)
        cp = m.evaluate_scalar("heat_capacity_p", volume, temperature)
        kt = m.evaluate_scalar("bulk_modulus", volume, temperature)
        ks = m.evaluate_scalar("adiabatic_bulk_modulus", volume, temperature)
        assert 0.0 < cv <= cp
        assert 0.0 < kt <= ks
        assert ks / kt == pytest.approx(cp / cv, rel=1e-12)
        for first, second in [("heat_capacity_v", "molar_heat_capacity_v"),
                              ("heat_capacity_p", "molar_heat_capacity_p")]:
            assert m.evaluate_scalar(first, volume, temperature) == m.evaluate_scalar(
                second, volume, temperature
            )
    if model == "apl":
        # K_S/K_T = 1 + alpha*gamma*T for a Mie-Gruneisen model.
        alpha = m.evaluate_scalar("thermal_expansivity", 1.0, 1500.0)
        gamma = m.evaluate_scalar("gruneisen_parameter", 1.0, 1500.0)
        ratio = m.evaluate_scalar("heat_capacity_p", 1.0, 1500.0) / m.evaluate_scalar(
            "heat_capacity_v", 1.0, 1500.0)
        assert ratio == pytest.approx(1.0 + alpha * gamma * 1500.0, rel=1e-6)
        assert m.evaluate_scalar("thermal_energy", 1.0, 1500.0) == m.evaluate_scalar(
            "thermal_internal_energy", 1.0, 1500.0)


def test_asymptotic_power_law_limits():
    for x in (0.7, 0.95, 1.3):
        # a = 0 or b = 0: gamma0 throughout and theta0 x^-gamma0.
        for model in (apl(a=0.0), apl(b=0.0)):
            assert model.evaluate_scalar("gruneisen_parameter", V0 * x, math.nan) == 1.524
            assert model.evaluate_scalar("characteristic_temperature", V0 * x, -1.0) == pytest.approx(
                773.0 * x**-1.524, rel=1e-15
            )
        # a = 1: gamma0 x^b and the integrated Mie-Gruneisen-Debye law with q = b.
        pure = apl(a=1.0)
        assert pure.evaluate_scalar("gruneisen_parameter", V0 * x, 0.0) == pytest.approx(
            1.524 * x**2.5, rel=1e-15
        )
        assert pure.evaluate_scalar("characteristic_temperature", V0 * x, 0.0) == pytest.approx(
            773.0 * math.exp(-(1.524 / 2.5) * (x**2.5 - 1.0)), rel=1e-14
        )
    for a, b in [(0.0, 2.5), (0.3, -1.0), (1.0, 2.5), (0.6, 0.0)]:
        assert apl(a, b).evaluate_scalar("gruneisen_parameter", V0, math.nan) == 1.524
        assert apl(a, b).evaluate_scalar("characteristic_temperature", V0, math.nan) == 773.0


def test_dewaele_gamma_at_v0_is_gamma0_to_an_ulp_and_theta_exactly():
    assert dewaele().evaluate_scalar("gruneisen_parameter", V0, math.nan) == 1.5
    wide = dewaele(1.7, 0.6)  # gamma0 > 2 gamma_inf: 1.7 - 0.6 rounds
    assert wide.evaluate_scalar("gruneisen_parameter", V0, math.nan) == math.nextafter(1.7, 2.0)
    assert wide.evaluate_scalar("characteristic_temperature", V0, math.nan) == 800.0
    m = dewaele()
    for volume, temperature in GRID:
        parts = [m.evaluate_scalar(name, volume, temperature) for name in (
            "vibrational_pressure_increment", "anharmonic_pressure_increment",
            "electronic_pressure_increment")]
        assert m.evaluate_scalar("thermal_pressure", volume, temperature) == (parts[0] + parts[1]) + parts[2]


@pytest.mark.parametrize("model", ["apl", "dq", "dewaele"])
def test_an_unreachable_pressure_reports_the_debye_argument(models, model):
    # The expansion search drives theta(V) to underflow before it runs out.
    with pytest.raises(errors.EosValidationError) as caught:
        models[model].evaluate_scalar("volume", -50.0, 1000.0)
    assert caught.value.field == "Debye-function argument"
    assert str(caught.value) == (
        "invalid state variable Debye-function argument: must be positive and finite"
    )


def test_einstein_thermal_pressure_depends_on_temperature_alone(models):
    for model in ("hp", "tmt"):
        m = models[model]
        at_one = m.evaluate_scalar("thermal_pressure", 1.0, 1500.0)
        for volume in (0.5, 0.9, 2.0):
            assert m.evaluate_scalar("thermal_pressure", volume, 1500.0) == at_one
            # gamma = coefficient*V*10^4, whatever the temperature argument holds.
            assert m.evaluate_scalar("gruneisen_parameter", volume, math.nan) == pytest.approx(
                volume * m.evaluate_scalar("gruneisen_parameter", 1.0, 0.0), rel=1e-15
            )
        assert m.evaluate_scalar("heat_capacity_v", 0.7, TR_HP) == pytest.approx(
            38.225425314048467273, rel=1e-15
        )
        with pytest.raises(errors.EosValidationError) as caught:
            m.evaluate_scalar("thermal_pressure", -1.0, 1500.0)
        assert caught.value.field == "volume"
    assert hp(alpha0=0.0).evaluate_scalar("thermal_pressure", 1.0, 2000.0) == 0.0
    assert hp(alpha0=-1e-5).evaluate_scalar("thermal_pressure", 1.0, 2000.0) < 0.0


def test_einstein_volumes_are_the_closed_form_of_the_tait_equation(models):
    # V = V0 (1 - a (1 - (1 + b (P - P_th(T)))^-c)) with a, b, c of the Tait isotherm.
    kpp = -K0_PRIME / K0
    a = (1 + K0_PRIME) / (1 + K0_PRIME + K0 * kpp)
    b = K0_PRIME / K0 - kpp / (1 + K0_PRIME)
    c = (1 + K0_PRIME + K0 * kpp) / (K0_PRIME**2 + K0_PRIME - K0 * kpp)
    over_tait = hp(rt_eos=tait())
    for pressure in (1e-4, 5.0, 25.0):
        for temperature in (300.0, 1000.0, 1800.0):
            p_th = models["tmt"].evaluate_scalar("thermal_pressure", 1.0, temperature)
            closed = V0 * (1.0 - a * (1.0 - (1.0 + b * (pressure - p_th)) ** -c))
            volume = models["tmt"].evaluate_scalar("volume", pressure, temperature)
            assert volume == pytest.approx(closed, rel=1e-12)
            # Holland-Powell over the same Tait isotherm is the same model.
            assert over_tait.evaluate_scalar("volume", pressure, temperature) == volume


def test_outside_the_tait_domain_only_the_thermal_pressure_is_answered():
    m = tmt(k0_double_prime=0.01)  # a < 1: below (1 - a) V0 the Tait form is undefined
    for name in ("pressure", "bulk_modulus", "thermal_expansivity", "heat_capacity_p"):
        with pytest.raises(errors.EosValidationError) as caught:
            m.evaluate_scalar(name, 0.2, 1000.0)
        assert str(caught.value) == "invalid state variable volume: is outside the modified Tait EOS domain"
    assert m.evaluate_scalar("thermal_pressure", 0.2, 1000.0) > 0.0


def test_reference_state_tests_temperature_first_in_its_bulk_modulus(models):
    m = models["trs"]
    for name, field in [("bulk_modulus", "temperature"), ("isothermal_compressibility", "temperature"),
                        ("thermal_pressure", "volume"), ("pressure", "volume")]:
        with pytest.raises(errors.EosValidationError) as caught:
            m.evaluate_scalar(name, -1.0, math.nan)
        assert caught.value.field == field, name


def test_reference_state_rebuilds_that_leave_the_domain():
    softening = trs(dk_dt=-0.5, alpha1=0.0, thermal_expansion_law="constant")
    with pytest.raises(errors.EosValidationError) as caught:
        softening.evaluate_scalar("pressure", 1.0, 700.0)  # K0(T) = 160.2 - 200
    assert str(caught.value) == "invalid state variable temperature: produces a non-positive bulk modulus"
    linear = ThermalEos.thermal_reference_state(
        isotherm(), TR, 0.01, 0.0, reference_volume_law="linear_temperature")
    with pytest.raises(errors.EosValidationError) as caught:
        linear.evaluate_scalar("thermal_pressure", 1.0, 200.0)  # 1 + 0.01*(200 - 300) = 0
    assert str(caught.value) == (
        "invalid state variable temperature: produces a non-positive reference volume")


def test_reference_state_temperature_search_ends_at_the_up_walkers_failure():
    # dK_dT = -0.5 makes K0(T) <= 0 from 620.4 K. The two walkers step from
    # Tr = 300 together, down by 0.8 and up by 1.25: the up walker reaches
    # 732.4 K at the fourth step and fails there. A root near 200 K, bracketed
    # at the second step, is found; one near 130 K, bracketed at the fourth,
    # is lost to the failure of that step's up walker.
    m = trs(dk_dt=-0.5, alpha1=0.0, thermal_expansion_law="constant")
    p_200 = m.evaluate_scalar("pressure", 1.0, 200.0)
    assert m.evaluate_scalar("temperature", p_200, 1.0) == pytest.approx(200.0, rel=1e-9)
    p_130 = m.evaluate_scalar("pressure", 1.0, 130.0)
    with pytest.raises(errors.EosValidationError) as caught:
        m.evaluate_scalar("temperature", p_130, 1.0)
    assert caught.value.field == "temperature"
    assert str(caught.value) == "invalid state variable temperature: produces a non-positive bulk modulus"


def test_reference_state_volume_search_starts_from_the_stored_v0():
    m = trs()
    # Far from Tr, V0(T) is 13% above V0; the search still starts at V0 and
    # finds the state the pressure came from.
    for temperature in (2800.0, 60.0):
        pressure = m.evaluate_scalar("pressure", 1.2, temperature)
        assert m.evaluate_scalar("volume", pressure, temperature) == pytest.approx(1.2, rel=1e-11)
