"""Comparison of results bit for bit, and of the failures that replace them."""

import struct

import numpy as np

from quandorix import errors


def bits(value):
    """The IEEE bits of a float, or of every element of a float64 array."""
    if isinstance(value, float):
        return struct.pack("<d", value)
    array = np.asarray(value)
    assert array.dtype == np.float64
    return array.shape, array.view(np.int64).tolist()


def assert_same_bits(actual, expected):
    """`actual` is `expected` bit for bit and of the same kind: a Python float
    for a float, a plain float64 ndarray of the same shape for an array."""
    if isinstance(expected, float):
        assert type(actual) is float, type(actual)
    else:
        assert type(actual) is np.ndarray and actual.dtype == np.float64, type(actual)
    assert bits(actual) == bits(expected)


def outcome(call, *args):
    """What ``call(*args)`` gives: ("value", result) or, for a quandorix
    failure, ("raises", class, message, code, operation, field)."""
    try:
        return ("value", call(*args))
    except errors.QuandorixError as error:
        return ("raises", type(error), error.message, error.code, error.operation, error.field)


def assert_same_outcome(actual, expected):
    """Two outcomes agree: the same failure, or results with the same bits."""
    assert actual[0] == expected[0], (actual, expected)
    if expected[0] == "raises":
        assert actual == expected
    else:
        assert_same_bits(actual[1], expected[1])
