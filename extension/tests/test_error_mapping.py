"""Failures of the core reach Python as quandorix.errors classes, called as
Class(message, code=..., operation=..., field=...) with only the keywords
that apply; when that is impossible, as a RuntimeError that says why."""

import importlib
import math

import pytest

import quandorix
import quandorix.errors as real_errors
from quandorix._vantor import RtEos, holzapfel_derivative_analytical

BM3 = RtEos.bm3(1.0, 100.0, 4.0)

# One case per EosError kind, each reached honestly from Python.
EOS_ERROR_CASES = [
    (
        "invalid_parameter",
        lambda: RtEos.bm2(-1.0, 1.0),
        "EosValidationError",
        "invalid parameter V0: must be positive and finite",
        {"code": "eos.invalid_parameter", "operation": "eos", "field": "V0"},
    ),
    (
        "invalid_state",
        lambda: BM3.pressure_scalar(0.0),
        "EosValidationError",
        "invalid state variable volume: must be positive and finite",
        {"code": "eos.invalid_state", "operation": "eos", "field": "volume"},
    ),
    (
        # far below the most negative pressure that expansion reaches
        "outside_invertible_range",
        lambda: BM3.volume_scalar(-1e6),
        "EosValidationError",
        "pressure is outside the invertible expansion range",
        {"code": "eos.outside_invertible_range", "operation": "eos"},
    ),
    (
        # Murnaghan with K0_prime = 0 reaches only K0*ln(1e14) ~ 32 K0
        "bracketing_failed",
        lambda: RtEos.murnaghan(1.0, 1.0, 0.0).volume_scalar(1e6),
        "EosValidationError",
        "failed to bracket a root",
        {"code": "eos.bracketing_failed", "operation": "eos"},
    ),
    (
        # V0 = 1e-10: the 1e-14 width floor of the bisection is 1e-4 of the
        # root, where dP/dV ~ 1e12, so the accepted midpoint fails the check
        "convergence_failed",
        lambda: RtEos.bm3(1e-10, 100.0, 4.0).volume_scalar(50.0),
        "EosNumericalError",
        "numerical solver failed to converge",
        {"code": "eos.convergence_failed", "operation": "eos"},
    ),
    (
        # V0/V overflows to infinity
        "non_finite_result",
        lambda: RtEos.natural_strain2(1.0, 100.0).pressure_scalar(1e-310),
        "EosNumericalError",
        "model returned a non-finite result",
        {"code": "eos.non_finite_result", "operation": "eos"},
    ),
]


@pytest.mark.parametrize(
    ("call", "class_name", "message", "keywords"),
    [case[1:] for case in EOS_ERROR_CASES],
    ids=[case[0] for case in EOS_ERROR_CASES],
)
def test_each_eos_error_kind_calls_its_class_exactly(stand_in_errors, call, class_name, message, keywords):
    with pytest.raises(getattr(stand_in_errors, class_name)) as raised:
        call()
    assert stand_in_errors.calls == [(class_name, (message,), keywords)]
    # Keyword order: code, operation, field.
    assert list(raised.value.received_kwargs) == list(keywords)
    assert type(raised.value.received_args[0]) is str


@pytest.mark.parametrize(
    ("call", "class_name", "message", "keywords"),
    [case[1:] for case in EOS_ERROR_CASES],
    ids=[case[0] for case in EOS_ERROR_CASES],
)
def test_each_eos_error_kind_with_the_package_classes(call, class_name, message, keywords):
    with pytest.raises(getattr(real_errors, class_name)) as raised:
        call()
    error = raised.value
    assert str(error) == message
    assert (error.code, error.operation, error.field) == (
        keywords["code"],
        keywords["operation"],
        keywords.get("field"),
    )
    base = ArithmeticError if class_name == "EosNumericalError" else ValueError
    assert isinstance(error, base)


def test_unsupported_operation_has_no_operation_or_field(stand_in_errors):
    with pytest.raises(stand_in_errors.UnsupportedOperationError):
        RtEos.vinet(1.0, 100.0, 4.0).bulk_modulus_derivative_scalar(1.0, 1e-5)
    assert stand_in_errors.calls == [
        (
            "UnsupportedOperationError",
            ("bulk-modulus derivative is only defined for Holzapfel",),
            {"code": "operation.unsupported"},
        )
    ]


def test_the_raised_exception_takes_the_handled_one_as_context():
    handled = KeyError("handled")
    try:
        raise handled
    except KeyError:
        with pytest.raises(real_errors.EosValidationError) as raised:
            RtEos.bm2(-1.0, 1.0)
    assert raised.value.__context__ is handled
    assert raised.value.__cause__ is None


def fallback_text(message, class_name, failure):
    return (
        f"{message} (could not construct quandorix.errors.{class_name}: "
        f"{type(failure).__qualname__}: {failure})"
    )


