"""The public models are values: immutable, with their parameters in the
order of the native fits, changed only into new models, equal and hashed by
class, parameters, options and unit, pickled, and shown by a repr that
rebuilds them after ``from quandorix import *``."""

import copy
import dataclasses
import pathlib
import pickle
import re

import numpy as np
import pytest

import quandorix
from quandorix._model import EosModel
from quandorix import _vantor, errors
from quandorix._docs import EXAMPLES, ISOTHERM_OF

from float_bits import assert_same_bits

REFERENCE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "reference.md"
NAMESPACE = {}
exec("from quandorix import *", NAMESPACE)


def example(name):
    """The typical model of a class, over the typical isotherm for a thermal one."""
    cls = getattr(quandorix, name)
    if issubclass(cls, quandorix.ThermalEos):
        isotherm = ISOTHERM_OF.get(name, "BM3")
        return cls(getattr(quandorix, isotherm)(**EXAMPLES[isotherm]), **EXAMPLES[name])
    return cls(**EXAMPLES[name])


MODEL_NAMES = [name for name in quandorix.__all__
               if isinstance(getattr(quandorix, name), type)
               and issubclass(getattr(quandorix, name), EosModel)
               and name not in ("IsothermalEos", "ThermalEos")]
assert len(MODEL_NAMES) == 29
_MGD = EXAMPLES["MieGruneisenDebye"]
# models whose options, units and defaults differ from the typical ones
VARIANTS = {
    "BM3 in cm3/mol": lambda: quandorix.BM3(V0=11.248, K0=160.2, K0_prime=3.99,
                                            volume_unit="cm3/mol"),
    "MieGruneisenDebye with options": lambda: quandorix.MieGruneisenDebye(
        quandorix.Vinet(V0=18.68, K0=160.2, K0_prime=3.99, volume_unit="A3"), **_MGD,
        Cvmax=45.0, debye_temperature_law="variable_exponent",
        thermal_pressure_reference="absolute_zero"),
    "multi-oscillator with n None": lambda: quandorix.MultiOscillatorGruneisenThermalEOS(
        quandorix.Holzapfel(**EXAMPLES["Holzapfel"]),
        **dict(EXAMPLES["MultiOscillatorGruneisenThermalEOS"], n=None, mb=1.0, QBo=500.0)),
    "reference state with options": lambda: quandorix.ThermalReferenceStateEOS(
        quandorix.BM3(**EXAMPLES["BM3"]), Tr=300.0, alpha0=3e-05, dK_dT=0.0, alpha1=1e-08,
        thermal_expansion_law="linear_temperature", reference_volume_law="berman",
        bulk_modulus_law="reciprocal_cubic", beta1=1e-06),
}
ALL = {**{name: (lambda name=name: example(name)) for name in MODEL_NAMES}, **VARIANTS}


def evaluated(model):
    """One result of the model, to compare models by what they give."""
    if isinstance(model, quandorix.LinearUsUpHugoniot):
        return model.pressure([model.v0 * 0.8, model.v0 * 0.9])
    if isinstance(model, quandorix.ThermalEos):
        v0 = model.isotherm.V0
        return model.pressure([v0 * 0.95, v0], [300.0, 1500.0])
    return model.pressure([model.V0 * 0.95, model.V0])


@pytest.mark.parametrize("build", ALL.values(), ids=ALL.keys())
def test_models_are_immutable(build):
    model = build()
    for field in dataclasses.fields(model):
        with pytest.raises(dataclasses.FrozenInstanceError):
            setattr(model, field.name, getattr(model, field.name))
        with pytest.raises(dataclasses.FrozenInstanceError):
            delattr(model, field.name)
    for name in ("_native", "native", "new_attribute", "parameters", "model_name"):
        with pytest.raises(dataclasses.FrozenInstanceError):
            setattr(model, name, None)
        with pytest.raises(dataclasses.FrozenInstanceError):
            delattr(model, name)
    parameters = model.parameters
    parameters[next(iter(parameters))] = -1.0
    assert model.parameters != parameters
    assert model == build()


def reference_names():
    """model name -> its native fit names, from the reference's tables."""
    names = {}
    for line in REFERENCE.read_text().splitlines():
        match = re.match(r"\| `(\w+)` \| (`\w+`(?:, `\w+`)*)", line)
        if match and match.group(1) in MODEL_NAMES:
            names[match.group(1)] = re.findall(r"`(\w+)`", match.group(2))
    return names


NATIVE_FIT_NAMES = reference_names()


