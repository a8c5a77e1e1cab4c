"""Seeded random draws that are the same on every machine and NumPy version.

Every value comes from the raw 64-bit words of NumPy's PCG64 bit generator,
whose stream is fixed for a seed, through exact or correctly rounded
arithmetic only (+, -, *, ldexp, integer remainders, bit patterns). The
distribution methods of numpy.random.Generator may change their algorithms
between releases; these do not, so the recorded digests of the cases built
from them stay a property of the code under test alone.
"""

import math

import numpy as np


class Draws:
    """Uniform words and values of one seeded stream."""

    def __init__(self, seed):
        self._bits = np.random.PCG64(seed)

    def words(self, n):
        return self._bits.random_raw(n).astype(np.uint64)

    def uniform(self, n):
        # 53 random bits times 2^-53: exactly a double in [0, 1).
        return np.ldexp((self.words(n) >> np.uint64(11)).astype(np.float64), -53)

    def below(self, n):
        """One integer in [0, n)."""
        return int(self.words(1)[0] % np.uint64(n))

    def pick(self, options):
        return options[self.below(len(options))]

    def signs(self, n):
        return np.where(self.words(n) & np.uint64(1), -1.0, 1.0)

    def bell(self, n):
        # The sum of four uniforms, centred: a bell-shaped draw in (-2, 2).
        return self.uniform(n) + self.uniform(n) + self.uniform(n) + self.uniform(n) - 2.0

    # The same draws in the shapes of numpy.random.Generator's methods.

    def random(self, size=None):
        """A float in [0, 1), or an array of them of shape `size`."""
        if size is None:
            return float(self.uniform(1)[0])
        shape = (size,) if isinstance(size, int) else tuple(size)
        return self.uniform(math.prod(shape)).reshape(shape)

    def integers(self, low, high, size=None):
        """Integers in [low, high), one or an array of shape `size`."""
        if size is None:
            return low + self.below(high - low)
        shape = (size,) if isinstance(size, int) else tuple(size)
        span = np.uint64(high - low)
        offsets = (self.words(math.prod(shape)) % span).astype(np.int64)
        return (offsets + np.int64(low)).reshape(shape)

    def two_distinct(self, n):
        """Two different integers in [0, n), n >= 2."""
        first = self.below(n)
        second = self.below(n - 1)
        return first, second + (second >= first)
