"""A short tour of the native core: build a few isothermal equations of state,
evaluate them on a compression grid, invert pressures back to volumes (one by
one and as whole arrays), follow a shock Hugoniot, and fit a P-V data set."""

import pathlib

import numpy as np

from quandorix import _vantor
from quandorix.errors import EosValidationError

# Parameters of MgO periclase (V0 in cm^3/mol, K0 in GPa), and of gold for
# the Holzapfel form (n atoms, Z electrons each).
MODELS = {
    "BM3": _vantor.RtEos.bm3(11.248, 160.2, 3.99),
    "Vinet": _vantor.RtEos.vinet(11.248, 160.2, 3.99),
    "NaturalStrain3": _vantor.RtEos.natural_strain3(11.248, 160.2, 3.99),
    "Holzapfel": _vantor.RtEos.holzapfel(10.215, 167.0, 5.9, 1.0, 79.0),
}


def main():
    print("Pressure (GPa) and bulk modulus (GPa) along a compression grid")
    print(f"{'model':>16} {'V/V0':>6} {'P':>10} {'K':>10} {'V(P)/V0':>12}")
    for name, model in MODELS.items():
        v0 = model.reference_volume
        for ratio in (1.0, 0.95, 0.9, 0.8, 0.7):
            v = ratio * v0
            p = model.pressure_scalar(v)
            k = model.bulk_modulus_scalar(v)
            back = model.volume_scalar(p) / v0
            print(f"{name:>16} {ratio:6.2f} {p:10.3f} {k:10.3f} {back:12.9f}")

    bm3 = MODELS["BM3"]
    print()
    print(f"{bm3!r}: volumes at 0, 25, 50 and 100 GPa:")
    print("  " + "  ".join(f"{bm3.volume_scalar(p):.6f}" for p in (0.0, 25.0, 50.0, 100.0)))

    pressures = np.linspace(0.0, 150.0, 1_000_000)
    volumes = bm3.volume_array(pressures)
    worst = np.max(np.abs(bm3.pressure_array(volumes) - pressures))
    print(f"  a million pressures inverted at once; worst pressure residual {worst:.2e} GPa")

    # Aluminium: Us = 5.35 km/s + 1.34 up, rho0 = 2.7 g/cm^3.
    hugoniot = _vantor.HugoniotEos.linear_us_up(1 / 2.7, 2.7, 5.35, 1.34, 0.0)
    print(f"\n{hugoniot!r}")
    print(f"{'up (km/s)':>10} {'Us (km/s)':>10} {'P (GPa)':>9} {'V (cm^3/g)':>11} {'dE (kJ/g)':>10}")
    for up in (0.5, 1.0, 2.0, 3.0):
        volume = hugoniot.evaluate_scalar("volume_from_particle_velocity", up)
        print(f"{up:10.2f} {hugoniot.evaluate_scalar('shock_velocity', volume):10.4f}"
              f" {hugoniot.evaluate_scalar('pressure', volume):9.3f} {volume:11.6f}"
              f" {hugoniot.evaluate_scalar('specific_internal_energy_change', volume):10.4f}")

    fit_data_set()

    try:
        _vantor.RtEos.bm3(11.248, -160.2, 3.99)
    except EosValidationError as error:
        print(f"\nA negative bulk modulus is refused: {error} (code {error.code}, field {error.field})")

    print(f"\nnumpy {np.__version__}; module exports: {', '.join(_vantor.__all__)}")


# The P-V data set of the tests: synthetic, made from a BM3 isotherm with
# V0 = 112.98 A^3, K0 = 37.1 GPa, K0' = 6.0 and stated noise (see its header).
DATA_SET = pathlib.Path(__file__).resolve().parent.parent / "extension/tests/data/quartz_like_bm3_pv.txt"


def fit_data_set():
    pressure, sigma_p, volume, sigma_v = np.loadtxt(DATA_SET).T
    start = np.array([112.0, 30.0, 5.0])
    lower, upper = np.array([50.0, 1.0, -10.0]), np.array([200.0, 500.0, 20.0])
    print(f"\nBM3 fit of {pressure.size} P-V points (synthetic, quartz-like; {DATA_SET.name})")
    for label, volume_sigma in (("errors in P", None), ("errors in P and V", sigma_v)):
        result = _vantor.fit_rt_eos_native(
            _vantor.RtEos.bm3(*start), ["V0", "K0", "K0_prime"], start, lower, upper, pressure,
            volume, sigma_p, volume_sigma=volume_sigma)
        errors = np.sqrt(np.diag(result.parameter_covariance))
        v0, k0, kp = (f"{x:.4f} +/- {e:.4f}" for x, e in zip(result.x[:3], errors))
        print(f"  {label:>18}: V0 = {v0} A^3, K0 = {k0} GPa, K0' = {kp}"
              f"  (chi^2 = {2 * result.cost:.2f}, {result.nfev} evaluations)")


if __name__ == "__main__":
    main()
