"""Seeded inputs of linear_uncertainty across shapes and kinds of values.

Every case is made from the uniform draws and integers of seeded_draws.Draws
(the same on every NumPy version) and powers of two by elementwise IEEE
arithmetic, and every covariance product A A^T is one of integer matrices,
formed in integer arithmetic (never through BLAS) and exact as a double: the
inputs are the same bits on every machine, so a digest of the outcomes is a
property of the propagation alone.

`outcome_digest` hashes what one call gives: the raw bytes of the variance
and of the covariance (or a marker for its absence), or the class and the
message of the refusal.
"""

import hashlib

import numpy as np

from seeded_draws import Draws

SEED = 20261216

# Shapes (r, k) that every kind meets besides the random small ones; the
# larger ones run on the ordinary kinds only, to keep the run short.
EDGE_SHAPES = ((1, 0), (1, 1), (2, 1), (1, 2), (3, 0), (1, 13), (4, 8), (5, 4), (9, 7), (17, 3))
LARGE_SHAPES = ((1000, 5), (1000, 50), (100, 200), (1000, 3), (3000, 2), (64, 64), (37, 111))
LARGE_KINDS = ("ordinary", "mixed_units", "rank_deficient", "asymmetric", "signed_zeros")
SMALL_CASES_PER_KIND = 260


def _signed_units(rng, shape):
    # Uniform in [-1, 1), multiples of 2^-52.
    return rng.random(shape) * 2.0 - 1.0


def _powers_of_two(rng, shape, low, high):
    return np.ldexp(1.0, rng.integers(low, high + 1, size=shape))


def _integer_gram(rng, k, rank, bound=1024):
    """A A^T of an integer k x rank matrix: exact, semidefinite, of that rank at most.

    The product is taken in int64, which NumPy never hands to BLAS; each sum,
    at most 200 * 1024^2, converts to a double exactly."""
    a = rng.integers(-bound, bound + 1, size=(k, rank))
    return (a @ a.T).astype(np.float64)


def _unit_scales(rng, k, low, high):
    # Standard deviations 2^e (1 + u): variances from 2^(2 low) to 2^(2 high + 2).
    return _powers_of_two(rng, k, low, high) * (1.0 + rng.random(k))


def _with_units(gram, scales):
    return gram * scales[:, None] * scales[None, :]


def _jacobian(rng, r, k):
    # Columns of their own scales, as derivatives with respect to parameters in
    # different units are.
    return _signed_units(rng, (r, k)) * _powers_of_two(rng, (1, k), -12, 12)


def _state_variance(rng, r):
    v = rng.random(r) * _powers_of_two(rng, r, -8, 4)
    v[rng.random(r) < 0.2] = 0.0
    return v


def _symmetry_tolerance(c):
    largest = float(np.max(np.abs(c))) if c.size else 0.0
    return 1e-12 * max(1.0, largest)


def _gram(rng, k):
    return _integer_gram(rng, k, k) * 2.0 ** -20


def _ordinary(rng, r, k):
    return _jacobian(rng, r, k), _gram(rng, k), _state_variance(rng, r)


def _mixed_units(rng, r, k):
    # Variances from about 1e-30 to 1e30.
    c = _with_units(_gram(rng, k), _unit_scales(rng, k, -50, 49))
    j = _jacobian(rng, r, k) / np.maximum(_unit_scales(rng, k, -50, 49), 1e-300)[None, :]
    return j, c, _state_variance(rng, r)


def _rank_deficient(rng, r, k):
    rank = int(rng.integers(0, max(k, 1)))
    c = _integer_gram(rng, k, rank) * 2.0 ** -20
    if rng.random() < 0.5:
        c = _with_units(c, _unit_scales(rng, k, -30, 30))
    return _jacobian(rng, r, k), c, _state_variance(rng, r)


