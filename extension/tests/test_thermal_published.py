"""Published Mie-Gruneisen-Debye parameter sets of two pressure standards
against the published ambient-pressure thermophysical data they were built
to reproduce.

MgO: the thermal equation of state of Speziale et al. (2001), J. Geophys.
Res. 106, 515: V0 = 74.698 A^3 per cell of four formula units, K0T = 160.2
GPa, K' = 3.99 (third-order Birch-Murnaghan), theta0 = 773 K, gamma0 = 1.524,
q = 1.65 (their q at low pressure; they let q fall with compression, which
matters only far above the pressures used here).
Pt: the Vinet-MGD scale of Fei et al. (2007), PNAS 104, 9182: V0 = 60.38 A^3
per cell of four atoms, K0T = 277 GPa, K' = 5.08, theta0 = 230 K, gamma0 =
2.72, q = 0.5.

Volumes are per mole in J/bar (a cm^3/mol is 0.1 J/bar), so energies over
volumes over 10^4 are GPa.
"""

import pytest

from quandorix._vantor import RtEos, ThermalEos

AVOGADRO = 6.02214076e23


def molar_volume(cell_a3, per_cell):
    return cell_a3 * 1e-24 * AVOGADRO / per_cell / 10.0


@pytest.fixture(scope="module")
def mgo():
    rt = RtEos.bm3(molar_volume(74.698, 4), 160.2, 3.99)
    return ThermalEos.mie_gruneisen_debye(rt, 300.0, 773.0, 1.524, 1.65, 2.0)


@pytest.fixture(scope="module")
def platinum():
    rt = RtEos.vinet(molar_volume(60.38, 4), 277.0, 5.08)
    return ThermalEos.mie_gruneisen_debye(rt, 300.0, 230.0, 2.72, 0.5, 1.0)


def at_one_bar(model, temperature, quantity):
    volume = model.evaluate_scalar("volume", 1e-4, temperature)
    return model.evaluate_scalar(quantity, volume, temperature)


def test_mgo_reproduces_its_ambient_expansivity_adiabatic_modulus_and_heat_capacity(mgo):
    # Volumetric expansivity at 300 K, 3.12e-5 /K (Isaak, Anderson and Goto
    # 1989, within the few-percent spread of dilatometric values).
    assert at_one_bar(mgo, 300.0, "thermal_expansivity") == pytest.approx(3.12e-5, rel=0.03)
    # Adiabatic bulk modulus at 300 K from ultrasonic and Brillouin
    # measurements, 162.5 to 163.2 GPa; K_T is the fixed 160.2 GPa.
    assert at_one_bar(mgo, 300.0, "bulk_modulus") == pytest.approx(160.2, rel=1e-4)
    assert 161.5 < at_one_bar(mgo, 300.0, "adiabatic_bulk_modulus") < 164.0
    # Cp at 298.15 K, 37.2 J/(mol K) (JANAF).
    assert at_one_bar(mgo, 298.15, "heat_capacity_p") == pytest.approx(37.2, rel=0.01)


def test_platinum_reproduces_its_expansivity_and_misses_the_electronic_heat_capacity(platinum):
    # Volumetric expansivity at 300 K, 3 x 8.8e-6 /K.
    assert at_one_bar(platinum, 300.0, "thermal_expansivity") == pytest.approx(2.64e-5, rel=0.03)
    # Cp at 298.15 K is 25.86 J/(mol K). A quasi-harmonic Debye solid lacks
    # the conduction electrons' share, gamma_e*T = 6.8 mJ/(mol K^2) * 298 K
    # = 2.0 J/(mol K), which this scale leaves out: the model falls short by
    # about that much, less what its Debye temperature overestimates.
    shortfall = 25.86 - at_one_bar(platinum, 298.15, "heat_capacity_p")
    assert 0.5 < shortfall < 2.1