def _fit_refusal(model, names):
    """The message of the native fit's refusal of `names`, if any: the fit
    reads every name at its first evaluation."""
    native = model.native
    values = {**{f"rt_eos.{key}": value for key, value in
                 getattr(model, "isotherm", model).parameters.items()}, **model.parameters}
    x = np.array([values[name] if name in values else values[f"rt_eos.{name}"]
                  for name in names])
    bounds = np.abs(x) * 0.01 + 0.01
    try:
        if isinstance(model, quandorix.ThermalEos):
            v0 = model.isotherm.native.reference_volume
            volume, temperature = np.array([v0, v0 * 0.95]), np.array([300.0, 1200.0])
            pressure = native.evaluate_array("pressure", volume, temperature)
            _vantor.fit_thermal_eos_native(native, names, x, x - bounds, x + bounds, pressure,
                                           volume, temperature, np.ones(2), max_nfev=1)
        else:
            volume = np.array([model.native.reference_volume * 0.95])
            _vantor.fit_rt_eos_native(native, names, x, x - bounds, x + bounds,
                                      native.pressure_array(volume), volume, np.ones(1),
                                      max_nfev=1)
    except errors.FitValidationError as error:
        if "unavailable" in error.message:
            return error.message
    return None


@pytest.mark.parametrize("name", [name for name in MODEL_NAMES if name != "LinearUsUpHugoniot"])
def test_parameters_are_the_native_fit_names_in_their_order(name):
    model = example(name)
    assert list(model.parameters) == NATIVE_FIT_NAMES[name]
    assert all(type(value) is float or value is None for value in model.parameters.values())
    names = [key for key, value in model.parameters.items() if value is not None]
    if isinstance(model, quandorix.ThermalEos):
        names += [f"rt_eos.{key}" for key in model.isotherm.parameters]
        # the check can fail: a name of the isotherm without its prefix
        assert _fit_refusal(model, ["rt_eos.K0", "K0"]) is not None
    assert _fit_refusal(model, names) is None


def test_parameters_and_options():
    model = VARIANTS["reference state with options"]()
    assert model.parameters == dict(Tr=300.0, alpha0=3e-05, dK_dT=0.0, alpha1=1e-08, beta1=1e-06,
                                    beta2=0.0, beta3=0.0, kprime_log_coefficient=0.0)
    assert model.options == dict(thermal_expansion_law="linear_temperature",
                                 reference_volume_law="berman",
                                 bulk_modulus_law="reciprocal_cubic")
    assert example("MieGruneisenDebye").parameters["Cvmax"] is None
    hugoniot = example("LinearUsUpHugoniot")
    assert list(hugoniot.parameters) == ["v0", "rho0", "c0", "s", "p0"]
    assert example("BM3").options == {} == hugoniot.options


def test_with_parameters_gives_a_new_model():
    bm3 = VARIANTS["BM3 in cm3/mol"]()
    stiffer = bm3.with_parameters(K0=170.0)
    assert type(stiffer) is quandorix.BM3 and stiffer.volume_unit == "cm3/mol"
    assert stiffer == quandorix.BM3(V0=11.248, K0=170.0, K0_prime=3.99, volume_unit="cm3/mol")
    assert_same_bits(evaluated(stiffer), evaluated(quandorix.BM3(
        V0=11.248, K0=170.0, K0_prime=3.99, volume_unit="cm3/mol")))
    assert bm3.K0 == 160.2 and bm3.with_parameters() == bm3

    mgd = VARIANTS["MieGruneisenDebye with options"]()
    changed = mgd.with_parameters(theta0=800.0, Cvmax=None, **{"rt_eos.K0": 170.0})
    vinet = quandorix.Vinet(V0=18.68, K0=170.0, K0_prime=3.99, volume_unit="A3")
    expected = quandorix.MieGruneisenDebye(vinet, **dict(_MGD, theta0=800.0),
                                           debye_temperature_law="variable_exponent",
                                           thermal_pressure_reference="absolute_zero")
    assert changed == expected
    assert_same_bits(evaluated(changed), evaluated(expected))
    bm3_isotherm = quandorix.BM3(**EXAMPLES["BM3"])
    assert mgd.with_parameters(isotherm=bm3_isotherm) == quandorix.MieGruneisenDebye(
        bm3_isotherm, **_MGD, Cvmax=45.0, debye_temperature_law="variable_exponent",
        thermal_pressure_reference="absolute_zero")
    assert mgd.Cvmax == 45.0 and mgd.isotherm.K0 == 160.2

    hugoniot = example("LinearUsUpHugoniot")
    assert hugoniot.with_parameters(c0=6.0) == quandorix.LinearUsUpHugoniot(
        **dict(EXAMPLES["LinearUsUpHugoniot"], c0=6.0))


@pytest.mark.parametrize("model, changes", [
    ("BM3", {"K0_double_prime": 1.0}),
    ("BM3", {"volume_unit": "A3"}),
    ("BM3", {"k0": 1.0}),
    ("MieGruneisenDebye", {"K0": 170.0}),
    ("MieGruneisenDebye", {"rt_eos.K0_double_prime": 0.1}),
    ("MieGruneisenDebye", {"debye_temperature_law": "variable_exponent"}),
    ("LinearUsUpHugoniot", {"V0": 1.0}),
])
def test_with_parameters_refuses_names_the_model_lacks(model, changes):
    with pytest.raises(TypeError):
        example(model).with_parameters(**changes)