def _asymmetric(rng, r, k):
    c = _gram(rng, k)
    if rng.random() < 0.4:
        c = _with_units(c, _unit_scales(rng, k, -20, 20))
    # Each coupling moves by up to 0.45 of the tolerance, so that no pair
    # differs by more than 0.9 of it; the largest entry moves too little to
    # matter.
    tolerance = _symmetry_tolerance(c)
    c = c + (_signed_units(rng, (k, k)) * (0.45 * tolerance)) * (1.0 - np.eye(k))
    return _jacobian(rng, r, k), c, _state_variance(rng, r)


def _huge(rng, r, k):
    # Entries near the largest double, in the Jacobian or in the covariance,
    # beside tiny ones in the other factor so that some products stay finite.
    j = _jacobian(rng, r, k)
    c = _gram(rng, k)
    choice = rng.random()
    if choice < 0.4:
        j = np.sign(_signed_units(rng, (r, k))) * (1.0 + rng.random((r, k))) * 2.0 ** 1023
        tiny = rng.random((r, k)) < 0.3
        j[tiny] = np.ldexp(j[tiny], -1100)
        c = np.ldexp(c, int(rng.integers(-1100, -900)))
    elif choice < 0.8:
        scales = _unit_scales(rng, k, 400, 509)
        scales[rng.random(k) < 0.5] = 2.0 ** 511
        c = _with_units(_gram(rng, k), scales * 2.0 ** -20)
        j = j * 2.0 ** int(rng.integers(-1060, -400))
    else:
        # Largest doubles on the diagonal, zeros elsewhere.
        c = np.diag(np.where(rng.random(k) < 0.5, np.finfo(np.float64).max, 1.0))
        j = j * 2.0 ** int(rng.integers(-520, 0))
    return j, c, _state_variance(rng, r) * 2.0 ** int(rng.integers(0, 1000))


def _subnormal(rng, r, k):
    # Integer multiples of the smallest subnormal, in J, in C or in both.
    j = _jacobian(rng, r, k)
    c = _gram(rng, k)
    choice = rng.random()
    if choice < 0.35:
        j = rng.integers(-4096, 4097, size=(r, k)) * 2.0 ** -1074
    elif choice < 0.7:
        c = _integer_gram(rng, k, k, bound=64) * 2.0 ** -1074
    else:
        j = rng.integers(-4096, 4097, size=(r, k)) * 2.0 ** -1074
        c = _integer_gram(rng, k, k, bound=64) * 2.0 ** -1074
    v = _state_variance(rng, r)
    v[rng.random(r) < 0.5] = 2.0 ** -1074 * rng.integers(0, 100)
    return j, c, v


def _signed_zeros(rng, r, k):
    j = _jacobian(rng, r, k)
    j[rng.random((r, k)) < 0.3] = 0.0
    j[rng.random((r, k)) < 0.3] = -0.0
    # Parameters that do not vary: their rows and columns are zeros of
    # either sign, in symmetric pairs.
    c = _gram(rng, k)
    fixed = rng.random(k) < 0.4
    c[fixed, :] = 0.0
    c[:, fixed] = 0.0
    negative = np.triu(rng.random((k, k)) < 0.5)
    negative = negative | negative.T
    c[(c == 0.0) & negative] = -0.0
    v = _state_variance(rng, r)
    v[rng.random(r) < 0.5] = -0.0
    return j, c, v


def _dimensions(rng, r, k):
    j, c, v = _ordinary(rng, r, k)
    choice = int(rng.integers(0, 4))
    if choice == 0:
        c = np.concatenate([c.reshape(-1), [1.0]])
    elif choice == 1:
        c = c.reshape(-1)[:-1] if c.size else np.ones(1)
    elif choice == 2:
        v = np.concatenate([v, [1.0]]) if rng.random() < 0.5 else v[:-1]
    else:
        j = np.zeros((0, k))
        v = np.zeros(0)
    return j, c, v


