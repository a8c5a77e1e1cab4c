"""ThermalEos quantities of the five models against values worked
independently of the code, and the identities the quantities obey.

The reference values were computed with mpmath 1.4 at 40 digits from the
textbook formulas: the Vinet isotherm P = 3 K0 (1 - f)/f^2 exp(3/2 (K0' - 1)
(1 - f)), f = (V/V0)^(1/3); the Debye energy 3nRT D3(theta/T) with D3 by
mpmath.quad, the Einstein energy 3nR theta/(e^u - 1), their entropies
nR(4 D3(u) - 3 ln(1 - e^-u)) and 3nR(u/(e^u - 1) - ln(1 - e^-u)), theta(V) =
theta0 exp(-(gamma0/q)(x^q - 1)), gamma = gamma0 x^q; K_T = -V dP/dV, alpha =
(dP/dT)_V/K_T and Cv = dE/dT by mpmath.diff; Cp = Cv + T V alpha^2 K_T 10^4,
K_S = K_T Cp/Cv; the inversions by mpmath.findroot. Energies per mole, V in
J/bar (an energy over a volume over 10^4 is a pressure in GPa).
"""

import math

import numpy as np
import pytest

from quandorix import errors
from quandorix._vantor import RtEos, ThermalEos
from thermal_support import (
    expect_answers_exactly, expect_inversions, expect_reference_value, reference_cases,
)

V0, K0, K0_PRIME = 1.1248, 160.2, 3.99
TR = 300.0


def isotherm():
    return RtEos.vinet(V0, K0, K0_PRIME)


BUILDERS = {
    "mgd": lambda: ThermalEos.mie_gruneisen_debye(isotherm(), TR, 773.0, 1.524, 1.65, 2.0),
    "mge": lambda: ThermalEos.mie_gruneisen_einstein(isotherm(), TR, 600.0, 1.5, 1.2, 2.0),
    "linear": lambda: ThermalEos.linear_thermal_pressure(isotherm(), TR, 0.0045),
    "log_volume": lambda: ThermalEos.log_volume_thermal_pressure(isotherm(), TR, 0.004, 0.0025),
    "taylor": lambda: ThermalEos.second_order_taylor_thermal_pressure(
        isotherm(), TR, 0.02, 0.1, 2.0, 0.004, 5.0, 1e-7, 0.001
    ),
}