def test_with_parameters_refuses_what_the_constructor_refuses():
    with pytest.raises(errors.EosValidationError) as raised:
        example("MieGruneisenDebye").with_parameters(**{"rt_eos.K0": -1.0})
    assert raised.value.field == "K0"
    with pytest.raises(errors.EosValidationError) as raised:
        example("Dewaele2006").with_parameters(electronic_e=-1.0)
    assert raised.value.field == "electronic_e"


@pytest.mark.parametrize("build", ALL.values(), ids=ALL.keys())
def test_equal_and_hashed_as_values(build):
    model = build()
    again = build()
    assert model == again and hash(model) == hash(again) and len({model, again}) == 1
    assert model != model.native and model != model.parameters


# Pairs of models with the same numbers that differ in one respect.
_BM3 = EXAMPLES["BM3"]
UNEQUAL = {
    "class": (quandorix.BM3(**_BM3), quandorix.Vinet(**_BM3)),
    "unit": (quandorix.BM3(**_BM3), quandorix.BM3(**_BM3, volume_unit="cm3/mol")),
    "a parameter": (quandorix.BM3(**_BM3), quandorix.BM3(**dict(_BM3, K0_prime=4.0))),
    "thermal class": (quandorix.MieGruneisenDebye(quandorix.BM3(**_BM3), **_MGD),
                      quandorix.MieGruneisenEinstein(quandorix.BM3(**_BM3), **_MGD)),
    "an option": (quandorix.MieGruneisenDebye(quandorix.BM3(**_BM3), **_MGD),
                  quandorix.MieGruneisenDebye(quandorix.BM3(**_BM3), **_MGD,
                                              debye_temperature_law="variable_exponent")),
    "Cvmax given": (quandorix.MieGruneisenDebye(quandorix.BM3(**_BM3), **_MGD),
                    quandorix.MieGruneisenDebye(quandorix.BM3(**_BM3), **_MGD, Cvmax=45.0)),
    "the isotherm": (quandorix.LinearThermalPressure(quandorix.BM3(**_BM3), Tr=300.0,
                                                     alpha_KT=0.006),
                     quandorix.LinearThermalPressure(quandorix.Vinet(**_BM3), Tr=300.0,
                                                     alpha_KT=0.006)),
    "the isotherm's unit": (
        quandorix.LinearThermalPressure(quandorix.BM3(**_BM3), Tr=300.0, alpha_KT=0.006),
        quandorix.LinearThermalPressure(quandorix.BM3(**_BM3, volume_unit="A3"), Tr=300.0,
                                        alpha_KT=0.006)),
    "Hugoniot": (quandorix.LinearUsUpHugoniot(**EXAMPLES["LinearUsUpHugoniot"]),
                 quandorix.LinearUsUpHugoniot(**dict(EXAMPLES["LinearUsUpHugoniot"], p0=1.0))),
}


@pytest.mark.parametrize("first, second", UNEQUAL.values(), ids=UNEQUAL.keys())
def test_models_that_differ_are_unequal(first, second):
    assert first != second and second != first
    assert len({first, second}) == 2


def test_numbers_of_any_real_type_make_equal_models():
    first = quandorix.BM3(V0=1, K0=160, K0_prime=4)
    second = quandorix.BM3(V0=1.0, K0=np.float32(160.0), K0_prime=np.int64(4))
    assert first == second and hash(first) == hash(second)


@pytest.mark.parametrize("build", ALL.values(), ids=ALL.keys())
def test_pickled_and_copied(build):
    model = build()
    for twin in (pickle.loads(pickle.dumps(model)), copy.copy(model), copy.deepcopy(model)):
        assert type(twin) is type(model) and twin == model and hash(twin) == hash(model)
        assert_same_bits(evaluated(twin), evaluated(model))
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        assert pickle.loads(pickle.dumps(model, protocol)) == model


@pytest.mark.parametrize("build", ALL.values(), ids=ALL.keys())
def test_the_repr_rebuilds_the_model(build):
    model = build()
    text = repr(model)
    assert text.startswith(type(model).__name__ + "(")
    rebuilt = eval(text, dict(NAMESPACE))
    assert type(rebuilt) is type(model) and rebuilt == model
    assert_same_bits(evaluated(rebuilt), evaluated(model))
    assert repr(rebuilt) == text


def test_the_repr_leaves_out_defaults():
    assert repr(quandorix.BM3(**_BM3)) == "BM3(V0=1.1248, K0=160.2, K0_prime=3.99)"
    assert repr(VARIANTS["BM3 in cm3/mol"]()) == (
        "BM3(V0=11.248, K0=160.2, K0_prime=3.99, volume_unit='cm3/mol')")
    assert repr(example("MieGruneisenDebye")) == (
        "MieGruneisenDebye(BM3(V0=1.1248, K0=160.2, K0_prime=3.99), Tr=300.0, theta0=773.0, "
        "gamma0=1.524, q=1.65, n=2.0)")
