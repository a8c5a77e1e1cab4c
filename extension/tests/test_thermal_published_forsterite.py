"""Published check of the Holland-Powell thermal pressure over a modified Tait
isotherm: forsterite (Mg2SiO4) with the parameters of the Holland & Powell
(2011, J. Metamorphic Geol. 29, 333) internally consistent data set, against
the data set's own reference volume and the measured 1-bar volumes of two
high-temperature X-ray studies.

Parameters (data set units converted: 1 J/bar = 10 cm3/mol, 1 kbar = 0.1 GPa):
V0 = 4.366 J/bar, K0 = 1285 kbar = 128.5 GPa, K0' = 3.84, K0'' = -K0'/K0,
alpha0 = 2.85e-5 /K, S = 95.1 J/K/mol, n = 7 atoms, and the data set's Einstein
temperature theta = 10636/(S/n + 6.44) = 531.117 K; Tr = 298.15 K.
"""

import pytest

from quandorix._vantor import RtEos, ThermalEos

V0, K0, K0_PRIME = 4.366, 128.5, 3.84
THETA = 10636.0 / (95.1 / 7.0 + 6.44)
ONE_BAR = 1e-4  # GPa
AVOGADRO_PER_CELL = 0.602214076 / 4.0 / 10.0  # A^3 per cell (Z = 4) to J/bar per mole


@pytest.fixture(scope="module")
def forsterite():
    tait = RtEos.modified_tait(V0, K0, K0_PRIME, -K0_PRIME / K0)
    return ThermalEos.thermal_modified_tait(tait, 298.15, THETA, 2.85e-5, 7.0)


# The data set's formulas worked with mpmath at 40 digits, outside the
# project: P_th = alpha0 K0 (theta/xi0)(1/(e^(theta/T) - 1) - 1/(e^(theta/Tr) - 1)),
# xi0 = u0^2 e^u0/(e^u0 - 1)^2, u0 = theta/Tr, and
# V = V0 (1 - a (1 - (1 + b (P - P_th))^-c)) with a = (1 + K0')/(1 + K0' + K0 K0''),
# b = K0'/K0 - K0''/(1 + K0'), c = (1 + K0' + K0 K0'')/(K0'^2 + K0' - K0 K0'').
WORKED = {
    (ONE_BAR, 298.15): 4.3659966023410290506,
    (ONE_BAR, 583.15): 4.4071429274739390755,
    (ONE_BAR, 873.15): 4.4550716216674568288,
    (ONE_BAR, 1223.15): 4.5180518331328065413,
    (ONE_BAR, 1873.15): 4.6496657086639370855,
    (5.0, 298.15): 4.2103835216956504321,
    (5.0, 1000.0): 4.3030745424886375305,
    (10.0, 1300.0): 4.1955934404838457184,
}


@pytest.mark.parametrize(("state", "volume"), WORKED.items())
def test_volumes_are_the_data_sets_closed_form(forsterite, state, volume):
    assert forsterite.evaluate_scalar("volume", *state) == pytest.approx(volume, rel=1e-12)


def test_the_reference_volume_of_the_data_set(forsterite):
    # Tabulated to three decimals in J/bar; 1 bar above zero pressure moves it
    # by under 1e-5.
    assert round(forsterite.evaluate_scalar("volume", ONE_BAR, 298.15), 3) == V0


# Measured 1-bar cell volumes (A^3, Z = 4) of synthetic forsterite: Smyth &
# Hazen (1973, Am. Mineral. 58, 588), cell edges to 0.001 A, so volumes to about
# 0.05%; Takeuchi et al. (1984, Materials Science of the Earth's Interior, 191),
# given relative to their own 25 C volume, since the two studies' room-
# temperature volumes differ by 0.36% (290.296 and 289.240 A^3). Between the
# studies the 600 C volumes differ by about 0.5% (295.830 against an
# interpolated 294.3 A^3), more than either study's own precision; a data set
# fitted to many such studies can meet them only to that spread. The data set
# reproduces them within 0.5%: Smyth & Hazen -0.10%, +0.01%, +0.03%;
# Takeuchi et al. +0.25%, +0.32%, +0.36%, +0.18%, -0.32%.
SMYTH_HAZEN = {25.0: 290.296, 300.0: 292.590, 600.0: 295.830}
TAKEUCHI = {25.0: 289.240, 310.0: 291.241, 530.0: 293.402, 700.0: 295.233, 950.0: 298.788,
            1600.0: 309.034}
SPREAD_BETWEEN_STUDIES = 5e-3


@pytest.mark.parametrize(("celsius", "cell"), SMYTH_HAZEN.items())
def test_one_bar_volumes_of_smyth_and_hazen(forsterite, celsius, cell):
    volume = forsterite.evaluate_scalar("volume", ONE_BAR, celsius + 273.15)
    assert volume == pytest.approx(cell * AVOGADRO_PER_CELL, rel=SPREAD_BETWEEN_STUDIES)


@pytest.mark.parametrize(("celsius", "cell"), list(TAKEUCHI.items())[1:])
def test_one_bar_expansion_of_takeuchi_and_others(forsterite, celsius, cell):
    expansion = forsterite.evaluate_scalar("volume", ONE_BAR, celsius + 273.15) / (
        forsterite.evaluate_scalar("volume", ONE_BAR, 298.15))
    assert expansion == pytest.approx(cell / TAKEUCHI[25.0], rel=SPREAD_BETWEEN_STUDIES)


def test_the_expansivity_at_the_reference_state_is_alpha0(forsterite):
    # dP_th/dT at Tr is alpha0 K0 exactly in this model, so at zero pressure
    # alpha(Tr) = alpha0 K0/K_T(V0) = alpha0.
    v0 = forsterite.evaluate_scalar("volume", 0.0, 298.15)
    assert v0 == V0
    assert forsterite.evaluate_scalar("thermal_expansivity", v0, 298.15) == pytest.approx(2.85e-5, rel=1e-7)
