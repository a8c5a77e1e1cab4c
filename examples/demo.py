"""A short tour of the native core: build a few isothermal equations of state,
evaluate them on a compression grid, invert pressures back to volumes (one by
one and as whole arrays), follow a shock Hugoniot, add temperature with a
Mie-Gruneisen-Debye thermal model (isotherms, and volumes from (P, T)), and
fit the published P-V table of quartz."""

import pathlib

import numpy as np

from quandorix import _vantor
from quandorix.errors import EosValidationError

# Parameters of MgO periclase (V0 in cm^3/mol, K0 in GPa: these isothermal
# forms give P in the unit of K0 at V in the unit of V0), and of gold for the
# Holzapfel form (n atoms, Z electrons each). The Holzapfel form's Fermi-gas
# term reads V0 in J/bar per mole: gold's 10.215 cm^3/mol is 1.0215 J/bar
# (docs/reference.md, Units).
MODELS = {
    "BM3": _vantor.RtEos.bm3(11.248, 160.2, 3.99),
    "Vinet": _vantor.RtEos.vinet(11.248, 160.2, 3.99),
    "NaturalStrain3": _vantor.RtEos.natural_strain3(11.248, 160.2, 3.99),
    "Holzapfel": _vantor.RtEos.holzapfel(1.0215, 167.0, 5.9, 1.0, 79.0),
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

    thermal_demo()
    fit_data_set()

    try:
        _vantor.RtEos.bm3(11.248, -160.2, 3.99)
    except EosValidationError as error:
        print(f"\nA negative bulk modulus is refused: {error} (code {error.code}, field {error.field})")

    print(f"\nnumpy {np.__version__}; module exports: {', '.join(_vantor.__all__)}")


def thermal_demo():
    # MgO again, with the thermal model of its pressure scale: Debye
    # temperature 773 K, gamma0 = 1.524, q = 1.65, two atoms per formula unit.
    # The thermal models take volumes in J/bar (a tenth of cm^3/mol), so that
    # an energy in J/mol over a volume over 10^4 is a pressure in GPa.
    v0 = 1.1248
    mgo = _vantor.ThermalEos.mie_gruneisen_debye(
        _vantor.RtEos.bm3(v0, 160.2, 3.99), 300.0, 773.0, 1.524, 1.65, 2.0
    )
    temperatures = (300.0, 1000.0, 2000.0, 3000.0)
    print(f"\n{mgo!r}: total pressure (GPa) along isotherms")
    print(f"{'V/V0':>6} " + " ".join(f"{f'{t:.0f} K':>9}" for t in temperatures))
    ratios = np.array([1.0, 0.95, 0.9, 0.85, 0.8])
    for ratio in ratios:
        row = [mgo.evaluate_scalar("pressure", ratio * v0, t) for t in temperatures]
        print(f"{ratio:6.2f} " + " ".join(f"{p:9.3f}" for p in row))

    pressures = np.array([0.0, 25.0, 50.0, 100.0])
    print(f"\n{'P (GPa)':>8} " + " ".join(f"{f'V/V0 {t:.0f} K':>12}" for t in temperatures))
    grid_p, grid_t = np.meshgrid(pressures, np.array(temperatures), indexing="ij")
    volumes = mgo.evaluate_array("volume", grid_p, grid_t) / v0
    for p, row in zip(pressures, volumes):
        print(f"{p:8.1f} " + " ".join(f"{x:12.6f}" for x in row))
    many_p = np.linspace(0.0, 100.0, 20_000)
    many_t = np.full_like(many_p, 2000.0)
    back = mgo.evaluate_array("pressure", mgo.evaluate_array("volume", many_p, many_t), many_t)
    print(f"  20000 (P, T) pairs inverted on the worker pool; worst residual "
          f"{np.max(np.abs(back - many_p)):.2e} GPa")
    cp = mgo.evaluate_scalar("heat_capacity_p", v0, 300.0)
    alpha = mgo.evaluate_scalar("thermal_expansivity", v0, 300.0)
    print(f"  at V0 and 300 K: alpha = {alpha:.3e} /K, Cp = {cp:.2f} J/(mol K)")


# Alpha-quartz unit-cell volumes at 22 pressures with sigmas in P and V, the
# published table of Angel et al. (1997), J. Appl. Cryst. 30, 461-466, and
# their published BM3 fit (value, esd).
DATA_SET = pathlib.Path(__file__).resolve().parent.parent / "extension/tests/data/quartz_angel1997.csv"
PUBLISHED = (("V0", "A^3", 112.981, 0.002), ("K0", "GPa", 37.12, 0.09), ("K0'", "", 5.99, 0.04))


def fit_data_set():
    pressure, volume, sigma_p, sigma_v = np.loadtxt(DATA_SET, delimiter=",").T
    start = np.array([112.0, 30.0, 5.0])
    lower, upper = np.array([50.0, 1.0, -10.0]), np.array([200.0, 500.0, 20.0])
    print(f"\nBM3 fit of the {pressure.size} P-V points of quartz ({DATA_SET.name})")
    fits = []
    for label, volume_sigma in (("errors in P", None), ("errors in P and V", sigma_v)):
        # With errors in V the true volumes are fitted too, as latent coordinates.
        result = _vantor.fit_rt_eos_native(
            _vantor.RtEos.bm3(*start), ["V0", "K0", "K0_prime"], start, lower, upper, pressure,
            volume, sigma_p, volume_sigma=volume_sigma)
        fits.append((label, result, np.sqrt(np.diag(result.parameter_covariance))))
    print(f"{'':>10}" + "".join(f"{label:>24}" for label, _, _ in fits) + f"{'published':>22}")
    for i, (name, unit, value, esd) in enumerate(PUBLISHED):
        cells = [f"{result.x[i]:.5f} +/- {errors[i]:.2g}" for _, result, errors in fits]
        print(f"{name + (f' ({unit})' if unit else ''):>10}" + "".join(f"{c:>24}" for c in cells)
              + f"{f'{value} +/- {esd}':>22}")
    # The fits need positive sigmas, so the data set writes "no uncertainty"
    # as a tiny one; only the volume sigmas let that point move.
    ambient = np.argmin(sigma_p)
    print(f"  errors in P: the ambient point's sigma_P of {sigma_p[ambient]:.0e} GPa stands for no"
          f" uncertainty,\n  so that fit pins V0 to the measured ambient volume, {volume[ambient]} A^3")
    for label, result, _ in fits:
        print(f"  {label}: chi^2 = {2 * result.cost:.2f}, {result.nfev} evaluations")


if __name__ == "__main__":
    main()
