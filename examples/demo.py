"""A short tour of the native core: build a few isothermal equations of state,
evaluate them on a compression grid, invert pressures back to volumes (one by
one and as whole arrays), and follow a shock Hugoniot."""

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

    try:
        _vantor.RtEos.bm3(11.248, -160.2, 3.99)
    except EosValidationError as error:
        print(f"\nA negative bulk modulus is refused: {error} (code {error.code}, field {error.field})")

    print(f"\nnumpy {np.__version__}; module exports: {', '.join(_vantor.__all__)}")


if __name__ == "__main__":
    main()
