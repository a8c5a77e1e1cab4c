"""Exception classes raised by quandorix and its native core.

Every class is called as ``Class(message, code=..., operation=..., field=...)``.
The instance keeps the four values as attributes (``None`` where a keyword was
not given), and ``str(error)`` is the message.
"""

__all__ = [
    "QuandorixError",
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
]


class QuandorixError(Exception):
    """Base class of every quandorix failure."""

    def __init__(self, message, *, code=None, operation=None, field=None):
        super().__init__(message)
        self.message = message
        self.code = code
        self.operation = operation
        self.field = field

    def __str__(self):
        return str(self.message)


class ValidationError(QuandorixError, ValueError):
    """Invalid input."""


class UnsupportedOperationError(QuandorixError):
    """An operation that the model does not offer."""


class ConfigurationError(QuandorixError, ValueError):
    """A model combination that is not allowed."""


class EosValidationError(ValidationError):
    """An equation-of-state parameter or state failed its check."""


class EosNumericalError(QuandorixError, ArithmeticError):
    """An equation-of-state evaluation or solver failed numerically."""


class FitValidationError(ValidationError):
    """Invalid input to a fit."""


class FitError(QuandorixError):
    """A fit could not be carried out."""


class FitEosValidationError(FitValidationError):
    """A model evaluation inside a fit failed its checks."""


class FitEosNumericalError(FitError, ArithmeticError):
    """A model evaluation inside a fit failed numerically."""


class FitNumericalError(FitError, ArithmeticError):
    """A fit's linear algebra failed."""