def test_missing_errors_module_raises_runtime_error(errors_module_missing):
    with pytest.raises(ModuleNotFoundError) as import_failure:
        importlib.import_module("quandorix.errors")
    with pytest.raises(RuntimeError) as raised:
        RtEos.bm2(-1.0, 1.0)
    assert type(raised.value) is RuntimeError
    assert str(raised.value) == fallback_text(
        "invalid parameter V0: must be positive and finite", "EosValidationError", import_failure.value
    )
    assert "ModuleNotFoundError: No module named 'quandorix.errors'" in str(raised.value)
    # The failure is discarded, neither cause nor context.
    assert raised.value.__cause__ is None and raised.value.__context__ is None


def test_missing_class_raises_runtime_error(stand_in_errors, monkeypatch):
    monkeypatch.delattr(stand_in_errors, "EosNumericalError")
    with pytest.raises(RuntimeError) as raised:
        RtEos.natural_strain2(1.0, 100.0).pressure_scalar(1e-310)
    assert str(raised.value) == (
        "model returned a non-finite result (could not construct quandorix.errors.EosNumericalError: "
        "AttributeError: module 'quandorix.errors' has no attribute 'EosNumericalError')"
    )


def test_class_refusing_the_keywords_raises_runtime_error(stand_in_errors, monkeypatch):
    class OnlyCode(Exception):
        def __init__(self, message, code=None):
            super().__init__(message)

    monkeypatch.setattr(stand_in_errors, "EosValidationError", OnlyCode)
    monkeypatch.setattr(stand_in_errors, "UnsupportedOperationError", OnlyCode)
    with pytest.raises(TypeError) as refusal:
        OnlyCode("m", code="c", operation="eos", field="V0")
    with pytest.raises(RuntimeError) as raised:
        RtEos.bm2(-1.0, 1.0)
    assert str(raised.value) == fallback_text(
        "invalid parameter V0: must be positive and finite", "EosValidationError", refusal.value
    )
    # Without operation and field the same class accepts the call.
    with pytest.raises(OnlyCode, match="^bulk-modulus derivative is only defined for Holzapfel$"):
        BM3.bulk_modulus_derivative_scalar(1.0, 1e-5)


class UnprintableFailure(Exception):
    def __str__(self):
        raise RuntimeError("no text")


def test_failure_without_text_is_named_by_type(stand_in_errors, monkeypatch):
    def refuse(*args, **kwargs):
        raise UnprintableFailure()

    monkeypatch.setattr(stand_in_errors, "EosValidationError", refuse)
    with pytest.raises(RuntimeError) as raised:
        RtEos.bm2(1.0, 0.0)
    assert str(raised.value) == (
        "invalid parameter K0: must be positive and finite (could not construct "
        "quandorix.errors.EosValidationError: UnprintableFailure: <exception str() failed>)"
    )


def test_a_class_replaced_at_run_time_is_used_at_the_next_raise(stand_in_errors, monkeypatch):
    with pytest.raises(stand_in_errors.EosValidationError):
        RtEos.bm2(-1.0, 1.0)

    class Replacement(Exception):
        def __init__(self, message, **keywords):
            super().__init__(message)
            self.keywords = keywords

    monkeypatch.setattr(stand_in_errors, "EosValidationError", Replacement)
    with pytest.raises(Replacement) as raised:
        RtEos.bm2(-1.0, 1.0)
    assert raised.value.keywords == {"code": "eos.invalid_parameter", "operation": "eos", "field": "V0"}


def test_a_class_returning_a_non_exception_gives_the_raise_type_error(stand_in_errors, monkeypatch):
    monkeypatch.setattr(stand_in_errors, "EosValidationError", lambda *args, **kwargs: 42)
    with pytest.raises(TypeError) as expected:
        raise 42
    with pytest.raises(TypeError) as raised:
        RtEos.bm2(-1.0, 1.0)
    assert type(raised.value) is TypeError
    assert str(raised.value) == str(expected.value) == "exceptions must derive from BaseException"


def test_errors_module_is_imported_again_after_it_comes_back(errors_module_missing, monkeypatch):
    with pytest.raises(RuntimeError):
        RtEos.bm2(-1.0, 1.0)
    monkeypatch.setattr(quandorix, "__path__", list(importlib.import_module("quandorix").__spec__.submodule_search_locations))
    with pytest.raises(Exception) as raised:
        RtEos.bm2(-1.0, 1.0)
    assert type(raised.value).__name__ == "EosValidationError"


def test_analytic_derivative_failures_are_mapped(stand_in_errors):
    with pytest.raises(stand_in_errors.EosNumericalError):
        holzapfel_derivative_analytical(1.0, 1.0, 0.0, 100.0, 1.0, 1.0)
    with pytest.raises(stand_in_errors.EosValidationError):
        holzapfel_derivative_analytical(1.0, 1.0, math.nan, -1.0, 1.0, 1.0)
    assert stand_in_errors.calls == [
        ("EosNumericalError", ("model returned a non-finite result",),
         {"code": "eos.non_finite_result", "operation": "eos"}),
        ("EosValidationError", ("invalid parameter KT: must be finite",),
         {"code": "eos.invalid_parameter", "operation": "eos", "field": "KT"}),
    ]