def _non_finite(rng, r, k):
    j, c, v = _ordinary(rng, r, k)
    bad = (np.nan, np.inf, -np.inf)[int(rng.integers(0, 3))]
    targets = [a for a in (j, c, v) if a.size]
    target = targets[int(rng.integers(0, len(targets)))]
    target.reshape(-1)[int(rng.integers(0, target.size))] = bad
    # Sometimes a later failure as well, which the earlier one must hide.
    if rng.random() < 0.3:
        v[0] = -1.0
    return j, c, v


def _negative_state_variance(rng, r, k):
    j, c, v = _ordinary(rng, r, k)
    v[int(rng.integers(0, r))] = -(2.0 ** -1074) if rng.random() < 0.3 else -1.0
    if rng.random() < 0.3 and k >= 2:
        c[0, 1] += 1.0
    return j, c, v


def _not_symmetric(rng, r, k):
    k = max(k, 2)
    j, c, v = _ordinary(rng, r, k)
    i, m = rng.two_distinct(k)
    c[i, m] += 2.5 * _symmetry_tolerance(c) * (1.0 + rng.random())
    return j, c, v


def _not_semidefinite(rng, r, k):
    k = max(k, 1)
    j, c, v = _ordinary(rng, r, k)
    choice = rng.random()
    if choice < 0.3:
        i = int(rng.integers(0, k))
        c[i, i] = -abs(c[i, i]) - 1.0
    elif choice < 0.7 and k >= 2:
        # A correlation beyond 1.
        i, m = rng.two_distinct(k)
        c[i, m] = c[m, i] = 1.5 * np.sqrt(c[i, i] * c[m, m])
    else:
        c = c - np.diag(np.diag(c)) * 2.0
    if rng.random() < 0.3:
        c = _with_units(c, _unit_scales(rng, k, -30, 30))
    return j, c, v


KINDS = {
    "ordinary": _ordinary,
    "mixed_units": _mixed_units,
    "rank_deficient": _rank_deficient,
    "asymmetric": _asymmetric,
    "huge": _huge,
    "subnormal": _subnormal,
    "signed_zeros": _signed_zeros,
    "dimensions": _dimensions,
    "non_finite": _non_finite,
    "negative_state_variance": _negative_state_variance,
    "not_symmetric": _not_symmetric,
    "not_semidefinite": _not_semidefinite,
}


def _small_shape(rng):
    return int(rng.integers(1, 41)), int(rng.integers(0, 17))


def cases():
    """Yields (label, jacobian, covariance, state_variance, full_covariance)."""
    rng = Draws(SEED)
    with np.errstate(over="ignore", under="ignore", invalid="ignore"):
        yield from _cases(rng)


def _cases(rng):
    for name, make in KINDS.items():
        shapes = [(shape, full) for shape in EDGE_SHAPES for full in (False, True)]
        shapes += [(_small_shape(rng), bool(rng.random() < 0.5)) for _ in range(SMALL_CASES_PER_KIND)]
        if name in LARGE_KINDS:
            shapes += [(shape, full) for shape in LARGE_SHAPES for full in (False, True)]
        for (r, k), full in shapes:
            jacobian, covariance, state_variance = make(rng, r, k)
            # Covariances are passed flat or square, as callers do both.
            if covariance.ndim == 2 and rng.random() < 0.3:
                covariance = covariance.reshape(-1)
            yield f"{name} {r}x{k} full={full}", jacobian, covariance, state_variance, full


def outcome_digest(call):
    """The SHA-256 of what call() returns (a LinearPropagation) or raises."""
    h = hashlib.sha256()
    try:
        result = call()
    except Exception as error:  # noqa: BLE001  (the refusal is the outcome)
        h.update(f"{type(error).__module__}.{type(error).__qualname__}: {error}".encode())
        return h.hexdigest()
    h.update(np.ascontiguousarray(result.variance, dtype=np.float64).tobytes())
    covariance = result.covariance
    if covariance is None:
        h.update(b"no covariance")
    else:
        h.update(repr(covariance.shape).encode())
        h.update(np.ascontiguousarray(covariance, dtype=np.float64).tobytes())
    return h.hexdigest()
