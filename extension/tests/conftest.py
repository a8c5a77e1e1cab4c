"""Shared fixtures of the extension tests."""

import pathlib
import sys
import types

import pytest

# With --import-mode=importlib the test modules are not importable from one
# another; a support module beside them (thermal_support) is, from here.
_here = str(pathlib.Path(__file__).resolve().parent)
if _here not in sys.path:
    sys.path.insert(0, _here)

import sweep_seed  # noqa: E402  (importable once the folder is on the path)

ERROR_CLASS_NAMES = (
    "ValidationError",
    "UnsupportedOperationError",
    "ConfigurationError",
    "EosValidationError",
    "EosNumericalError",
    "FitValidationError",
    "FitError",
    "FitEosValidationError",
    "FitEosNumericalError",
    "FitNumericalError",
)


def _recording_class(name, calls):
    def __init__(self, *args, **kwargs):
        Exception.__init__(self, *args)
        self.received_args = args
        self.received_kwargs = kwargs
        calls.append((name, args, kwargs))

    return type(name, (Exception,), {"__init__": __init__, "__module__": "quandorix.errors"})


@pytest.fixture
def stand_in_errors(monkeypatch):
    """A quandorix.errors put in sys.modules whose ten classes record exactly
    the positional and keyword arguments each call passed them.

    ``module.calls`` lists (class name, args, kwargs) in call order.
    """
    module = types.ModuleType("quandorix.errors")
    module.calls = []
    for name in ERROR_CLASS_NAMES:
        setattr(module, name, _recording_class(name, module.calls))
    monkeypatch.setitem(sys.modules, "quandorix.errors", module)
    return module


@pytest.fixture
def errors_module_missing(monkeypatch):
    """quandorix.errors cannot be imported: it is neither in sys.modules nor
    anywhere on the package's path."""
    import quandorix

    monkeypatch.delitem(sys.modules, "quandorix.errors", raising=False)
    monkeypatch.setattr(quandorix, "__path__", [])
    # A test that imports the module again rebinds the package's attribute to
    # the new module; the attribute comes back with the sys.modules entry.
    monkeypatch.setattr(quandorix, "errors", quandorix.errors)


def pytest_terminal_summary(terminalreporter):
    """A sweep whose seed was asked for says how to replay its examples."""
    if sweep_seed.CHOSEN:
        terminalreporter.write_line(
            f"hostile sweep: QUANDORIX_SWEEP_SEED={sweep_seed.SEED} replays its examples")
