"""What every public model is: an immutable value over one native object.

A model class is a frozen, keyword-only dataclass whose fields are the
model's parameters (named as the native fits name them), its option strings,
and, for the isothermal models, its volume unit; a thermal model adds its
isotherm as the one positional field. Equality, hashing, pickling and the
repr come from the fields; the native object is built once, in
``__post_init__``, and never changes.
"""

from __future__ import annotations

import dataclasses
from typing import Any, ClassVar, TypeVar, dataclass_transform

from ._arguments import real_parameter

__all__ = ["EosModel", "model_class"]

_Model = TypeVar("_Model", bound="EosModel")
# Fields that are neither parameters nor option strings.
_STRUCTURAL = frozenset({"isotherm", "volume_unit"})


@dataclass_transform(kw_only_default=True, frozen_default=True, eq_default=True,
                     field_specifiers=(dataclasses.field,))
def model_class(cls: type[_Model]) -> type[_Model]:
    """Make `cls` a frozen keyword-only dataclass and record which of its
    fields are parameters and which are options (the fields whose default is
    a str)."""
    cls = dataclasses.dataclass(frozen=True, kw_only=True, slots=True, repr=False)(cls)
    # The frozen __setattr__ and __delattr__ that dataclass writes call super()
    # on the class as it was before slots were added, which raises TypeError for
    # any name that is not a field; every change raises FrozenInstanceError.
    cls.__setattr__ = _refuse_assignment
    cls.__delattr__ = _refuse_deletion
    fields = dataclasses.fields(cls)
    cls._parameter_names = tuple(f.name for f in fields if f.name not in _STRUCTURAL
                                 and not isinstance(f.default, str))
    cls._option_names = tuple(f.name for f in fields if isinstance(f.default, str)
                              and f.name not in _STRUCTURAL)
    return cls


def _refuse_assignment(self, name: str, value: Any) -> None:
    raise dataclasses.FrozenInstanceError(f"cannot assign to {name!r}: models are immutable")


def _refuse_deletion(self, name: str) -> None:
    raise dataclasses.FrozenInstanceError(f"cannot delete {name!r}: models are immutable")


def _rebuild(cls, values):
    return cls(**values)


class EosModel:
    """Behaviour shared by every public model; not a model by itself."""

    __slots__ = ("_native",)

    _parameter_names: ClassVar[tuple[str, ...]] = ()
    _option_names: ClassVar[tuple[str, ...]] = ()
    # The native static constructor; called with the lower-case names of the
    # parameters and options as keywords.
    _native_constructor: ClassVar[Any]

    def __new__(cls, *args: Any, **kwargs: Any):
        if getattr(cls, "_native_constructor", None) is None:
            raise TypeError(f"{cls.__name__} is the base of a family of models and is not built "
                            f"itself: build one of its models (BM3, MieGruneisenDebye, ...)")
        return object.__new__(cls)

    @property
    def model_name(self) -> str:
        """The model's name, that of its class (and of the native model)."""
        return type(self).__name__

    @property
    def native(self) -> Any:
        """The native model of ``quandorix._vantor`` that does the work.

        Its volumes are in J/bar per mole whatever `volume_unit` is.
        """
        return self._native

    @property
    def parameters(self) -> dict[str, float | None]:
        """The parameters, name -> value, in the order of the native fits.

        A new dict at every read; a volume (V0) is in `volume_unit`.
        """
        return {name: getattr(self, name) for name in self._parameter_names}

    @property
    def options(self) -> dict[str, str]:
        """The option strings, name -> value (empty for most models)."""
        return {name: getattr(self, name) for name in self._option_names}

    def with_parameters(self: _Model, **changes: Any) -> _Model:
        """A new model of the same class, options and unit, with some
        parameters changed.

        Raises
        ------
        TypeError
            For a name that is not a parameter of the model.
        """
        return dataclasses.replace(self, **self._checked_changes(changes, ""))

    def _checked_changes(self, changes: dict[str, Any], more: str) -> dict[str, Any]:
        """`changes`, once every name in it is a parameter; `more` names
        what else the caller takes, for the message."""
        unknown = [name for name in changes if name not in self._parameter_names]
        if unknown:
            raise TypeError(f"{type(self).__name__} has no parameter {unknown[0]!r}; its "
                            f"parameters are {', '.join(self._parameter_names)}{more}")
        return changes

    def _native_arguments(self) -> dict[str, Any]:
        """Check and store the parameters as floats; return them with the
        options, keyed by the native constructor's argument names."""
        owner = type(self).__name__
        arguments = {}
        for name in self._parameter_names:
            value = real_parameter(getattr(self, name), owner, name)
            object.__setattr__(self, name, value)
            arguments[name.lower()] = value
        for name in self._option_names:
            arguments[name] = getattr(self, name)
        return arguments

    def _field_values(self) -> dict[str, Any]:
        return {f.name: getattr(self, f.name) for f in dataclasses.fields(self)}

    def __reduce__(self):
        # The native object does not pickle: a model is rebuilt from its fields.
        return _rebuild, (type(self), self._field_values())

    def __repr__(self) -> str:
        # Parameters always; options, units and parameters left at None only
        # where they differ from their defaults. The isotherm comes first,
        # by position, as the constructor takes it.
        parts = []
        for f in dataclasses.fields(self):
            value = getattr(self, f.name)
            if f.name == "isotherm":
                parts.append(repr(value))
            elif f.name in self._parameter_names and value is not None or value != f.default:
                parts.append(f"{f.name}={value!r}")
        return f"{type(self).__name__}({', '.join(parts)})"
