"""Argument handling shared by the public models.

Every evaluation method of a public model goes through `evaluate`: it turns
numbers, sequences and arrays of any real dtype into what the native methods
take, broadcasts them, honours masks, converts volumes to and from J/bar, and
calls either the native scalar method (all arguments scalars) or the native
array method (anything else), so that large inputs run on the native worker
pool and no element is touched in Python.
"""

from __future__ import annotations

from collections.abc import Sequence
from typing import Any, Union

import numpy as np
import numpy.typing as npt

from . import errors
from .units import from_jbar, from_jbar_in_place, to_jbar

__all__ = ["ArrayLike", "FloatOrArray", "Evaluation", "evaluate", "real_parameter"]

#: What the evaluation methods accept: a real number, a sequence or an array
#: of any real dtype, masked or not.
ArrayLike = npt.ArrayLike
#: A Python float for all-scalar arguments, else a float64 ndarray (masked
#: where an argument was masked).
FloatOrArray = Union[float, npt.NDArray[np.float64], np.ma.MaskedArray]

# Scalars that go to the native scalar methods. np.float64 is a float; bool is
# an int, as in NumPy.
_SCALARS = (float, int, np.floating, np.integer, np.bool_)
_REAL_KINDS = frozenset("biuf")


def _refuse(name: str, what: str) -> errors.ValidationError:
    return errors.ValidationError(f"{name} must be real numbers, not {what}",
                                  code="validation.invalid_input", field=name)


def _scalar(value: Any, name: str) -> float | None:
    """`value` as a float if it is a real scalar, else None."""
    if type(value) is float:
        return value
    if type(value) is int or (isinstance(value, _SCALARS)
                              and not isinstance(value, np.complexfloating)):
        try:
            return float(value)
        except OverflowError:
            raise _refuse(name, f"an integer too large for a float: {value}") from None
    return None


def _array(value: Any, name: str) -> tuple[np.ndarray, np.ndarray | None]:
    """`value` as a float64 ndarray (no copy where it already is one) and
    its mask, or None where it is not a masked array."""
    mask = None
    if isinstance(value, np.ma.MaskedArray):
        mask = np.ma.getmaskarray(value)
        value = value.data
    try:
        array = np.asarray(value)
    except (ValueError, TypeError) as error:
        raise _refuse(name, f"{type(value).__name__} ({error})") from None
    if array.dtype.kind not in _REAL_KINDS:
        raise _refuse(name, f"dtype {array.dtype}")
    if array.dtype != np.float64:
        array = array.astype(np.float64)
    return array, mask


class Evaluation:
    """What one evaluation method takes and gives: the names of its array
    arguments, which of them are volumes, and whether the result is one."""

    __slots__ = ("names", "volume_arguments", "returns_volume")

    def __init__(self, names: Sequence[str], volumes: Sequence[str] = (),
                 returns_volume: bool = False) -> None:
        self.names = tuple(names)
        self.volume_arguments = tuple(name in volumes for name in self.names)
        self.returns_volume = returns_volume


def evaluate(evaluation: Evaluation, scalar_method, array_method, unit: str,
             arguments: tuple, leading: tuple = (), trailing: tuple = ()) -> FloatOrArray:
    """Call `scalar_method(*leading, *arguments, *trailing)` when every
    argument is a real scalar, else `array_method` on the broadcast float64
    arrays; volumes converted from and to `unit`.

    Masked elements (the union of the arguments' masks) are not evaluated;
    the result is then a masked array with that mask.
    """
    names = evaluation.names
    # Plain loops: this is the path of every scalar call, where comprehensions
    # and zip() cost more than the native evaluation of a simple model.
    scalars = []
    for index, value in enumerate(arguments):
        x = value if type(value) is float else _scalar(value, names[index])
        if x is None:
            break
        scalars.append(x)
    else:
        if unit != "J/bar":
            volumes = evaluation.volume_arguments
            for index, x in enumerate(scalars):
                if volumes[index]:
                    scalars[index] = to_jbar(x, unit)
        if leading or trailing:
            result = scalar_method(*leading, *scalars, *trailing)
        else:
            result = scalar_method(*scalars)
        if evaluation.returns_volume and unit != "J/bar":
            result = from_jbar(result, unit)
        return result

    converted = [_array(value, name) for value, name in zip(arguments, names)]
    arrays = [array for array, _ in converted]
    if len(arrays) > 1:
        shapes = [array.shape for array in arrays]
        if any(shape != shapes[0] for shape in shapes):
            try:
                shape = np.broadcast_shapes(*shapes)
            except ValueError:
                described = " and ".join(f"{n} {s}" for n, s in zip(names, shapes))
                raise errors.ValidationError(
                    f"{' and '.join(names)} do not broadcast together: shapes {described}",
                    code="validation.invalid_input", field=names[-1]) from None
            arrays = [np.broadcast_to(array, shape) for array in arrays]
    shape = arrays[0].shape
    masks = [mask for _, mask in converted if mask is not None]
    if not masks:
        return _evaluate_arrays(evaluation, array_method, unit, arrays, leading, trailing)

    mask = np.zeros(shape, dtype=bool)
    for each in masks:
        mask |= each  # broadcasts each argument's mask to the common shape
    if not mask.any():
        result = _evaluate_arrays(evaluation, array_method, unit, arrays, leading, trailing)
        return np.ma.MaskedArray(result, mask=mask)
    keep = ~mask
    result = np.full(shape, np.nan)
    result[keep] = _evaluate_arrays(evaluation, array_method, unit,
                                    [array[keep] for array in arrays], leading, trailing)
    return np.ma.MaskedArray(result, mask=mask)


def _evaluate_arrays(evaluation, array_method, unit, arrays, leading, trailing):
    if unit != "J/bar":
        # asarray: NumPy gives a scalar, not a 0-d array, for a 0-d operand.
        arrays = [np.asarray(to_jbar(array, unit)) if is_volume else array
                  for array, is_volume in zip(arrays, evaluation.volume_arguments)]
    result = array_method(*leading, *arrays, *trailing)
    if evaluation.returns_volume:
        from_jbar_in_place(result, unit)
    return result


def real_parameter(value: Any, owner: str, name: str) -> float | None:
    """A model parameter as a Python float (None stays None).

    Types that are not real numbers raise TypeError, as Python does for an
    argument of the wrong type; the values themselves are checked by the
    native constructors.
    """
    if type(value) is float or value is None:
        return value
    if isinstance(value, _SCALARS) and not isinstance(value, (bool, np.bool_)):
        try:
            return float(value)
        except OverflowError:
            pass
    elif isinstance(value, np.ndarray) and value.ndim == 0 and value.dtype.kind in "iuf":
        return float(value)
    raise TypeError(f"{owner}() argument '{name}' must be a real number, not "
                    f"{type(value).__name__}")
