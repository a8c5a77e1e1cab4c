"""A short tour of the native core: build a few isothermal equations of state,
evaluate them on a compression grid, and invert pressures back to volumes."""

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

    try:
        _vantor.RtEos.bm3(11.248, -160.2, 3.99)
    except EosValidationError as error:
        print(f"\nA negative bulk modulus is refused: {error} (code {error.code}, field {error.field})")

    print(f"\nnumpy {np.__version__}; module exports: {', '.join(_vantor.__all__)}")


if __name__ == "__main__":
    main()
