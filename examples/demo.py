"""A short tour of quandorix: build isothermal equations of state from
keywords, evaluate them on grids (NumPy broadcasting, volumes in cm^3/mol),
invert pressures back to volumes, follow a shock Hugoniot, add temperature
with a Mie-Gruneisen-Debye thermal model (isotherms, and volumes from
(P, T)), and fit the published P-V table of quartz with its errors, its
summary table and its figure."""

import pathlib

import numpy as np

import quandorix
from quandorix import (BM3, Holzapfel, LinearUsUpHugoniot, MieGruneisenDebye, NaturalStrain3,
                       Vinet)
from quandorix.errors import EosValidationError

ROOT = pathlib.Path(__file__).resolve().parent.parent

# MgO periclase (V0 in cm^3/mol, K0 in GPa), and gold for the Holzapfel form
# (n atoms of Z electrons each).
MGO = dict(V0=11.248, K0=160.2, K0_prime=3.99, volume_unit="cm3/mol")
MODELS = {
    "BM3": BM3(**MGO),
    "Vinet": Vinet(**MGO),
    "NaturalStrain3": NaturalStrain3(**MGO),
    "Holzapfel": Holzapfel(V0=10.215, K0=167.0, K0_prime=5.9, n=1.0, Z=79.0,
                           volume_unit="cm3/mol"),
}


def main():
    print("Pressure and bulk modulus (GPa) along a compression grid (V in cm^3/mol)")
    print(f"{'model':>16} {'V/V0':>6} {'V':>8} {'P':>9} {'K':>9} {'V(P)/V0':>12}")
    ratios = np.array([1.0, 0.95, 0.9, 0.8, 0.7])
    for name, model in MODELS.items():
        volume = ratios * model.V0                     # one array call per quantity
        pressure, modulus = model.pressure(volume), model.bulk_modulus(volume)
        back = model.volume(pressure) / model.V0
        for row in zip(ratios, volume, pressure, modulus, back):
            print(f"{name:>16} {row[0]:6.2f} {row[1]:8.4f} {row[2]:9.3f} {row[3]:9.3f}"
                  f" {row[4]:12.9f}")

    bm3 = MODELS["BM3"]
    print(f"\n{bm3!r}\n  volumes at 0, 25, 50 and 100 GPa:",
          np.array2string(bm3.volume([0.0, 25.0, 50.0, 100.0]), precision=6))
    pressures = np.linspace(0.0, 150.0, 1_000_000)
    worst = np.max(np.abs(bm3.pressure(bm3.volume(pressures)) - pressures))
    print(f"  a million pressures inverted at once; worst pressure residual {worst:.2e} GPa")

    hugoniot_demo()
    thermal_demo()
    fit_demo()

    try:
        BM3(V0=11.248, K0=-160.2, K0_prime=3.99)
    except EosValidationError as error:
        print(f"\nA negative bulk modulus is refused: {error} (code {error.code}, field {error.field})")
    print(f"\nquandorix from {pathlib.Path(quandorix.__file__).parent}; numpy {np.__version__}")


def hugoniot_demo():
    # Aluminium: Us = 5.35 km/s + 1.34 up, rho0 = 2.7 g/cm^3.
    aluminium = LinearUsUpHugoniot(v0=1 / 2.7, rho0=2.7, c0=5.35, s=1.34, p0=0.0)
    up = np.array([0.5, 1.0, 2.0, 3.0])
    volume = aluminium.volume_from_particle_velocity(up)
    print(f"\n{aluminium!r}")
    print(f"{'up (km/s)':>10} {'Us (km/s)':>10} {'P (GPa)':>9} {'V (cm^3/g)':>11} {'dE (kJ/g)':>10}")
    for row in zip(up, aluminium.shock_velocity(volume), aluminium.pressure(volume), volume,
                   aluminium.specific_internal_energy_change(volume)):
        print(f"{row[0]:10.2f} {row[1]:10.4f} {row[2]:9.3f} {row[3]:11.6f} {row[4]:10.4f}")


