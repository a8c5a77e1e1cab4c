"""Volume units of the public models: V0 and every volume taken or returned
is in the model's unit, converted at the boundary as x / 10 ("cm3/mol") or
x * 0.0602214076 ("A3") into J/bar and back as x * 10 or x / 0.0602214076;
the results are the native model's bits at the converted values."""

from fractions import Fraction

import numpy as np
import pytest

import quandorix
from quandorix import _vantor, errors, units
from quandorix._docs import EXAMPLES

from float_bits import assert_same_bits, bits

RtEos, NativeThermal = _vantor.RtEos, _vantor.ThermalEos

TO_JBAR = {"J/bar": lambda x: x, "cm3/mol": lambda x: x / 10.0,
           "A3": lambda x: x * 0.0602214076}
FROM_JBAR = {"J/bar": lambda x: x, "cm3/mol": lambda x: x * 10.0,
             "A3": lambda x: x / 0.0602214076}
# V0 of MgO in each unit (not exactly the same volume: each is a round number)
MGO_V0 = {"J/bar": 1.1248, "cm3/mol": 11.248, "A3": 18.68}
# Volumes, per V0, where x / 10 and x * 0.1, or x / a and x * (1 / a), differ
# for some elements: the checks below tell the operations apart.
RATIOS = np.linspace(0.85, 1.1, 26)


def test_the_grid_tells_the_conversions_apart():
    for v0 in MGO_V0.values():
        volumes = v0 * RATIOS
        assert bits(volumes / 10.0) != bits(volumes * 0.1)
        assert bits(volumes / 0.0602214076) != bits(volumes * (1 / 0.0602214076))


def test_the_units_module():
    assert units.VOLUME_UNITS == ("J/bar", "cm3/mol", "A3")
    # N_A * 1e-24 / 10 with the SI's exact Avogadro constant, correctly rounded
    assert units.A3_IN_JBAR == float(Fraction(602214076 * 10**15) * Fraction(1, 10**25))
    volumes = 11.248 * RATIOS
    for unit in units.VOLUME_UNITS:
        assert_same_bits(units.to_jbar(volumes, unit), TO_JBAR[unit](volumes))
        assert_same_bits(units.from_jbar(volumes, unit), FROM_JBAR[unit](volumes))
        assert_same_bits(units.to_jbar(3.0, unit), TO_JBAR[unit](3.0))
        assert_same_bits(units.from_jbar(0.3, unit), FROM_JBAR[unit](0.3))
    assert units.to_jbar(3.0, "cm3/mol") == 0.3


ISOTHERMS = {
    "BM3": (lambda v0: RtEos.bm3(v0, 160.2, 3.99), dict(K0=160.2, K0_prime=3.99)),
    "Vinet": (lambda v0: RtEos.vinet(v0, 160.2, 3.99), dict(K0=160.2, K0_prime=3.99)),
    "ModifiedTait": (lambda v0: RtEos.modified_tait(v0, 160.2, 3.99, -0.025),
                     dict(K0=160.2, K0_prime=3.99, K0_double_prime=-0.025)),
    # its Fermi-gas term reads V0 in J/bar
    "Holzapfel": (lambda v0: RtEos.holzapfel(v0, 160.2, 3.99, 2.0, 10.0),
                  dict(K0=160.2, K0_prime=3.99, n=2.0, Z=10.0)),
}


def _scalar_and_array(method, native_scalar, native_array, values, into, out):
    """method(values) against out(native(into(values))), each value alone and
    all as one array."""
    for value in values[::5]:
        assert_same_bits(method(float(value)), out(native_scalar(into(float(value)))))
    assert_same_bits(method(values), out(native_array(into(values))))


@pytest.mark.parametrize("unit", ["J/bar", "cm3/mol", "A3"])
@pytest.mark.parametrize("name", ISOTHERMS)
def test_isothermal_volumes_in_the_unit(name, unit):
    build_native, others = ISOTHERMS[name]
    v0 = MGO_V0[unit]
    model = getattr(quandorix, name)(V0=v0, **others, volume_unit=unit)
    native = build_native(TO_JBAR[unit](v0))
    assert model.volume_unit == unit
    assert model.V0 == model.parameters["V0"] == model.reference_volume == v0
    assert_same_bits(model.native.reference_volume, TO_JBAR[unit](v0))
    to, back, same = TO_JBAR[unit], FROM_JBAR[unit], FROM_JBAR["J/bar"]
    volumes = v0 * RATIOS
    pressures = np.linspace(-5.0, 200.0, 26)
    _scalar_and_array(model.pressure, native.pressure_scalar, native.pressure_array, volumes,
                      to, same)
    _scalar_and_array(model.bulk_modulus, native.bulk_modulus_scalar,
                      native.bulk_modulus_array, volumes, to, same)
    _scalar_and_array(model.volume, native.volume_scalar, native.volume_array, pressures, same,
                      back)
    if name == "Holzapfel":
        _scalar_and_array(lambda v: model.bulk_modulus_derivative(v, 1e-4),
                          lambda v: native.bulk_modulus_derivative_scalar(v, 1e-4),
                          lambda v: native.bulk_modulus_derivative_array(v, 1e-4), volumes, to,
                          same)
    # masked: the unmasked volumes converted both ways
    mask = np.arange(26) % 3 == 0
    masked = model.volume(np.ma.array(pressures, mask=mask))
    assert np.array_equal(np.ma.getmaskarray(masked), mask)
    assert bits(masked.data[~mask]) == bits(back(native.volume_array(pressures[~mask])))
    masked = model.pressure(np.ma.array(volumes, mask=mask))
    assert bits(masked.data[~mask]) == bits(native.pressure_array(to(volumes[~mask])))


