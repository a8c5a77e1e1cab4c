"""Terms whose coefficient or weight is exactly 0, at extreme arguments.

Where a volume ratio leaves the double range, or a temperature comes down to
subnormal values, the factor that such a coefficient multiplies becomes
infinite (x^b, ln x, (theta/T)^2, 1/T^3, ln(T/Tr), T^2). The term is still
exactly 0, and the model gives the value its formulas state in the limit:
gamma0 for q = 0, theta0*x^(-gamma0) for a = 0, the zero-point energy at the
lowest temperatures, an isotherm without K0_prime shift for a zero
logarithmic coefficient. The references are worked here from those formulas,
with D3 by scipy.integrate.quad.
"""

import math

import pytest
from scipy import integrate

from quandorix._vantor import RtEos, ThermalEos

R = 8.31446261815324
V0 = 1.1248


def debye_d3(x):
    integral, _ = integrate.quad(lambda t: t ** 3 / math.expm1(t), 0.0, x, epsabs=0.0,
                                 epsrel=1e-13, limit=200)
    return 3.0 * integral / x ** 3


def debye_energy(theta, temperature, n=2.0):
    return temperature * 3.0 * n * R * debye_d3(theta / temperature)


def expect(value, expected):
    if expected == 0.0:
        assert value == 0.0
    else:
        assert value == pytest.approx(expected, rel=1e-12)


# Isotherms whose V0 puts V/V0 beyond the double range at ordinary volumes:
# V = 1e10 over V0 = 1e-300 overflows to +inf, V = 1e-30 over V0 = 1e300
# underflows to 0.
OVERFLOW = (lambda: RtEos.bm3(1e-300, 160.2, 3.99), 1e10)
UNDERFLOW = (lambda: RtEos.bm3(1e300, 160.2, 3.99), 1e-30)

MGD = ThermalEos.mie_gruneisen_debye
MGE = ThermalEos.mie_gruneisen_einstein

# (label, constructor, arguments after the isotherm, state, {quantity: value}) at T = 1000.
# q = 0 makes gamma = gamma0; gamma0 = 0 makes gamma = 0 and theta = theta0, so
# that the energy is the one at V0 and there is no thermal pressure; a
# variable exponent gamma0*x^q that underflows to 0 leaves theta = theta0.
MIE_GRUNEISEN_CASES = [
    ("MGD q=0, x=inf", MGD, (300.0, 773.0, 1.524, 0.0, 2.0), OVERFLOW,
     {"gruneisen_parameter": 1.524}),
    ("MGD q=0, x=0", MGD, (300.0, 773.0, 1.524, 0.0, 2.0), UNDERFLOW,
     {"gruneisen_parameter": 1.524}),
    ("MGD variable exponent q=0, x=inf", MGD, (300.0, 773.0, 1.524, 0.0, 2.0,
                                              "variable_exponent"), OVERFLOW,
     {"gruneisen_parameter": 1.524}),
    ("MGE q=0, x=inf", MGE, (300.0, 600.0, -1.2, 0.0, 2.0), OVERFLOW,
     {"gruneisen_parameter": -1.2}),
    ("MGE q=0, x=0", MGE, (300.0, 600.0, 1.2, 0.0, 2.0), UNDERFLOW,
     {"gruneisen_parameter": 1.2}),
    ("MGD gamma0=0, q=1.65, x=inf", MGD, (300.0, 773.0, 0.0, 1.65, 2.0), OVERFLOW,
     {"gruneisen_parameter": 0.0, "characteristic_temperature": 773.0, "thermal_pressure": 0.0,
      "vibrational_pressure": 0.0, "thermal_energy": debye_energy(773.0, 1000.0)}),
    ("MGD gamma0=0, q=-0.7, x=0", MGD, (300.0, 773.0, 0.0, -0.7, 2.0), UNDERFLOW,
     {"gruneisen_parameter": 0.0, "characteristic_temperature": 773.0, "thermal_pressure": 0.0,
      "thermal_energy": debye_energy(773.0, 1000.0)}),
    ("MGD variable exponent gamma0=0, q=-0.7, x=inf", MGD,
     (300.0, 773.0, 0.0, -0.7, 2.0, "variable_exponent"), OVERFLOW,
     {"characteristic_temperature": 773.0, "thermal_pressure": 0.0}),
    ("MGD variable exponent q=2, x=0", MGD, (300.0, 773.0, 1.524, 2.0, 2.0, "variable_exponent"),
     UNDERFLOW, {"gruneisen_parameter": 0.0, "characteristic_temperature": 773.0,
                 "thermal_pressure": 0.0}),
    ("MGE gamma0=0, q=1.2, x=inf", MGE, (300.0, 600.0, 0.0, 1.2, 2.0), OVERFLOW,
     {"gruneisen_parameter": 0.0, "characteristic_temperature": 600.0, "thermal_pressure": 0.0,
      "thermal_energy": 6.0 * R * 600.0 / math.expm1(0.6)}),
]


