"""Help where users look: docstrings on every public class, method and
property, type hints on every public signature, the py.typed marker, the
docstrings' examples that run, and parameter domains that say what the
native constructors refuse."""

import dataclasses
import doctest
import importlib
import importlib.resources
import inspect
import math
import pydoc
import typing

import pytest

import quandorix
from quandorix import errors, units
from quandorix._docs import EXAMPLES, ISOTHERM_OF, domain
from quandorix._model import EosModel

CLASS_NAMES = [name for name in quandorix.__all__ if isinstance(getattr(quandorix, name), type)]
MODEL_NAMES = [name for name in CLASS_NAMES if issubclass(getattr(quandorix, name), EosModel)
               and name not in ("IsothermalEos", "ThermalEos")]
MODULES = ["quandorix", "quandorix.units", "quandorix.isothermal", "quandorix.thermal",
           "quandorix.hugoniot", "quandorix.quantities", "quandorix.errors", "quandorix.fitting",
           "quandorix.plotting"]


def public_members(cls):
    """name -> (kind, object) of the public methods and properties of a class
    (dataclass fields, slots, are documented in the class docstring)."""
    members = {}
    for name in dir(cls):
        if name.startswith("_"):
            continue
        member = inspect.getattr_static(cls, name)
        if isinstance(member, property):
            members[name] = ("property", member.fget)
        elif inspect.isfunction(member):
            members[name] = ("method", member)
        else:
            assert type(member).__name__ == "member_descriptor", (name, member)
    return members


def assert_annotated(function):
    typing.get_type_hints(function)  # every hint names something that exists
    signature = inspect.signature(function)
    for parameter in list(signature.parameters.values())[1:] if _is_method(function) else \
            signature.parameters.values():
        assert parameter.annotation is not inspect.Parameter.empty, (function, parameter)
    assert signature.return_annotation is not inspect.Signature.empty, function


def _is_method(function):
    return next(iter(inspect.signature(function).parameters), None) == "self"


@pytest.mark.parametrize("name", CLASS_NAMES)
def test_every_public_class_method_and_property_is_documented_and_typed(name):
    cls = getattr(quandorix, name)
    assert inspect.getdoc(cls)
    if name in MODEL_NAMES:
        assert_annotated(cls.__init__)
    members = public_members(cls)
    if issubclass(cls, EosModel):
        assert "model_name" in members and "parameters" in members and "native" in members
    for member_name, (kind, function) in members.items():
        assert inspect.getdoc(function), (name, member_name)
        assert_annotated(function)


@pytest.mark.parametrize("name", units.__all__)
def test_the_units_module_is_documented_and_typed(name):
    value = getattr(units, name)
    if inspect.isfunction(value):
        assert inspect.getdoc(value)
        assert_annotated(value)


def test_the_package_is_typed():
    assert importlib.resources.files("quandorix").joinpath("py.typed").is_file()


@pytest.mark.parametrize("name", MODEL_NAMES)
def test_the_class_docstring_tells_how_to_build_and_use_the_model(name):
    cls = getattr(quandorix, name)
    text = pydoc.render_doc(cls, renderer=pydoc.plaintext)
    doc = " ".join(inspect.getdoc(cls).split())
    for section in ("Parameters ----------", "Raises ------", "Examples --------"):
        assert section in doc
    for field in dataclasses.fields(cls):
        assert f"{field.name} :" in doc, field.name
    for parameter in cls._parameter_names:
        assert " ".join(domain(name, parameter).split()) in doc, parameter
    for quantity in getattr(cls, "_quantities", ()):
        assert f"{quantity}(" in text


class _AnyOutputWhereNoneIsShown(doctest.OutputChecker):
    """The generated examples show calls without their results: those are
    run and their output not checked; shown results are checked."""

    def check_output(self, want, got, optionflags):
        return not want or super().check_output(want, got, optionflags)


