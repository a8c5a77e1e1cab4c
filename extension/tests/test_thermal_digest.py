"""Every quantity of the Debye-type thermal models, bit for bit, as one digest.

The Debye function D3 (through the Debye energy of a Mie-Gruneisen-Debye
model, on a dense grid of arguments across its series, quadrature and
asymptotic branches) and all 26 quantity names of each model below, on a grid
of (V, T) states and of pressures, are hashed with SHA-256: every float by
its 64 bits, every failure by its class, code and message. Any change of a
last bit, of a failure kind or of an error text changes the digest.

Besides the Debye-type models (MieGruneisenDebye in every option, Dewaele2006,
AsymptoticPowerLawMieGruneisenDebye, DebyeQuadraticThermalPressure), the
grid covers MieGruneisenEinstein, the multi-oscillator model on states far
from its isotherm's spinodal, Dorogokupets-Oganov 2007 and the thermal
reference state, also with coefficients that are exactly 0, at arguments of
ordinary size.
"""

import hashlib
import math

import pytest

from quandorix._vantor import RtEos, ThermalEos
from thermal_support import QUANTITY_NAMES, record_outcome

V0 = 1.1248

# Recorded from the build before the panel quadrature's depth-0 rule and the
# exactly-zero coefficient terms changed, with the digest() below.
EXPECTED_DIGEST = "bafe72aa09c0f65e5647ca60e69b886f53a49f55dac067d01c48adb8fc56bd36"


RATIOS = (0.55, 0.7, 0.85, 1.0, 1.1, 1.25)
TEMPERATURES = (4.0, 300.0, 1250.0, 3000.0, 2.0e5)
PRESSURES = (-1.0, 0.0, 12.5, 60.0, 150.0)


def _models():
    bm3 = RtEos.bm3(V0, 160.2, 3.99)
    vinet = RtEos.vinet(V0, 160.2, 4.5)
    mgd = ThermalEos.mie_gruneisen_debye
    models = []
    for law in ("integrated_gruneisen", "variable_exponent"):
        for reference in ("reference_temperature", "reference_isentrope", "absolute_zero"):
            for q in (1.65, 0.0, -0.7):
                models.append(mgd(bm3, 300.0, 773.0, 1.524, q, 2.0, law, reference))
    models += [
        mgd(vinet, 300.0, 773.0, 1.524, 1.65, 2.0, cvmax=60.0),
        ThermalEos.mie_gruneisen_einstein(bm3, 300.0, 600.0, 1.5, 1.2, 2.0),
        ThermalEos.mie_gruneisen_einstein(bm3, 300.0, 600.0, 1.5, 0.0, 2.0),
        ThermalEos.dewaele_2006(bm3, 300.0, 800.0, 1.5, 0.8, 2.0, 2e-5, 3.0, 3e-5, 1.5, 2.0),
        ThermalEos.dewaele_2006(vinet, 300.0, 800.0, 1.5, 0.8, 2.0, 0.0, 3.0, 0.0, 1.5, 2.0),
        ThermalEos.debye_quadratic_thermal_pressure(bm3, 300.0, 773.0, 1.524, 1.65, 2.0, 1e-7,
                                                    1.0),
        ThermalEos.debye_quadratic_thermal_pressure(bm3, 300.0, 773.0, 1.524, 0.0, 2.0, 0.0,
                                                    1.0),
        ThermalEos.thermal_reference_state(bm3, 300.0, 3e-5, -0.01),
        ThermalEos.thermal_reference_state(bm3, 300.0, 3e-5, -0.01, kprime_log_coefficient=1e-4),
        ThermalEos.thermal_reference_state(
            bm3, 300.0, 2e-5, 0.0, 1e-8, "linear_temperature", bulk_modulus_law="reciprocal_cubic",
            beta1=1e-7, beta2=0.0, beta3=1e-14),
    ]
    for a in (0.0, 0.4, 1.0):
        for b in (0.0, 1.5, -3.0):
            models.append(ThermalEos.asymptotic_power_law_mie_gruneisen_debye(
                bm3, 300.0, 773.0, 1.524, a, b, 2.0))
    for anharmonic_a, electronic_e in ((10.0, 20.0), (0.0, 0.0)):
        models.append(ThermalEos.dorogokupets_oganov_2007(
            bm3, 300.0, 700.0, 1.5, 1.5, 300.0, 2.5, 1.5, 600.0, 1.5, 900.0, 1.5, 1.5, 0.5, 2.5,
            anharmonic_a, 5.0, electronic_e, 1.5, 30000.0, 5.0, 2.0))
    grid = (TEMPERATURES, PRESSURES)
    cases = [(model, grid) for model in models]
    # The multi-oscillator integral stays regular where K is far from 0: at
    # every volume of the grid, and where the volume search does not expand
    # towards the spinodal (V/V0 near 1.65 here).
    compressed = (TEMPERATURES[:-1], PRESSURES[2:])
    for parameters, keywords in (
            ((350.0, 3.0, 750.0, 2.0, 0.05, 1.0, 8.0, 3.0, 1.5, 15.0, 0.3, 500.0, 2.0, 0.5, 900.0,
              1.5, 0.5, 2.0), {}),
            ((500.0, 3.0, 600.0, 3.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0), {"beta": 0.2, "n": 2.0})):
        cases.append((ThermalEos.multi_oscillator_gruneisen(bm3, 300.0, *parameters, **keywords),
                      compressed))
    return cases


def digest():
    hasher = hashlib.sha256()
    # D3(theta0/T) through E = T*Cvmax*D3 at V0, where theta = theta0 exactly.
    debye = ThermalEos.mie_gruneisen_debye(RtEos.bm3(V0, 160.2, 3.99), 300.0, 773.0, 1.524,
                                           1.65, 2.0, cvmax=1.0)
    arguments = [10.0 ** (-4.0 + 6.5 * i / 1999) for i in range(2000)]
    for edge in (0.001, 150.0):
        arguments += [edge, math.nextafter(edge, 0.0), math.nextafter(edge, math.inf)]
    for x in arguments:
        record_outcome(hasher, lambda: debye.evaluate_scalar("thermal_energy", V0, 773.0 / x))
    for model, (temperatures, pressures) in _models():
        for quantity in QUANTITY_NAMES:
            if quantity == "volume":
                states = [(p, t) for t in temperatures for p in pressures]
            elif quantity == "temperature":
                states = [(p, r * V0) for r in RATIOS for p in pressures]
            else:
                states = [(r * V0, t) for t in temperatures for r in RATIOS]
            for first, second in states:
                record_outcome(hasher, lambda: model.evaluate_scalar(quantity, first, second))
    return hasher.hexdigest()


@pytest.mark.recorded_bits
def test_every_quantity_keeps_its_bits():
    assert digest() == EXPECTED_DIGEST