def thermal_demo():
    # MgO with the thermal model of its pressure scale: Debye temperature
    # 773 K, gamma0 = 1.524, q = 1.65, two atoms per formula unit.
    mgo = MieGruneisenDebye(MODELS["BM3"], Tr=300.0, theta0=773.0, gamma0=1.524, q=1.65, n=2.0)
    temperatures = np.array([300.0, 1000.0, 2000.0, 3000.0])
    ratios = np.array([1.0, 0.95, 0.9, 0.85, 0.8])
    print(f"\n{mgo!r}\n  total pressure (GPa) along isotherms")
    print(f"{'V/V0':>6} " + " ".join(f"{f'{t:.0f} K':>9}" for t in temperatures))
    # A column of volumes against a row of temperatures: a (5, 4) table.
    table = mgo.pressure(ratios[:, None] * mgo.isotherm.V0, temperatures)
    for ratio, row in zip(ratios, table):
        print(f"{ratio:6.2f} " + " ".join(f"{p:9.3f}" for p in row))

    pressures = np.array([0.0, 25.0, 50.0, 100.0])
    print(f"\n{'P (GPa)':>8} " + " ".join(f"{f'V {t:.0f} K':>10}" for t in temperatures))
    for p, row in zip(pressures, mgo.volume(pressures[:, None], temperatures)):
        print(f"{p:8.1f} " + " ".join(f"{v:10.5f}" for v in row))
    many_p = np.linspace(0.0, 100.0, 20_000)
    back = mgo.pressure(mgo.volume(many_p, 2000.0), 2000.0)
    print(f"  20000 volumes from (P, 2000 K) on the worker pool; worst residual "
          f"{np.max(np.abs(back - many_p)):.2e} GPa")
    v0 = mgo.isotherm.V0
    print(f"  at V0 and 300 K: alpha = {mgo.thermal_expansivity(v0, 300.0):.3e} /K,"
          f" Cp = {mgo.heat_capacity_p(v0, 300.0):.2f} J/(mol K)")


# Alpha-quartz unit-cell volumes at 22 pressures with sigmas in P and V, the
# published table of Angel et al. (1997), J. Appl. Cryst. 30, 461-466, and
# their published BM3 fit (value, esd).
DATA_SET = ROOT / "extension/tests/data/quartz_angel1997.csv"
PUBLISHED = {"V0": (112.981, 0.002), "K0": (37.12, 0.09), "K0_prime": (5.99, 0.04)}
LABELS = {"V0": "V0 (A^3)", "K0": "K0 (GPa)", "K0_prime": "K0'"}
FIGURE = ROOT / "build/demo/quartz_fit.png"


def fit_demo():
    pressure, volume, sigma_p, sigma_v = np.loadtxt(DATA_SET, delimiter=",").T
    start = BM3(V0=112.0, K0=30.0, K0_prime=5.0, volume_unit="A3")
    print(f"\nBM3 fit of the {pressure.size} P-V points of quartz ({DATA_SET.name})")
    fits = {
        "errors in P": quandorix.fit(start, pressure=pressure, volume=volume,
                                     pressure_sigma=sigma_p),
        # With errors in V the true volumes are fitted too, as latent coordinates.
        "errors in P and V": quandorix.fit(start, pressure=pressure, volume=volume,
                                           pressure_sigma=sigma_p, volume_sigma=sigma_v),
    }
    print(f"{'':>9}" + "".join(f"{label:>24}" for label in fits) + f"{'published':>20}")
    for name, (value, esd) in PUBLISHED.items():
        cells = [f"{fit.parameters[name]:.5f} +/- {fit.errors[name]:.2g}" for fit in fits.values()]
        print(f"{LABELS[name]:>9}" + "".join(f"{cell:>24}" for cell in cells)
              + f"{f'{value} +/- {esd}':>20}")
    # The fits need positive sigmas, so the data set writes "no uncertainty"
    # as a tiny one; only the volume sigmas let that point move.
    ambient = np.argmin(sigma_p)
    print(f"  errors in P: the ambient point's sigma_P of {sigma_p[ambient]:.0e} GPa stands for no"
          f" uncertainty,\n  so that fit pins V0 to the measured ambient volume, {volume[ambient]} A^3")

    result = fits["errors in P and V"]
    print("\n" + result.summary())
    FIGURE.parent.mkdir(parents=True, exist_ok=True)
    result.plot().savefig(FIGURE, dpi=150)
    print(f"\nthe fit's figure: {FIGURE}")


if __name__ == "__main__":
    main()