# (model) -> {(V, T): {quantity: value}}
REFERENCE = {
    'mgd': {
        (1.1248, 1000.0): {
            'pressure': 4.3062622731100654,
            'thermal_pressure': 4.3062622731100654,
            'thermal_pressure_increment': 4.3062622731100654,
            'bulk_modulus': 1.5622982351784191e+2,
            'thermal_expansivity': 4.1998942581218564e-5,
            'isothermal_compressibility': 6.4008265354392915e-3,
            'thermal_energy': 3.6905800106683912e+4,
            'thermal_internal_energy': 3.6905800106683912e+4,
            'thermal_entropy': 8.0097724690917972e+1,
            'thermal_helmholtz_free_energy': -4.319192458423406e+4,
            'thermal_enthalpy': 9.3150239469270195e+4,
            'thermal_gibbs_free_energy': 1.3052514778352223e+4,
            'heat_capacity_v': 4.8427565704378224e+1,
            'molar_heat_capacity_v': 4.8427565704378224e+1,
            'gruneisen_parameter': 1.524,
            'characteristic_temperature': 7.73e+2,
            'vibrational_pressure': 5.0003946801730336,
            'heat_capacity_p': 5.1527239288660572e+1,
            'molar_heat_capacity_p': 5.1527239288660572e+1,
            'adiabatic_bulk_modulus': 1.6622953029623914e+2,
        },
        (1.01232, 2000.0): {
            'pressure': 3.086054843999692e+1,
            'thermal_pressure': 1.008934728555537e+1,
            'thermal_pressure_increment': 1.008934728555537e+1,
            'bulk_modulus': 2.2950135840608147e+2,
            'thermal_expansivity': 2.7228327043188053e-5,
            'isothermal_compressibility': 4.3572726843324051e-3,
            'thermal_energy': 8.4014507988729789e+4,
            'thermal_internal_energy': 8.4014507988729789e+4,
            'thermal_entropy': 1.0683584945944273e+2,
            'thermal_helmholtz_free_energy': -1.2965719093015566e+5,
            'thermal_enthalpy': 1.9162122854843389e+5,
            'thermal_gibbs_free_energy': -2.2050470370451558e+4,
            'heat_capacity_v': 4.9389988872742231e+1,
            'molar_heat_capacity_v': 4.9389988872742231e+1,
            'gruneisen_parameter': 1.2808111734004217,
            'characteristic_temperature': 8.9575435339003549e+2,
            'vibrational_pressure': 1.0629713979740012e+1,
            'heat_capacity_p': 5.2834875946100082e+1,
            'molar_heat_capacity_p': 5.2834875946100082e+1,
            'adiabatic_bulk_modulus': 2.4550877774217903e+2,
        },
        (0.8998400000000001, 3000.0): {
            'pressure': 7.0113157622746409e+1,
            'thermal_pressure': 1.4978409627857906e+1,
            'thermal_pressure_increment': 1.4978409627857906e+1,
            'bulk_modulus': 3.4004863749200022e+2,
            'thermal_expansivity': 1.7093029745549655e-5,
            'isothermal_compressibility': 2.9407557912168532e-3,
            'thermal_energy': 1.3131689644676061e+5,
            'thermal_internal_energy': 1.3131689644676061e+5,
            'thermal_entropy': 1.2012019755059845e+2,
            'thermal_helmholtz_free_energy': -2.2904369620503475e+5,
            'thermal_enthalpy': 2.6980231743095318e+5,
            'thermal_gibbs_free_energy': -9.0558275220842182e+4,
            'heat_capacity_v': 4.9595461582574684e+1,
            'molar_heat_capacity_v': 4.9595461582574684e+1,
            'gruneisen_parameter': 1.0545895062356905,
            'characteristic_temperature': 1.0273831907395272e+3,
            'vibrational_pressure': 1.5390004999132352e+1,
            'heat_capacity_p': 5.2277504266425265e+1,
            'molar_heat_capacity_p': 5.2277504266425265e+1,
            'adiabatic_bulk_modulus': 3.5843792012465177e+2,
        },
    },
    'mge': {
        (1.1248, 1000.0): {
            'pressure': 4.2305583134655977,
            'thermal_pressure': 4.2305583134655977,
            'thermal_pressure_increment': 4.2305583134655977,
            'bulk_modulus': 1.5818230922896734e+2,
            'thermal_expansivity': 4.0818167707076382e-5,
            'isothermal_compressibility': 6.3218194555025101e-3,
            'thermal_energy': 3.640844292957884e+4,
            'thermal_internal_energy': 3.640844292957884e+4,
            'thermal_entropy': 7.6111849488646782e+1,
            'thermal_helmholtz_free_energy': -3.9703406559067942e+4,
            'thermal_enthalpy': 9.1021107323947099e+4,
            'thermal_gibbs_free_energy': 1.4909257835300318e+4,
            'heat_capacity_v': 4.8416731248636005e+1,
            'molar_heat_capacity_v': 4.8416731248636005e+1,
            'gruneisen_parameter': 1.5,
            'characteristic_temperature': 6.0e+2,
            'vibrational_pressure': 4.8553222256728537,
            'heat_capacity_p': 5.138115463253891e+1,
            'molar_heat_capacity_p': 5.138115463253891e+1,
            'adiabatic_bulk_modulus': 1.6786737726856825e+2,
        },
        (1.01232, 2000.0): {
            'pressure': 3.1169442734893825e+1,
            'thermal_pressure': 1.0398241580452275e+1,
            'thermal_pressure_increment': 1.0398241580452275e+1,
            'bulk_modulus': 2.3382846991035856e+2,
            'thermal_expansivity': 2.75786931360927e-5,
            'isothermal_compressibility': 4.2766391978845181e-3,
            'thermal_energy': 8.3417256804093356e+4,
            'thermal_internal_energy': 8.3417256804093356e+4,
            'thermal_entropy': 1.0279398943399084e+2,
            'thermal_helmholtz_free_energy': -1.2217072206388833e+5,
            'thermal_enthalpy': 1.93682381833797e+5,
            'thermal_gibbs_free_energy': -1.1905597034184691e+4,
            'heat_capacity_v': 4.9386314423919222e+1,
            'molar_heat_capacity_v': 4.9386314423919222e+1,
            'gruneisen_parameter': 1.3218502891873188,
            'characteristic_temperature': 6.9602650921386489e+2,
            'vibrational_pressure': 1.0892319131273079e+1,
            'heat_capacity_p': 5.2987061076746985e+1,
            'molar_heat_capacity_p': 5.2987061076746985e+1,
            'adiabatic_bulk_modulus': 2.5087685852138997e+2,
        },
        (0.8998400000000001, 3000.0): {
            'pressure': 7.140017950989556e+1,
            'thermal_pressure': 1.6265431515007057e+1,
            'thermal_pressure_increment': 1.6265431515007057e+1,
            'bulk_modulus': 3.4616278844528455e+2,
            'thermal_expansivity': 1.8269896108338391e-5,
            'isothermal_compressibility': 2.8888142613227845e-3,
            'thermal_energy': 1.3048266861723358e+5,
            'thermal_internal_energy': 1.3048266861723358e+5,
            'thermal_entropy': 1.156766350336145e+2,
            'thermal_helmholtz_free_energy': -2.1654723648360992e+5,
            'thermal_enthalpy': 2.802275801908732e+5,
            'thermal_gibbs_free_energy': -6.6802324909970291e+4,
            'heat_capacity_v': 4.9588675612650169e+1,
            'molar_heat_capacity_v': 4.9588675612650169e+1,
            'gruneisen_parameter': 1.1476229997480445,
            'characteristic_temperature': 8.0478660508516693e+2,
            'vibrational_pressure': 1.66412819583081e+1,
            'heat_capacity_p': 5.270784590192714e+1,
            'molar_heat_capacity_p': 5.270784590192714e+1,
            'adiabatic_bulk_modulus': 3.6793672516837697e+2,
        },
    },
    'linear': {
        (1.1248, 1000.0): {
            'pressure': 3.1499999999999998,
            'thermal_pressure': 3.1499999999999998,
            'thermal_pressure_increment': 3.1499999999999998,
            'bulk_modulus': 1.6019999999999999e+2,
            'thermal_expansivity': 2.8089887640449438e-5,
            'isothermal_compressibility': 6.2421972534332089e-3,
        },
        (1.01232, 2000.0): {
            'pressure': 2.842120115444155e+1,
            'thermal_pressure': 7.6499999999999994,
            'thermal_pressure_increment': 7.6499999999999994,
            'bulk_modulus': 2.3753122584055969e+2,
            'thermal_expansivity': 1.8944877601147804e-5,
            'isothermal_compressibility': 4.2099728002550678e-3,
        },
        (0.8998400000000001, 3000.0): {
            'pressure': 6.7284747994888502e+1,
            'thermal_pressure': 1.2149999999999999e+1,
            'thermal_pressure_increment': 1.2149999999999999e+1,
            'bulk_modulus': 3.5128118503355744e+2,
            'thermal_expansivity': 1.2810250567704389e-5,
            'isothermal_compressibility': 2.8467223483787533e-3,
        },
    },
    'log_volume': {
        (1.1248, 1000.0): {
            'pressure': 2.8000000000000001,
            'thermal_pressure': 2.8000000000000001,
            'thermal_pressure_increment': 2.8000000000000001,
            'bulk_modulus': 1.6194999999999999e+2,
            'thermal_expansivity': 2.4698981167026862e-5,
            'isothermal_compressibility': 6.1747452917567155e-3,
        },
        (1.01232, 2000.0): {
            'pressure': 2.8018983345987312e+1,
            'thermal_pressure': 7.2477821915457616,
            'thermal_pressure_increment': 7.2477821915457616,
            'bulk_modulus': 2.4178122584055969e+2,
            'thermal_expansivity': 1.7633301652445193e-5,
            'isothermal_compressibility': 4.1359704274948147e-3,
        },
        (0.8998400000000001, 3000.0): {
            'pressure': 6.7440966966259419e+1,
            'thermal_pressure': 1.2306218971370916e+1,
            'thermal_pressure_increment': 1.2306218971370916e+1,
            'bulk_modulus': 3.5803118503355744e+2,
            'thermal_expansivity': 1.2730340453048319e-5,
            'isothermal_compressibility': 2.7930527892598861e-3,
        },
    },
    'taylor': {
        (1.1248, 1000.0): {
            'pressure': 2.8785000000000001,
            'thermal_pressure': 2.8785000000000001,
            'thermal_pressure_increment': 2.8175000000000001,
            'bulk_modulus': 1.6244999999999999e+2,
            'thermal_expansivity': 2.4992305324715299e-5,
            'isothermal_compressibility': 6.1557402277623889e-3,
        },
        (1.01232, 2000.0): {
            'pressure': 2.805970115444155e+1,
            'thermal_pressure': 7.2884999999999999,
            'thermal_pressure_increment': 7.0125000000000001,
            'bulk_modulus': 2.4045622584055969e+2,
            'thermal_expansivity': 1.7508384261140081e-5,
            'isothermal_compressibility': 4.158761107159164e-3,
        },
        (0.8998400000000001, 3000.0): {
            'pressure': 6.7083247994888503e+1,
            'thermal_pressure': 1.19485e+1,
            'thermal_pressure_increment': 1.14075e+1,
            'bulk_modulus': 3.5468118503355744e+2,
            'thermal_expansivity': 1.229272987679763e-5,
            'isothermal_compressibility': 2.8194334579811078e-3,
        },
    },}

