"""Equations of state of solids at high pressure and temperature."""

from . import errors

__all__ = ["errors"]
