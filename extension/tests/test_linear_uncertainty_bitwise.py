"""linear_uncertainty bit for bit against recorded outcomes.

The seeded cases of linear_uncertainty_cases (shapes from 1 x 0 to
1000 x 50 and 100 x 200; values near the largest double, subnormal ones,
signed zeros, variances from 1e-30 to 1e30, asymmetries within the symmetry
tolerance, rank-deficient covariances, and every kind of refusal; with and
without the full covariance) are run and each outcome's SHA-256 (the raw
bytes of every result array, or the refusal's class and message) is compared
with the one recorded in data/linear_uncertainty_digests.txt. The first 16
hexadecimal digits of each digest are kept, one line per case in the order
the generator yields them.

Regenerate the file (only when a result is meant to change) with
    python extension/tests/test_linear_uncertainty_bitwise.py --record
"""

import pathlib
import sys

import pytest

from quandorix._vantor import linear_uncertainty
from linear_uncertainty_cases import cases, outcome_digest

DIGESTS = pathlib.Path(__file__).resolve().parent / "data" / "linear_uncertainty_digests.txt"
DIGITS = 16


def _outcomes():
    for label, jacobian, covariance, state_variance, full in cases():
        digest = outcome_digest(
            lambda: linear_uncertainty(jacobian, covariance, state_variance, full_covariance=full))
        yield label, digest[:DIGITS]


@pytest.mark.recorded_bits
def test_every_case_keeps_its_recorded_outcome():
    expected = DIGESTS.read_text().split()
    outcomes = list(_outcomes())
    assert len(outcomes) == len(expected), "the case generator no longer yields the recorded cases"
    changed = [f"case {index} ({label})" for index, ((label, digest), recorded)
               in enumerate(zip(outcomes, expected)) if digest != recorded]
    assert not changed, f"{len(changed)} outcomes changed, first: " + ", ".join(changed[:10])


if __name__ == "__main__" and sys.argv[1:] == ["--record"]:
    DIGESTS.write_text("".join(digest + "\n" for _, digest in _outcomes()))