# "volume" at (20 GPa, 1500 K) and "temperature" at (30 GPa, 0.9 V0), mpmath.findroot.
INVERSIONS = {
    "mgd": (1.0490964906114604, 1862.1870688443011),
    "mge": (1.0496113429668817, 1818.4716652340837),
    "linear": (1.0402936480980074, 2350.8441879018732),
    "log_volume": (1.0385592746850323, 2464.6563904403542),
    "taylor": (1.0389763719316428, 2458.3831566845191),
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
    assert len(answered) == (22 if model in ("mgd", "mge") else 8)
    expect_answers_exactly(models[model], model, answered, refused_at=(1.0, 1000.0))


# ---- identities ------------------------------------------------------------------

GRID = [(V0 * x, t) for x in (0.75, 0.9, 1.0, 1.05) for t in (150.0, 300.0, 1200.0, 2500.0)]


@pytest.mark.parametrize("model", ["mgd", "mge", "linear", "log_volume"])
def test_thermal_pressure_measured_from_tr_vanishes_there(models, model):
    for x in (0.7, 0.9, 1.0, 1.1):
        assert models[model].evaluate_scalar("thermal_pressure", V0 * x, TR) == 0.0
        assert models[model].evaluate_scalar("thermal_pressure_increment", V0 * x, TR) == 0.0
    for volume, temperature in GRID:
        pair = [models[model].evaluate_scalar(q, volume, temperature)
                for q in ("thermal_pressure", "thermal_pressure_increment")]
        assert pair[0] == pair[1]


def test_taylor_pressure_at_tr_is_its_strain_terms_while_the_increment_vanishes(models):
    eta0, c0, c1, c3 = 0.02, 0.1, 2.0, 5.0
    for x in (0.8, 0.9, 1.0):
        deta = (1.0 - x) - eta0
        assert models["taylor"].evaluate_scalar("thermal_pressure", V0 * x, TR) == pytest.approx(
            c0 + c1 * deta + 0.5 * c3 * deta * deta, rel=1e-12
        )
        assert models["taylor"].evaluate_scalar("thermal_pressure_increment", V0 * x, TR) == 0.0


def test_linear_expansivity_is_alpha_kt_over_kt(models):
    for volume, temperature in GRID:
        k = models["linear"].evaluate_scalar("bulk_modulus", volume, temperature)
        alpha = models["linear"].evaluate_scalar("thermal_expansivity", volume, temperature)
        assert alpha == pytest.approx(0.0045 / k, rel=1e-9)


@pytest.mark.parametrize("model", ["mgd", "mge"])
def test_heat_capacities_and_moduli_are_ordered(models, model):
    m = models[model]
    for volume, temperature in GRID:
        cv = m.evaluate_scalar("heat_capacity_v", volume, temperature)
        cp = m.evaluate_scalar("heat_capacity_p", volume, temperature)
        kt = m.evaluate_scalar("bulk_modulus", volume, temperature)
        ks = m.evaluate_scalar("adiabatic_bulk_modulus", volume, temperature)
        assert 0.0 < cv <= cp
        assert 0.0 < kt <= ks
        # K_S/K_T = Cp/Cv = 1 + alpha*gamma*T.
        alpha = m.evaluate_scalar("thermal_expansivity", volume, temperature)
        gamma = m.evaluate_scalar("gruneisen_parameter", volume, temperature)
        assert ks / kt == pytest.approx(cp / cv, rel=1e-12)
        assert cp / cv == pytest.approx(1.0 + alpha * gamma * temperature, rel=1e-6)


@pytest.mark.parametrize("model", ["mgd", "mge"])
def test_alias_names_give_identical_results(models, model):
    m = models[model]
    for first, second in [("thermal_energy", "thermal_internal_energy"),
                          ("heat_capacity_v", "molar_heat_capacity_v"),
                          ("heat_capacity_p", "molar_heat_capacity_p")]:
        for volume, temperature in GRID:
            assert m.evaluate_scalar(first, volume, temperature) == m.evaluate_scalar(
                second, volume, temperature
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


@pytest.mark.parametrize("model", ["mgd", "mge"])
def test_volume_only_quantities_ignore_the_temperature(models, model):
    m = models[model]
    assert m.evaluate_scalar("gruneisen_parameter", V0, math.nan) == (1.524 if model == "mgd" else 1.5)
    assert m.evaluate_scalar("characteristic_temperature", V0, -1.0) == (
        773.0 if model == "mgd" else 600.0
    )
    with pytest.raises(errors.EosValidationError) as caught:
        m.evaluate_scalar("gruneisen_parameter", 0.0, 300.0)
    assert caught.value.field == "volume" and caught.value.code == "eos.invalid_state"


# ---- the Mie-Gruneisen-Debye options ---------------------------------------------------


def mgd(**options):
    return ThermalEos.mie_gruneisen_debye(isotherm(), TR, 773.0, 1.524, 1.65, 2.0, **options)


def test_reference_isentrope_vanishes_at_v0_and_tr_only():
    m = mgd(thermal_pressure_reference="reference_isentrope")
    assert m.evaluate_scalar("thermal_pressure", V0, TR) == 0.0
    assert m.evaluate_scalar("thermal_pressure", 0.9 * V0, TR) != 0.0
    assert m.evaluate_scalar("thermal_pressure_increment", 0.9 * V0, TR) == 0.0
    # At 0.9 V0 the isentrope through (V0, Tr) has T = Tr theta(V)/theta0.
    theta = m.evaluate_scalar("characteristic_temperature", 0.9 * V0, 0.0)
    assert m.evaluate_scalar("thermal_pressure", 0.9 * V0, TR * theta / 773.0) == pytest.approx(
        0.0, abs=1e-12
    )


def test_absolute_zero_measures_the_vibrational_pressure():
    m = mgd(thermal_pressure_reference="absolute_zero")
    for volume, temperature in GRID:
        assert m.evaluate_scalar("thermal_pressure", volume, temperature) == pytest.approx(
            m.evaluate_scalar("vibrational_pressure", volume, temperature), rel=1e-15
        )
        assert m.evaluate_scalar("thermal_pressure_increment", volume, temperature) == pytest.approx(
            mgd().evaluate_scalar("thermal_pressure", volume, temperature), rel=1e-12, abs=1e-12
        )


def test_variable_exponent_changes_theta_but_not_gamma():
    m = mgd(debye_temperature_law="variable_exponent")
    for x in (0.8, 0.95, 1.1):
        theta = m.evaluate_scalar("characteristic_temperature", V0 * x, 300.0)
        assert theta == pytest.approx(773.0 * x ** (-1.524 * x**1.65), rel=1e-14)
        assert m.evaluate_scalar("gruneisen_parameter", V0 * x, 0.0) == mgd().evaluate_scalar(
            "gruneisen_parameter", V0 * x, 0.0
        )


def test_cvmax_scales_the_debye_energy():
    default = mgd()
    explicit = mgd(cvmax=(3 * 2.0) * 8.31446261815324)
    doubled = mgd(cvmax=2 * (3 * 2.0) * 8.31446261815324)
    for volume, temperature in GRID:
        for name in ("thermal_energy", "thermal_entropy", "thermal_pressure", "pressure"):
            assert explicit.evaluate_scalar(name, volume, temperature) == default.evaluate_scalar(
                name, volume, temperature
            )
        assert doubled.evaluate_scalar("thermal_energy", volume, temperature) == pytest.approx(
            2 * default.evaluate_scalar("thermal_energy", volume, temperature), rel=1e-15
        )