@pytest.mark.parametrize("module", MODULES)
def test_the_examples_in_the_docstrings_run(module):
    runner = doctest.DocTestRunner(checker=_AnyOutputWhereNoneIsShown(), verbose=False)
    tests = doctest.DocTestFinder().find(importlib.import_module(module))
    assert tests or module in ("quandorix.quantities", "quandorix.errors")
    for test in tests:
        runner.run(test, out=lambda text: None)
    assert runner.summarize(verbose=False).failed == 0


# ---- domains ---------------------------------------------------------------------------

# Probes that meet a rule of another parameter: the values to build with.
_PROBE_WITH = {
    ("ThermalReferenceStateEOS", "alpha1"): dict(thermal_expansion_law="linear_temperature"),
    **{("ThermalReferenceStateEOS", beta): dict(bulk_modulus_law="reciprocal_cubic", dK_dT=0.0)
       for beta in ("beta1", "beta2", "beta3")},
}
# Values the domain admits that a rule on several parameters refuses, as the
# class docstring says: the field of that rule.
_JOINT_RULES = {("ModifiedTait", "K0_prime", -1.0): "K0_prime/K0_double_prime",
                **{("DorogokupetsOganov2007", name, 2.5): "oscillator multiplicities"
                   for name in ("m_B1", "m_B2", "m_E1", "m_E2", "n")}}
# Fields the native checks name otherwise than the keyword.
_NATIVE_FIELDS = {("LinearUsUpHugoniot", "v0"): "V0", ("LinearUsUpHugoniot", "p0"): "P0",
                  **{("ThermalReferenceStateEOS", beta): "compressibility coefficient"
                     for beta in ("beta1", "beta2", "beta3")}}


def _build(name, parameter, value):
    cls = getattr(quandorix, name)
    values = dict(EXAMPLES[name], **_PROBE_WITH.get((name, parameter), {}), **{parameter: value})
    if issubclass(cls, quandorix.ThermalEos):
        isotherm = ISOTHERM_OF.get(name, "BM3")
        return cls(getattr(quandorix, isotherm)(**EXAMPLES[isotherm]), **values)
    return cls(**values)


def _expected(text):
    """What a domain text says of -1, 0, 2.5, NaN and infinity: value -> accepted."""
    if text.startswith("must be positive and finite"):
        expected = {-1.0: False, 0.0: False, 2.5: True, math.nan: False, math.inf: False}
    elif text.startswith("must be finite"):
        expected = {-1.0: True, 0.0: True, 2.5: True, math.nan: False, math.inf: False}
    elif text.startswith("must not be negative"):
        expected = {-1.0: False, 0.0: True, 2.5: True, math.nan: False, math.inf: False}
    elif text.startswith("must lie between zero and one"):
        expected = {-1.0: False, 0.0: True, 1.0: True, 1.5: False, math.nan: False,
                    math.inf: False}
    else:
        raise AssertionError(f"a domain the test does not know: {text!r}")
    if "must not exceed gamma0" in text:  # gamma0 of the examples is 1.5
        expected[2.5] = False
    return expected


@pytest.mark.parametrize("name, parameter", [(name, parameter) for name in MODEL_NAMES
                                             for parameter in getattr(quandorix, name)
                                             ._parameter_names])
def test_the_stated_domain_is_what_the_constructor_refuses(name, parameter):
    text = domain(name, parameter)
    for value, accepted in _expected(text).items():
        joint = _JOINT_RULES.get((name, parameter, value))
        try:
            _build(name, parameter, value)
        except errors.EosValidationError as error:
            if joint is not None:
                assert error.field == joint
                continue
            assert not accepted, (value, error.message)
            assert error.code == "eos.invalid_parameter"
            assert error.field == _NATIVE_FIELDS.get((name, parameter), parameter)
            reason = error.message.split(": ", 1)[1]
            assert reason in text or reason == "must be finite", (value, reason)
        else:
            assert joint is None
            assert accepted, value
