"""Fits whose final cost is at least 1, recorded from the solver as it was
when its cost-change and gradient tests were floored at a cost of 1, and the
digest of everything a result reports. From a cost of 1 up those tests read
the same thresholds as the scale-free ones, so these results keep every bit.

    python extension/tests/convergence_cases.py

prints the records anew (as JSON) for a build whose results are to be kept.
"""

import hashlib
import json
import math
import pathlib

import numpy as np

from quandorix import _vantor as native
from quandorix._vantor import RtEos, ThermalEos

from seeded_draws import Draws

INF = np.inf
HERE = pathlib.Path(__file__).parent
RECORDS = HERE / "data" / "fits_at_costs_of_at_least_1.json"

# y = b1 * (1 - exp(-b2 * x)) at 14 points; the least-squares solution is
# b = (238.94212918, 5.5015643181e-4) with a residual sum of squares of about
# 0.1246.
SATURATION_X = np.array([77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8, 378.4, 434.8, 477.3,
                         536.8, 593.1, 689.1, 760.0])
SATURATION_Y = np.array([10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02, 44.82, 50.76, 55.05,
                         61.01, 66.40, 75.47, 81.78])
SATURATION_SOLUTION = np.array([238.94212918, 5.5015643181e-4])
SATURATION_START = np.array([500.0, 1e-4])


def saturation_residuals(scale):
    # exp from the C library, one element at a time: NumPy's own vectorised
    # exp differs from it in the last bit for some arguments on processors
    # with AVX-512, and the recorded fits are to be the same everywhere.
    def residuals(b):
        decay = np.array([math.exp(a) for a in -b[1] * SATURATION_X])
        return scale * (SATURATION_Y - b[0] * (1.0 - decay))

    return residuals


# Alpha-quartz at 22 pressures (Angel et al. 1997): P and its sigma in GPa,
# V and its sigma in A^3 per cell.
QUARTZ = np.loadtxt(HERE / "data" / "quartz_angel1997.csv", delimiter=",")
QUARTZ_START = np.array([112.0, 30.0, 5.0])
QUARTZ_LOWER = np.array([50.0, 1.0, -10.0])
QUARTZ_UPPER = np.array([200.0, 500.0, 20.0])


def quartz_fit(pressure_sigma=None, latent_volumes=False, **options):
    p, v, sigma_p, sigma_v = QUARTZ.T
    return native.fit_rt_eos_native(
        RtEos.bm3(*QUARTZ_START), ["V0", "K0", "K0_prime"], QUARTZ_START, QUARTZ_LOWER,
        QUARTZ_UPPER, p, v, sigma_p if pressure_sigma is None else pressure_sigma,
        volume_sigma=sigma_v if latent_volumes else None, **options)


def thermal_fit(loss="linear"):
    # An MgO-like Mie-Gruneisen-Debye model (volumes in J/bar per mole,
    # pressures in GPa) sampled on four isotherms with noise of its sigma.
    def model(k0, kp, gamma0, q):
        return ThermalEos.mie_gruneisen_debye(RtEos.bm3(1.1248, k0, kp), 300.0, 773.0, gamma0, q,
                                              2.0)

    # Noise of standard deviation 0.05 GPa (a centred sum of four uniforms
    # has variance 1/3).
    noise = 0.0866 * Draws(31).bell(48)
    volume = np.tile(np.linspace(0.85, 1.12, 12), 4)
    temperature = np.repeat([300.0, 1000.0, 1700.0, 2400.0], 12)
    sigma = np.full(volume.size, 0.05)
    pressure = (model(160.2, 3.99, 1.5, 1.5).evaluate_array("pressure", volume, temperature)
                + noise)
    start = np.array([150.0, 4.5, 1.2, 1.0])
    return native.fit_thermal_eos_native(
        model(*start), ["rt_eos.K0", "rt_eos.K0_prime", "gamma0", "q"], start,
        np.array([50.0, 1.0, 0.1, -5.0]), np.array([400.0, 10.0, 5.0, 5.0]), pressure, volume,
        temperature, sigma, loss=loss)


def offset_rosenbrock(x):
    # Rosenbrock's residuals and a constant one: the minimum (1, 1) at cost 2.
    return np.array([10.0 * (x[1] - x[0] ** 2), 1.0 - x[0], 2.0])


def unbounded_fit(function, x0, **options):
    return native.fit_least_squares(function, x0, np.full(x0.size, -INF),
                                    np.full(x0.size, INF), **options)


CASES = {
    "saturation, residuals x10": lambda: unbounded_fit(saturation_residuals(10.0),
                                                       SATURATION_START),
    "saturation, residuals x10, cauchy": lambda: unbounded_fit(
        saturation_residuals(10.0), SATURATION_START, loss="cauchy", f_scale=0.5),
    "offset Rosenbrock": lambda: unbounded_fit(offset_rosenbrock, np.array([-1.2, 1.0])),
    "offset Rosenbrock, soft_l1": lambda: unbounded_fit(offset_rosenbrock, np.array([-1.2, 1.0]),
                                                        loss="soft_l1", f_scale=3.0),
    "quartz, published sigmas": lambda: quartz_fit(),
    "quartz, sigma 0.01 GPa": lambda: quartz_fit(np.full(QUARTZ.shape[0], 0.01)),
    "quartz, latent volumes": lambda: quartz_fit(latent_volumes=True),
    "quartz, soft_l1": lambda: quartz_fit(loss="soft_l1"),
    "quartz, huber": lambda: quartz_fit(loss="huber"),
    "quartz, cauchy": lambda: quartz_fit(loss="cauchy"),
    "quartz, arctan": lambda: quartz_fit(loss="arctan"),
    "quartz, latent volumes, cauchy": lambda: quartz_fit(latent_volumes=True, loss="cauchy"),
    "thermal Mie-Gruneisen-Debye": lambda: thermal_fit(),
    "thermal Mie-Gruneisen-Debye, huber": lambda: thermal_fit("huber"),
}


def digest(result):
    """Every field of a result, floats by their bits."""
    arrays = {"x": result.x, "fun": result.fun, "jac": result.jac}
    for name in ("parameter_covariance", "predicted_pressure"):
        value = getattr(result, name)
        if value is not None:
            arrays[name] = value
    record = {name: hashlib.sha256(np.ascontiguousarray(a).tobytes()).hexdigest()[:24]
              for name, a in arrays.items()}
    record.update(x_hex=[float(v).hex() for v in result.x], cost=float(result.cost).hex(),
                  optimality=float(result.optimality).hex(), nfev=result.nfev,
                  njev=result.njev, status=result.status, message=result.message)
    return record


if __name__ == "__main__":
    print(json.dumps({name: digest(run()) for name, run in CASES.items()}, indent=1))