@pytest.mark.parametrize("label, constructor, arguments, state, expected", MIE_GRUNEISEN_CASES,
                         ids=[case[0] for case in MIE_GRUNEISEN_CASES])
def test_mie_gruneisen_volume_ratio_beyond_the_double_range(label, constructor, arguments,
                                                             state, expected):
    isotherm, volume = state
    model = constructor(isotherm(), *arguments)
    for quantity, value in expected.items():
        expect(model.evaluate_scalar(quantity, volume, 1000.0), value)


APL = ThermalEos.asymptotic_power_law_mie_gruneisen_debye


def power_law_pressure(theta, gamma, volume, temperature):
    return ((debye_energy(theta, temperature) - debye_energy(theta, 300.0)) * gamma / volume
            / 10000.0)


# (label, a, b, gamma0, state, {quantity: value}) at T = 1000. x^b overflows
# at x = 0.1 for b = -400; a = 1 leaves no logarithmic part where ln x is
# infinite, and theta0*exp(-(gamma0/b)*(x^b - 1)) is finite at x = 0 for b > 0
# and at x = inf for b < 0.
THETA_A0 = 773.0 * 0.1 ** -1.524
POWER_LAW_CASES = [
    ("a=0, b=-400, x=0.1", 0.0, -400.0, 1.524, (lambda: RtEos.bm3(V0, 160.2, 3.99), 0.1 * V0),
     {"gruneisen_parameter": 1.524, "characteristic_temperature": THETA_A0,
      "thermal_energy": debye_energy(THETA_A0, 1000.0),
      "thermal_pressure": power_law_pressure(THETA_A0, 1.524, 0.1 * V0, 1000.0)}),
    ("gamma0=0, a=0.5, b=-400, x=0.1", 0.5, -400.0, 0.0,
     (lambda: RtEos.bm3(V0, 160.2, 3.99), 0.1 * V0),
     {"gruneisen_parameter": 0.0, "characteristic_temperature": 773.0, "thermal_pressure": 0.0,
      "thermal_energy": debye_energy(773.0, 1000.0)}),
    ("a=1, b=1.5, x=0", 1.0, 1.5, 1.524, UNDERFLOW,
     {"gruneisen_parameter": 0.0, "characteristic_temperature": 773.0 * math.exp(1.524 / 1.5),
      "thermal_pressure": 0.0,
      "thermal_energy": debye_energy(773.0 * math.exp(1.524 / 1.5), 1000.0)}),
    ("a=1, b=-2, x=inf", 1.0, -2.0, 1.524, OVERFLOW,
     {"gruneisen_parameter": 0.0, "characteristic_temperature": 773.0 * math.exp(-1.524 / 2.0),
      "thermal_energy": debye_energy(773.0 * math.exp(-1.524 / 2.0), 1000.0)}),
]


@pytest.mark.parametrize("label, a, b, gamma0, state, expected", POWER_LAW_CASES,
                         ids=[case[0] for case in POWER_LAW_CASES])
def test_asymptotic_power_law_weight_of_zero(label, a, b, gamma0, state, expected):
    isotherm, volume = state
    model = APL(isotherm(), 300.0, 773.0, gamma0, a, b, 2.0)
    for quantity, value in expected.items():
        expect(model.evaluate_scalar(quantity, volume, 1000.0), value)


# Dorogokupets-Oganov 2007 at V0, where every th_i is theta_i exactly:
# B oscillators (700 K, d = 1.5) and (300 K, d = 2.5), Einstein oscillators
# 600 K and 900 K, each of multiplicity 1.5; gamma(V0) = 1.5; anharmonic_m = 5;
# defect_H = 30000, defect_S = 5; n = 2.
THETAS = (700.0, 300.0, 600.0, 900.0)
ZERO_POINTS = (0.5 * 700.0 / 3.0, 1.5 * 300.0 / 5.0, 300.0, 450.0)


def dorogokupets_oganov(anharmonic_a, electronic_e):
    return ThermalEos.dorogokupets_oganov_2007(
        RtEos.bm3(V0, 160.2, 3.99), 300.0, 700.0, 1.5, 1.5, 300.0, 2.5, 1.5, 600.0, 1.5, 900.0,
        1.5, 1.5, 0.5, 2.5, anharmonic_a, 5.0, electronic_e, 1.5, 30000.0, 5.0, 2.0)


def low_temperature_limit(anharmonic_a):
    """E = F at T -> 0: each oscillator's zero-point energy R*m_i*e_i plus
    k_i*th_i^2/4 (A_i = 1/2, N_i = 0); P_abs*10000 = gamma/V * sum R*m_i*e_i
    plus sum k_i*(2*gamma - anharmonic_m)*th_i^2/4/V."""
    k = [anharmonic_a * 1e-6 / 6.0 * R * 1.5 for _ in THETAS]
    harmonic = sum(R * 1.5 * e for e in ZERO_POINTS)
    anharmonic = sum(k_i * theta ** 2 / 4.0 for k_i, theta in zip(k, THETAS))
    pressure = (1.5 / V0 * harmonic + (2.0 * 1.5 - 5.0) * anharmonic / V0) / 10000.0
    return harmonic + anharmonic, pressure