THERMAL = {
    "MieGruneisenDebye": lambda rt: NativeThermal.mie_gruneisen_debye(rt, 300.0, 773.0, 1.524,
                                                                      1.65, 2.0),
    "Dewaele2006": lambda rt: NativeThermal.dewaele_2006(rt, 300.0, 800.0, 1.5, 0.8, 2.0, 2e-05,
                                                         3.0, 3e-05, 1.5, 2.0),
    "LogVolumeThermalPressure": lambda rt: NativeThermal.log_volume_thermal_pressure(
        rt, 300.0, 0.006, -0.002),
}


@pytest.mark.parametrize("unit", ["J/bar", "cm3/mol", "A3"])
@pytest.mark.parametrize("name", THERMAL)
def test_thermal_models_take_the_unit_of_their_isotherm(name, unit):
    v0 = MGO_V0[unit]
    isotherm = quandorix.BM3(V0=v0, K0=160.2, K0_prime=3.99, volume_unit=unit)
    model = getattr(quandorix, name)(isotherm, **EXAMPLES[name])
    native = THERMAL[name](RtEos.bm3(TO_JBAR[unit](v0), 160.2, 3.99))
    assert model.volume_unit == unit
    to, back = TO_JBAR[unit], FROM_JBAR[unit]
    volumes = v0 * np.array([0.9, 0.95, 1.0, 1.03])
    temperatures = np.array([300.0, 800.0, 1500.0, 2500.0])
    pressures = np.array([1.0, 10.0, 30.0, 80.0])
    jbar = to(volumes)
    # (V, T) with P at which the temperature is found: that of (V, T) itself
    states_pv = (native.evaluate_array("pressure", jbar, temperatures), volumes)
    for quantity in model.quantities:
        if quantity == "volume":
            first, second, native_first, native_second, out = (
                pressures, temperatures, pressures, temperatures, back)
        elif quantity == "temperature":
            first, second = states_pv
            native_first, native_second, out = states_pv[0], jbar, FROM_JBAR["J/bar"]
        else:
            first, second, native_first, native_second, out = (
                volumes, temperatures, jbar, temperatures, FROM_JBAR["J/bar"])
        method = getattr(model, quantity)
        assert_same_bits(method(first, second),
                         out(native.evaluate_array(quantity, native_first, native_second)))
        assert_same_bits(method(float(first[1]), float(second[1])),
                         out(native.evaluate_scalar(quantity, float(native_first[1]),
                                                    float(native_second[1]))))
    assert_same_bits(model.volume_with_dac_confinement(pressures, temperatures, 0.3),
                     back(native.volume_with_dac_confinement_array(pressures, temperatures, 0.3)))
    assert_same_bits(model.volume_with_dac_confinement(10.0, 1500.0, 0.3),
                     back(native.volume_with_dac_confinement_scalar(10.0, 1500.0, 0.3)))


def test_the_same_volume_in_three_units():
    # 1 J/bar = 10 cm^3/mol = 1/0.0602214076 A^3: each model is MgO at the
    # same state, so the pressures agree to rounding
    pressures = []
    for unit, scale in (("J/bar", 1.0), ("cm3/mol", 10.0), ("A3", 1 / 0.0602214076)):
        model = quandorix.MieGruneisenDebye(
            quandorix.Vinet(V0=1.1248 * scale, K0=160.2, K0_prime=3.99, volume_unit=unit),
            **EXAMPLES["MieGruneisenDebye"])
        pressures.append(model.pressure(1.05 * scale, 1200.0))
        assert model.volume(pressures[-1], 1200.0) == pytest.approx(1.05 * scale, rel=1e-12)
    assert pressures == pytest.approx([pressures[0]] * 3, rel=1e-13)


@pytest.mark.parametrize("unit", ["cm^3/mol", "cm3", "j/bar", "", None, 10.0, b"A3"])
def test_an_unknown_unit_is_refused(unit):
    with pytest.raises(errors.ValidationError) as raised:
        quandorix.BM3(V0=1.1248, K0=160.2, K0_prime=3.99, volume_unit=unit)
    assert raised.value.field == "volume_unit"
    assert all(name in str(raised.value) for name in ("'J/bar'", "'cm3/mol'", "'A3'"))
