"""The multi-oscillator model close to its isotherm's spinodal.

As K falls towards 0 the rounding noise of the central-difference K' in the
Gruneisen integrand grows, and the panel quadrature meets halves that reach
its full depth without passing their test. Where the errors it estimates for
them stay within the panel tolerance and it needs at most 2^15 evaluations,
the integral is a value, and the thermal pressure agrees with one built here
from scratch: the integrand rebuilt from the isotherm's P, K and a
central-difference K' (the module's RtEos array methods), integrated by a
composite Gauss-Legendre sum (numpy's leggauss), and the oscillator energies
and the pressure sum written out from their formulas. Closer to the spinodal
the integral chases that noise to its bound of evaluations and fails, as it
does past the spinodal, where K' has a pole.
"""

import hashlib
import itertools
import math

import numpy as np
import pytest

from quandorix import errors
from quandorix._vantor import RtEos, ThermalEos
from thermal_support import record_outcome

R = 8.31446261815324
TR = 300.0

# (Einstein theta, multiplicity) twice, then keyword arguments for the B oscillators.
EINSTEIN_ONLY = ((500.0, 3.0, 600.0, 3.0), {})
WITH_B = ((350.0, 1.5, 750.0, 1.5),
          {"qbo": 500.0, "d": 2.0, "mb": 1.5, "qb1o": 900.0, "d1": 1.5, "mb1": 1.5})


def gruneisen_integrand(isotherm, t, beta, x):
    """(gamma(x) + 0)/x from P, K and K' = (K(V+h) - K(V-h))/(P(V+h) - P(V-h))."""
    v = isotherm.reference_volume * x
    h = 1e-6 * v
    p = isotherm.pressure_array(v)
    k = isotherm.bulk_modulus_array(v)
    k_prime = ((isotherm.bulk_modulus_array(v + h) - isotherm.bulk_modulus_array(v - h))
               / (isotherm.pressure_array(v + h) - isotherm.pressure_array(v - h)))
    t_x = t - beta * np.cbrt(x)
    gamma = (9 * k * k_prime - 3 * k - 6 * t_x * k + 2 * p * t_x) / (6 * (3 * k - 2 * p * t_x))
    return gamma / x


def log_theta_ratio(isotherm, t, beta, x, pieces=64, order=40):
    """The integral of gamma/x' from x to 1, by 64 Gauss-Legendre rules of 40 points."""
    nodes, weights = np.polynomial.legendre.leggauss(order)
    edges = np.linspace(x, 1.0, pieces + 1)
    total = 0.0
    for lo, hi in zip(edges[:-1], edges[1:]):
        points = lo + (hi - lo) * (nodes + 1.0) / 2.0
        total += (hi - lo) / 2.0 * float(np.sum(weights * gruneisen_integrand(isotherm, t, beta,
                                                                              points)))
    return total


def einstein_energy(theta, temperature):
    return theta / 2.0 + theta / math.expm1(theta / temperature)


def b_energy(theta, temperature, d):
    u = (1.0 + theta / (d * temperature)) ** -d
    zero_point = theta * (d - 1.0) / (2.0 * d)
    return zero_point + temperature * theta * d / (d * temperature + theta) * u / (1.0 - u)


def reference_thermal_pressure(isotherm, t, beta, oscillators, x, temperature):
    """R*gamma/V * sum of m_i*(E_i(T) - E_i(Tr)), over 10000 (no quadratic term)."""
    (qe1, me1, qe2, me2), b = oscillators
    ratio = math.exp(log_theta_ratio(isotherm, t, beta, x))
    gamma = float(gruneisen_integrand(isotherm, t, beta, np.array([x]))[0]) * x
    volume = isotherm.reference_volume * x

    def weighted_energy(temp):
        total = me1 * einstein_energy(qe1 * ratio, temp) + me2 * einstein_energy(qe2 * ratio, temp)
        if b:
            total += b["mb"] * b_energy(b["qbo"] * ratio, temp, b["d"])
            total += b["mb1"] * b_energy(b["qb1o"] * ratio, temp, b["d1"])
        return total

    return R * gamma / volume * (weighted_energy(temperature) - weighted_energy(TR)) / 10000.0


def model(isotherm, t, beta, oscillators):
    (qe1, me1, qe2, me2), b = oscillators
    return ThermalEos.multi_oscillator_gruneisen(isotherm, TR, qe1, me1, qe2, me2, 0.0, t, 0.0,
                                                 0.0, 0.0, 0.0, beta=beta, n=2.0, **b)


# Volumes in J/bar per mole and K0 in GPa: V0 = 11 stands for ten times an
# MgO-like molar volume (MgO's 11.248 cm^3/mol is 1.1248 J/bar).
ISOTHERMS = {
    "BM3 K0'=3.99": lambda: RtEos.bm3(11.248, 160.2, 3.99),
    "BM3 K0'=4": lambda: RtEos.bm3(11.248, 160.2, 4.0),
    "Vinet": lambda: RtEos.vinet(11.0, 160.0, 4.5),
    "NaturalStrain3": lambda: RtEos.natural_strain3(11.0, 160.0, 4.5),
}

