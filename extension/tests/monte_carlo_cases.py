"""Seeded Monte Carlo summary cases, grouped by the kind of their draws, and
the digest of monte_carlo_summary's outcome on each group.

Every draw is made by seeded_draws.Draws with exact or correctly rounded
arithmetic only (+, -, *, ldexp, decimal literals, bit patterns), so that a
case is the same on every machine and every NumPy version. A digest covers,
for each case of its group in order, the bytes of every result array (the
covariance or its absence) or the failure's class, code and message.

    python extension/tests/monte_carlo_cases.py [--record PATH]

prints the digests (or writes them to PATH as JSON).
"""

import hashlib
import json
import sys

import numpy as np

from seeded_draws import Draws

SEED = 20261216
LARGEST = sys.float_info.max
CONFIDENCES = (0.0, 0.5, 0.683, 0.95, 0.99, 0.999, 0.999999, float.fromhex("0x1.fffffffffffffp-1"),
               -0.0)
SCALES = tuple(float(f"1e{p}") for p in (-300, -160, -40, -5, 0, 3, 9, 40, 160, 300))
CONSTANTS = (0.0, -0.0, 1.5, 3.0, -7.25, LARGEST, -LARGEST, 5e-324, -1e-310, 1e300)


# Column makers: draws.uniform etc. give n values of one kind.
def normal_column(d, n):
    return d.bell(n) * d.pick(SCALES) + d.pick((0.0, 1.0, -3.5, 1e6, 1e-200))


def near_largest_column(d, n):
    return (2.0 * d.uniform(n) - 1.0) * LARGEST


def near_largest_one_sign_column(d, n):
    return (0.5 + 0.5 * d.uniform(n)) * (LARGEST * d.pick((1.0, -1.0)))


def huge_mean_tiny_spread_column(d, n):
    mean = d.pick((1e300, -1e300, 0.999 * LARGEST, -1.79e308, 1.7e308))
    return mean + (2.0 * d.uniform(n) - 1.0) * (abs(mean) * d.pick((1e-14, 1e-16, 1e-10)))


def subnormal_column(d, n):
    bits = d.words(n) & np.uint64((1 << 52) - 1)
    if d.below(2):
        bits = bits >> np.uint64(d.below(52))
    return bits.view(np.float64) * d.signs(n)


def tiny_deviation_column(d, n):
    return d.bell(n) * d.pick((1e-160, 1e-170, 1e-200, 1e-250)) + d.pick((0.0, 1e-150, 1e-300))


def huge_deviation_column(d, n):
    return d.bell(n) * d.pick((1e160, 1e200, 1e250, 1e300))


def constant_column(d, n):
    return np.full(n, d.pick(CONSTANTS))


def ties_column(d, n):
    return np.floor(d.uniform(n) * d.pick((2.0, 3.0, 5.0))) * d.pick((1.0, 0.5, 1e300, 1e-310))


def signed_zero_column(d, n):
    values = np.where(d.words(n) & np.uint64(1), -0.0, 0.0)
    if d.below(2):
        tiny = d.uniform(n) < 0.2
        values[tiny] = d.signs(int(tiny.sum())) * d.pick((5e-324, 1e-300, 1.0))
    return values


def mixed_scale_column(d, n):
    return d.bell(n) * float(f"1e{d.below(601) - 300}")


KINDS = {
    "normal": normal_column,
    "near_largest": near_largest_column,
    "near_largest_one_sign": near_largest_one_sign_column,
    "huge_mean_tiny_spread": huge_mean_tiny_spread_column,
    "subnormal": subnormal_column,
    "tiny_deviations": tiny_deviation_column,
    "huge_deviations": huge_deviation_column,
    "constant": constant_column,
    "ties": ties_column,
    "signed_zeros": signed_zero_column,
    "mixed_scales": mixed_scale_column,
}


def shape(d, size):
    if size == "small":
        return 2 + d.below(40), 1 + d.below(6)
    if size == "medium":
        return 40 + d.below(700), 1 + d.below(30)
    return 1000 + d.below(2000), 100 + d.below(101)


def laid_out(d, matrix):
    """The matrix in C order, in Fortran order, or as a strided view."""
    layout = d.below(3)
    if layout == 1:
        return np.asfortranarray(matrix)
    if layout == 2:
        wide = np.empty((matrix.shape[0], 2 * matrix.shape[1]))
        wide[:, ::2] = matrix
        return wide[:, ::2]
    return matrix


def matrix(d, size, kinds):
    s, k = shape(d, size)
    columns = [KINDS[d.pick(kinds)](d, s) for _ in range(k)]
    return np.stack(columns, axis=1)


def case(d, samples):
    return laid_out(d, samples), d.pick(CONFIDENCES), bool(d.below(2))


def valid_cases(d, kinds, counts):
    for size, count in counts:
        for _ in range(count):
            yield case(d, matrix(d, size, kinds))


def refusals(d):
    bad = (float("nan"), float("inf"), -float("inf"))
    for _ in range(120):
        samples = matrix(d, d.pick(("small", "small", "medium")), tuple(KINDS))
        samples.flat[d.below(samples.size)] = d.pick(bad)
        yield case(d, samples)
    for confidence in (-0.5, -1e-300, 1.0, 1.0000001, 2.0, float("nan"), float("inf"),
                       -float("inf")):
        yield np.ones((10, 2)), confidence, bool(d.below(2))
    for samples in (np.ones((1, 3)), np.ones((0, 3)), np.ones((5, 0)), np.ones((0, 0)),
                    np.ones(5), np.ones((2, 2, 2))):
        yield samples, 0.5, True


def groups():
    """(name, cases) for every group; each case is (samples, confidence, full_covariance)."""
    with np.errstate(all="ignore"):
        yield from _groups(Draws(SEED))


def _groups(d):
    single = ((("small", 200), ("medium", 40)))
    for kind in KINDS:
        yield kind, list(valid_cases(d, (kind,), single))
    yield "mixed", list(valid_cases(d, tuple(KINDS), (("small", 600), ("medium", 150))))
    yield "large", list(valid_cases(d, ("normal", "mixed_scales", "ties", "near_largest",
                                        "huge_mean_tiny_spread", "subnormal", "constant"),
                                    (("large", 8),)))
    yield "refusals", list(refusals(d))


def digest(summarize, cases):
    hasher = hashlib.sha256()
    for samples, confidence, full in cases:
        try:
            result = summarize(samples, confidence, full)
        except Exception as failure:  # every refusal is part of the digest
            code = getattr(failure, "code", None)
            hasher.update(f"{type(failure).__name__}|{code}|{failure}".encode())
            continue
        for values in (result.standard_error, result.lower, result.upper):
            hasher.update(np.ascontiguousarray(values, dtype=np.float64).tobytes())
        covariance = result.covariance
        hasher.update(b"none" if covariance is None else np.ascontiguousarray(covariance).tobytes())
    return hasher.hexdigest()


def digests():
    from quandorix._vantor import monte_carlo_summary

    return {name: digest(monte_carlo_summary, cases) for name, cases in groups()}


if __name__ == "__main__":
    recorded = digests()
    if len(sys.argv) == 3 and sys.argv[1] == "--record":
        with open(sys.argv[2], "w") as out:
            json.dump(recorded, out, indent=1, sort_keys=True)
            out.write("\n")
    else:
        for name, value in recorded.items():
            print(name, value)