# (anharmonic_a, electronic_e, T): from T^3 underflowing (1e-109) through
# (theta/T)^2 overflowing (1e-200) to subnormal temperatures.
LOW_TEMPERATURES = [
    (0.0, 0.0, 1e-109), (0.0, 0.0, 1e-200), (0.0, 0.0, 1e-310), (0.0, 0.0, 5e-324),
    (10.0, 0.0, 1e-200), (10.0, 20.0, 1e-310), (10.0, 20.0, 5e-324),
]


@pytest.mark.parametrize("anharmonic_a, electronic_e, temperature", LOW_TEMPERATURES)
def test_dorogokupets_oganov_at_the_lowest_temperatures(anharmonic_a, electronic_e,
                                                         temperature):
    model = dorogokupets_oganov(anharmonic_a, electronic_e)
    energy, pressure = low_temperature_limit(anharmonic_a)
    at = (V0, temperature)
    expect(model.evaluate_scalar("thermal_energy", *at), energy)
    expect(model.evaluate_scalar("thermal_helmholtz_free_energy", *at), energy)
    assert model.evaluate_scalar("thermal_entropy", *at) == 0.0
    # Only the B oscillators' power-law tail (d*T/theta)^d is left in Cv.
    assert 0.0 <= model.evaluate_scalar("heat_capacity_v", *at) < 1e-150
    expect(model.evaluate_scalar("absolute_thermal_pressure", *at), pressure)
    assert model.evaluate_scalar("thermal_pressure", *at) == (
        model.evaluate_scalar("absolute_thermal_pressure", *at)
        - model.evaluate_scalar("absolute_thermal_pressure", V0, 300.0))


def test_dorogokupets_oganov_without_electronic_term_where_t_squared_overflows():
    # At T = 1e155, T^2 overflows while every oscillator is classical: E and
    # Cv tend to 3nR*T and 3nR, and P_abs*10000*V/T to gamma*3nR plus the
    # defect term 1.5nR*e^S*(-S) (exp(-H/(T x^2)) = 1 and H/T negligible).
    model = dorogokupets_oganov(0.0, 0.0)
    temperature = 1e155
    expect(model.evaluate_scalar("thermal_energy", V0, temperature), 6.0 * R * temperature)
    expect(model.evaluate_scalar("heat_capacity_v", V0, temperature), 6.0 * R)
    pressure = (1.5 * 6.0 * R + 3.0 * R * math.exp(5.0) * -5.0) * temperature / V0 / 10000.0
    expect(model.evaluate_scalar("absolute_thermal_pressure", V0, temperature), pressure)


def bm2_pressure_difference(v0, k0, volume):
    """P of BM2(v0, k0) less P of BM2(11, 160), through the module's isotherms."""
    return (RtEos.bm2(v0, k0).pressure_scalar(volume)
            - RtEos.bm2(11.0, 160.0).pressure_scalar(volume))


TRS = ThermalEos.thermal_reference_state
# (label, arguments after the BM2 isotherm, keywords, T, V0(T), K0(T)), at V = 10.
REFERENCE_STATE_CASES = [
    # T/Tr overflows: ln(T/Tr) is infinite; BM2 takes no K0_prime shift.
    ("Tr=1e-300, T=1e9", (1e-300, 1e-12, 1e-8), {}, 1e9, 11.0 * math.exp(1e-3), 170.0),
    # T/Tr underflows to 0 at a subnormal T.
    ("Tr=300, T=5e-324", (300.0, 3e-5, -0.01), {}, 5e-324, 11.0 * math.exp(-9e-3), 163.0),
    # beta2 = beta3 = 0 where T^2 and T^3 overflow.
    ("cubic beta2=beta3=0, T=1e200", (300.0, 0.0, 0.0),
     {"bulk_modulus_law": "reciprocal_cubic", "beta1": 1e-205}, 1e200, 11.0,
     1.0 / (1e-5 + 1.0 / 160.0)),
    # alpha1 = 0 under linear-temperature expansion where T^2 overflows.
    ("linear expansion alpha1=0, T=1e200", (300.0, 1e-205, 1e-203, 0.0, "linear_temperature"),
     {}, 1e200, 11.0 * math.exp(1e-5), 160.0 + 1e-3),
]


@pytest.mark.parametrize("label, arguments, keywords, temperature, v0, k0",
                         REFERENCE_STATE_CASES, ids=[case[0] for case in REFERENCE_STATE_CASES])
def test_reference_state_zero_coefficients_at_extreme_temperatures(label, arguments, keywords,
                                                                    temperature, v0, k0):
    model = TRS(RtEos.bm2(11.0, 160.0), *arguments, **keywords)
    expect(model.evaluate_scalar("thermal_pressure", 10.0, temperature),
           bm2_pressure_difference(v0, k0, 10.0))
    expect(model.evaluate_scalar("bulk_modulus", 10.0, temperature),
           RtEos.bm2(v0, k0).bulk_modulus_scalar(10.0))