# (isotherm, t, beta, oscillators, V/V0): K at V between 0.3 and 6.5 GPa, 0.3 to 5 %
# short of the spinodal (near V/V0 = 1.658, 1.6565, 1.493 and 1.381).
NEAR_SPINODAL = [
    ("BM3 K0'=3.99", 0.0, 0.2, EINSTEIN_ONLY, 1.576),
    ("BM3 K0'=3.99", 0.5, 0.0, EINSTEIN_ONLY, 1.6432),
    ("Vinet", 0.5, 0.2, WITH_B, 1.472),
    ("Vinet", 0.0, 0.0, EINSTEIN_ONLY, 1.4615),
    ("NaturalStrain3", 0.5, 0.2, EINSTEIN_ONLY, 1.3703),
]
# 0.3 % and 0.2 % short of the spinodal, where the integral would need
# about 53,000 and 58,000 evaluations.
CLOSEST_TO_SPINODAL = [
    ("BM3 K0'=4", 1.0, 0.2, EINSTEIN_ONLY, 1.6516),
    ("NaturalStrain3", 1.0, 0.0, WITH_B, 1.3785),
]


@pytest.mark.parametrize("isotherm_name, t, beta, oscillators, ratio", NEAR_SPINODAL)
def test_thermal_pressure_near_the_spinodal_agrees_with_gauss_legendre(
        isotherm_name, t, beta, oscillators, ratio):
    isotherm = ISOTHERMS[isotherm_name]()
    volume = isotherm.reference_volume * ratio
    assert 0.0 < isotherm.bulk_modulus_scalar(volume) < 7.0
    expected = reference_thermal_pressure(isotherm, t, beta, oscillators, ratio, 1000.0)
    value = model(isotherm, t, beta, oscillators).evaluate_scalar("thermal_pressure", volume,
                                                                  1000.0)
    # The integrand's own noise limits both integrals to about 1e-11.
    assert value == pytest.approx(expected, rel=1e-9)


def test_volume_whose_search_expands_close_to_the_spinodal():
    # K_T is 11 GPa at 1.42 V0 and 200 K. The volume search expands from V0
    # by factors of 1.05 to a bracket that ends at 1.05^8 V0 = 1.4775 V0,
    # 1 % short of the isotherm's spinodal near 1.493 V0.
    isotherm = RtEos.vinet(11.0, 160.0, 4.5)
    thermal = model(isotherm, 0.5, 0.1, WITH_B)
    volume = 1.42 * 11.0
    pressure = thermal.evaluate_scalar("pressure", volume, 200.0)
    assert thermal.evaluate_scalar("bulk_modulus", volume, 200.0) == pytest.approx(11.28, rel=1e-3)
    assert thermal.evaluate_scalar("volume", pressure, 200.0) == pytest.approx(volume, rel=1e-10)


# BM3 with K0' = 4 has its spinodal at 1.6565 V0, past which K' has a pole.
PAST_SPINODAL = [("BM3 K0'=4", 0.5, 0.0, EINSTEIN_ONLY, ratio) for ratio in (1.6570, 1.6665, 1.75)]


@pytest.mark.parametrize("isotherm_name, t, beta, oscillators, ratio",
                         CLOSEST_TO_SPINODAL + PAST_SPINODAL)
def test_closest_to_and_past_the_spinodal_the_thermal_pressure_fails(
        isotherm_name, t, beta, oscillators, ratio):
    isotherm = ISOTHERMS[isotherm_name]()
    thermal = model(isotherm, t, beta, oscillators)
    volume = isotherm.reference_volume * ratio
    with pytest.raises(errors.EosNumericalError) as caught:
        thermal.evaluate_scalar("thermal_pressure", volume, 1000.0)
    assert caught.value.code == "eos.convergence_failed"
    assert str(caught.value) == "numerical solver failed to converge"


def test_an_array_across_the_spinodal_fails_on_the_pool():
    # Every element past the spinodal fails; the first one is raised.
    isotherm = RtEos.bm3(11.248, 160.2, 4.0)
    thermal = model(isotherm, 0.5, 0.0, EINSTEIN_ONLY)
    ratios = np.linspace(1.3, 1.6665, 2100)
    with pytest.raises(errors.EosNumericalError) as caught:
        thermal.evaluate_array("thermal_pressure", 11.248 * ratios, np.full(2100, 1000.0))
    assert caught.value.code == "eos.convergence_failed"


# Spinodals (K = 0) of the three isotherms of the digest below, as V/V0.
SPINODALS = {"BM3 K0'=3.99": 1.658, "Vinet": 1.493, "NaturalStrain3": 1.381}
# Recorded with regular_states_digest() below from the build whose integrals
# could make up to 2^24 evaluations; none of these needs more than 2,200.
REGULAR_STATES_DIGEST = "23f3eff982d463a54403e1762ce10aba6e9e24a27ee094f92c15b3e4c016222b"


def regular_states_digest():
    """SHA-256 of the thermal pressure's 64 bits (or the failure's class, code
    and message) over regular states: compressed, expanded, and 10 % and 5 %
    short of the spinodal, for every t, beta and oscillator set below."""
    hasher = hashlib.sha256()
    for isotherm_name, spinodal in SPINODALS.items():
        isotherm = ISOTHERMS[isotherm_name]()
        ratios = (0.6, 0.8, 1.0, 1.2, 0.9 * spinodal, 0.95 * spinodal)
        for t, beta, oscillators in itertools.product((0.0, 0.5, 1.0), (0.0, 0.2),
                                                      (EINSTEIN_ONLY, WITH_B)):
            thermal = model(isotherm, t, beta, oscillators)
            for ratio, temperature in itertools.product(ratios, (300.0, 1000.0, 2500.0)):
                volume = isotherm.reference_volume * ratio
                record_outcome(hasher, lambda: thermal.evaluate_scalar("thermal_pressure",
                                                                       volume, temperature))
    return hasher.hexdigest()


@pytest.mark.recorded_bits
def test_regular_states_keep_their_bits():
    assert regular_states_digest() == REGULAR_STATES_DIGEST
