"""monte_carlo_summary and linear_uncertainty against NumPy, their argument
handling, their failures and the two result classes."""

import hashlib
import itertools
import json
import pathlib
import threading

import numpy as np
import pytest

import quandorix.errors as errors
import quandorix._vantor as native
from quandorix._vantor import (
    LinearPropagation,
    MonteCarloSummary,
    linear_uncertainty,
    monte_carlo_summary,
)
import monte_carlo_cases

RNG_SEED = 20240611


def fresh_samples(shape=(500, 3)):
    rng = np.random.default_rng(RNG_SEED)
    # Columns of very different scales and a correlation between two of them.
    base = rng.normal(size=shape)
    base[:, 1] = 1e9 * (base[:, 1] + 0.5 * base[:, 0])
    base[:, 2] = 1e-5 * base[:, 2] + 3.0
    return base


def random_propagation_inputs(rows=5, columns=3):
    rng = np.random.default_rng(RNG_SEED + 1)
    jacobian = rng.normal(size=(rows, columns))
    a = rng.normal(size=(columns, columns))
    covariance = a @ a.T
    state_variance = rng.uniform(0.1, 1.0, size=rows)
    return jacobian, covariance, state_variance


# --- Monte Carlo summary -----------------------------------------------------


@pytest.mark.parametrize("confidence", [0.0, 0.5, 0.683, 0.95])
def test_monte_carlo_summary_matches_numpy(confidence):
    samples = fresh_samples()
    summary = monte_carlo_summary(samples, confidence, full_covariance=True)
    tail = 50.0 * (1.0 - confidence)
    np.testing.assert_allclose(summary.standard_error, samples.std(axis=0, ddof=1), rtol=1e-12)
    np.testing.assert_allclose(
        summary.lower, np.percentile(samples, tail, axis=0, method="linear"), rtol=1e-12
    )
    np.testing.assert_allclose(
        summary.upper, np.percentile(samples, 100.0 - tail, axis=0, method="linear"), rtol=1e-12
    )
    expected = np.cov(samples, rowvar=False)
    scale = np.sqrt(np.outer(np.diag(expected), np.diag(expected)))
    np.testing.assert_allclose(summary.covariance / scale, expected / scale, atol=1e-12)


def test_monte_carlo_summary_reads_any_layout_in_logical_order():
    samples = fresh_samples((100, 3))
    reference = monte_carlo_summary(samples, 0.9, True)
    for view in (np.asfortranarray(samples), np.repeat(samples, 2, axis=1)[:, ::2]):
        summary = monte_carlo_summary(view, 0.9, True)
        for name in ("standard_error", "lower", "upper", "covariance"):
            np.testing.assert_array_equal(getattr(summary, name), getattr(reference, name))


def test_monte_carlo_summary_shapes_and_absent_covariance():
    summary = monte_carlo_summary(fresh_samples((100, 3)), 0.95)
    assert isinstance(summary, MonteCarloSummary)
    for name in ("standard_error", "lower", "upper"):
        assert getattr(summary, name).shape == (3,)
    assert summary.covariance is None
    assert monte_carlo_summary(fresh_samples((100, 3)), 0.95, True).covariance.shape == (3, 3)


def test_two_draws_at_zero_confidence_give_the_median():
    summary = monte_carlo_summary(np.array([[1.0], [3.0]]), 0)
    assert summary.standard_error.tolist() == [np.sqrt(2.0)]
    assert summary.lower.tolist() == [2.0]
    assert summary.upper.tolist() == [2.0]


@pytest.mark.parametrize(
    "samples, standard_error, covariance",
    [
        # Worked by hand: equal draws have spread 0; 1.7e308, 1.5e308 and
        # 1.6e308 deviate by 1e307, -1e307 and 0 from their mean, whose
        # variance 1e614 is beyond the double range.
        ([[1.7e308], [1.7e308]], [0.0], [[0.0]]),
        ([[1.7e308, 1.0], [1.7e308, 3.0]], [0.0, np.sqrt(2.0)], [[0.0, 0.0], [0.0, 2.0]]),
        ([[1.7e308], [1.5e308], [1.6e308]], [1e307], [[np.inf]]),
    ],
)
def test_draws_whose_sum_overflows_keep_a_representable_mean(samples, standard_error, covariance):
    summary = monte_carlo_summary(np.array(samples), 0.5, True)
    np.testing.assert_allclose(summary.standard_error, standard_error, rtol=1e-13, atol=0)
    assert summary.covariance.tolist() == covariance


BIG = 1.7e308


@pytest.mark.parametrize(
    "samples, standard_error, median, covariance",
    [
        # Worked by hand (c = 0: lower = upper = the median). -1.7e308 and
        # 1.7e308: median 0, variance 2*1.7e308^2 beyond the double range.
        ([[-BIG], [BIG]], [np.inf], [0.0], [[np.inf]]),
        # Median -1e308; deviations -4.1e308/3, -2e308/3 and 6.1e308/3 from
        # the mean -1e308/3, standard error sqrt(58.02/18)*1e308.
        ([[-BIG], [-1e308], [BIG]], [np.sqrt(58.02 / 18) * 1e308], [-1e308], [[np.inf]]),
        # Cross sum -(1.7e308 - m) + (-1.7e308 - m) = -3.4e308 over s - 1 = 2.
        ([[BIG, 1.0], [1.6e308, 2.0], [-BIG, 3.0]], [np.inf, 1.0], [1.6e308, 2.0],
         [[np.inf, -BIG], [-BIG, 1.0]]),
        # Mean -7.3e307, deviations 2.43e308 and nine of -2.7e307.
        ([[BIG]] + [[-1e308]] * 9, [np.sqrt(0.729) * 1e308], [-1e308], [[np.inf]]),
        # Equal draws whose sum overflows have spread 0.
        ([[BIG]] * 3, [0.0], [BIG], [[0.0]]),
    ],
)
def test_opposite_draws_near_the_largest_double(samples, standard_error, median, covariance):
    summary = monte_carlo_summary(np.array(samples), 0.0, True)
    np.testing.assert_allclose(summary.standard_error, standard_error, rtol=4e-16, atol=0)
    assert summary.lower.tolist() == median
    assert summary.upper.tolist() == median
    np.testing.assert_allclose(summary.covariance, covariance, rtol=4e-16, atol=0)


def summaries_near_the_largest_double():
    """300 summaries with the full covariance, of seeded draws whose largest
    magnitudes lie near the largest double (from 2^1022 to 1.79e308, at least
    2^1023 for most), of both signs, beside ordinary columns."""
    rng = np.random.default_rng(RNG_SEED + 2)
    largest = np.finfo(float).max
    for trial in range(300):
        s, k = (2, 3, 10, 101)[trial % 4], 1 + trial % 3
        top = rng.uniform(2.0**1022, largest, size=k)
        samples = rng.uniform(-1.0, 1.0, size=(s, k)) * top
        if trial % 5 == 0:
            samples[:, 0] = np.abs(samples[:, 0])
        if trial % 7 == 0 and k > 1:
            samples[:, -1] = rng.normal(size=s)
        yield monte_carlo_summary(samples, (0.0, 0.5, 0.95)[trial % 3], True)


def summary_digest(summaries):
    digest = hashlib.sha256()
    for summary in summaries:
        for field in (summary.standard_error, summary.lower, summary.upper, summary.covariance):
            digest.update(field.tobytes())
    return digest.hexdigest()


# Recorded with summary_digest(summaries_near_the_largest_double()) from the
# build whose scaled columns were multiplied by 2^-1023, a subnormal number,
# where their largest magnitude reached 2^1023; scaling them by 2^-1022
# instead is exact too, and keeps every bit.
SUMMARIES_NEAR_THE_LARGEST_DOUBLE_DIGEST = (
    "59712dd35ef314cd37042accedd11f7da0373c6f501bce44db97e8ff68703c66")


@pytest.mark.recorded_bits
def test_summaries_near_the_largest_double_keep_their_bits():
    assert (summary_digest(summaries_near_the_largest_double())
            == SUMMARIES_NEAR_THE_LARGEST_DOUBLE_DIGEST)


@pytest.mark.parametrize(
    "samples, confidence",
    [
        (np.ones((1, 3)), 0.5),
        (np.ones((10, 0)), 0.5),
        (np.zeros((0, 2)), 0.5),
        (np.ones((10, 2)), 1.0),
        (np.ones((10, 2)), -0.01),
        (np.ones((10, 2)), float("nan")),
        (np.array([[1.0], [np.inf]]), 0.5),
        (np.array([[1.0], [np.nan]]), 0.5),
    ],
)
def test_monte_carlo_summary_refusals(samples, confidence):
    with pytest.raises(errors.FitValidationError) as raised:
        monte_carlo_summary(samples, confidence)
    assert str(raised.value) == "invalid Monte Carlo samples or confidence"
    assert raised.value.code == "fit.invalid_input"
    assert raised.value.operation == "fit"


@pytest.mark.parametrize("shape", [(100,), (100, 2, 1), ()])
def test_samples_must_be_two_dimensional(shape):
    with pytest.raises(errors.ValidationError, match="^samples must be two-dimensional$") as raised:
        monte_carlo_summary(np.ones(shape), 0.5)
    assert type(raised.value) is errors.ValidationError
    assert raised.value.code == "validation.invalid_input"


def _recorded_monte_carlo_digests():
    path = pathlib.Path(__file__).resolve().parent / "data" / "monte_carlo_summary_digests.json"
    return json.loads(path.read_text())


@pytest.fixture(scope="module")
def monte_carlo_case_groups():
    return dict(monte_carlo_cases.groups())


@pytest.mark.recorded_bits
@pytest.mark.parametrize("group", sorted(_recorded_monte_carlo_digests()))
def test_monte_carlo_summary_keeps_every_recorded_bit(monte_carlo_case_groups, group):
    # A few thousand seeded cases of every kind of draws (near the largest
    # double, subnormal, constant, tied, signed zeros, tiny spreads around
    # huge means, mixed scales) and refusals, against the digests of the
    # results recorded before the summary's kernels were rewritten.
    cases = monte_carlo_case_groups[group]
    assert monte_carlo_cases.digest(monte_carlo_summary, cases) == \
        _recorded_monte_carlo_digests()[group]


# --- linear propagation ------------------------------------------------------


def test_linear_uncertainty_matches_j_c_jt():
    jacobian, covariance, state_variance = random_propagation_inputs()
    expected = jacobian @ covariance @ jacobian.T + np.diag(state_variance)
    result = linear_uncertainty(jacobian, covariance, state_variance, full_covariance=True)
    assert isinstance(result, LinearPropagation)
    np.testing.assert_allclose(result.variance, np.diag(expected), rtol=1e-13)
    np.testing.assert_allclose(result.covariance, expected, rtol=1e-12, atol=1e-13)


def test_linear_uncertainty_flattens_covariance_and_state_variance():
    jacobian, covariance, state_variance = random_propagation_inputs(2, 3)
    reference = linear_uncertainty(jacobian, covariance, state_variance)
    assert reference.variance.shape == (2,)
    assert reference.covariance is None
    for c, v in [(covariance.reshape(9), state_variance), (covariance, state_variance.reshape(2, 1))]:
        np.testing.assert_array_equal(linear_uncertainty(jacobian, c, v).variance, reference.variance)
    full = linear_uncertainty(jacobian, covariance.reshape(9), state_variance, True)
    assert full.covariance.shape == (2, 2)
    # The Jacobian is read in logical order whatever its memory order.
    np.testing.assert_array_equal(
        linear_uncertainty(np.asfortranarray(jacobian), covariance, state_variance).variance,
        reference.variance,
    )


def test_no_parameters_leave_the_state_variances():
    result = linear_uncertainty(np.zeros((2, 0)), np.zeros(0), np.array([0.25, 4.0]), True)
    assert result.variance.tolist() == [0.25, 4.0]
    assert result.covariance.tolist() == [[0.25, 0.0], [0.0, 4.0]]


def test_mixed_unit_covariance_is_accepted():
    # V0 in A^3 (sigma 0.01) and K0 in Pa (sigma 1e7), correlation 0.9.
    covariance = np.array([[1e-4, 0.9e5], [0.9e5, 1e14]])
    result = linear_uncertainty(np.array([[1.0, 1e-9]]), covariance, np.zeros(1))
    expected = 1e-4 + 2 * 0.9e5 * 1e-9 + 1e14 * 1e-18
    assert result.variance[0] == pytest.approx(expected, rel=1e-14)


@pytest.mark.parametrize(
    "covariance",
    [
        # Correlation 0.5, the first standard deviation (100) far below the
        # tolerance at the largest entry (1e4).
        [[1e4, 5e9], [5e9, 1e16]],
        # An asymmetry and a negative variance within 1e-12 of the largest
        # entry, and a tiny coupling to a zero variance.
        [[1.0, 1e-13], [0.0, 1e-6]],
        [[1.0, 0.0], [0.0, -1e-30]],
        [[1.0, 1e-300], [1e-300, 0.0]],
    ],
)
def test_covariances_within_the_tolerance_are_propagated(covariance):
    covariance = np.array(covariance)
    jacobian = np.array([[1.0, 1e-6]])
    result = linear_uncertainty(jacobian, covariance, np.zeros(1))
    expected = (jacobian @ covariance @ jacobian.T)[0, 0]
    assert result.variance[0] == pytest.approx(expected, rel=1e-14)


def propagated_in_order(jacobian, covariance, state_variance):
    """The propagation written out in Python floats, each sum formed in the
    order of the native one: T = J C, the variances (clamped at 0), and
    T J^T + diag(v)."""
    r, k = jacobian.shape
    j, c, v = jacobian.tolist(), covariance.tolist(), state_variance.tolist()
    t = [[0.0] * k for _ in range(r)]
    for l, m in itertools.product(range(r), range(k)):
        for i in range(k):
            t[l][m] += j[l][i] * c[i][m]
    variance, output = [], [[0.0] * r for _ in range(r)]
    for l in range(r):
        total = 0.0
        for m in range(k):
            total += t[l][m] * j[l][m]
        total += v[l]
        variance.append(total if total > 0.0 else 0.0)
        for other in range(r):
            for m in range(k):
                output[l][other] += t[l][m] * j[other][m]
        output[l][l] += v[l]
    return np.array(variance), np.array(output)


def test_symmetric_covariances_are_propagated_as_they_stand():
    # Covariances in mixed units, with signed zeros, propagated bit for bit
    # as written out above.
    rng = np.random.default_rng(RNG_SEED + 3)
    for trial in range(60):
        k, r = 2 + trial % 3, 1 + trial % 4
        sd = 10.0 ** rng.uniform(-6.0, 6.0, k)
        covariance = correlated_covariance(sd, random_correlation(rng, k))
        if trial % 4 == 0:
            covariance[0, 1:] = covariance[1:, 0] = -0.0
        jacobian = rng.normal(size=(r, k)) / sd
        state_variance = rng.uniform(0.0, 1.0, r)
        result = linear_uncertainty(jacobian, covariance, state_variance, True)
        variance, output = propagated_in_order(jacobian, covariance, state_variance)
        assert result.variance.tobytes() == variance.tobytes(), trial
        assert result.covariance.tobytes() == output.tobytes(), trial


def symmetric_part(covariance):
    """(C + C^T)/2, each pair formed as C_ij + (C_ji - C_ij)/2 for i > j."""
    lower = np.tril(covariance, -1)
    upper = np.tril(covariance.T, -1)
    part = lower + (upper - lower) * 0.5
    return part + part.T + np.diag(np.diag(covariance))


def test_an_asymmetric_covariance_within_the_tolerance_propagates_as_its_symmetric_part():
    # By hand: ((4, 1 + 2^-42), (1 - 2^-42, 3)) enters as ((4, 1), (1, 3)).
    jacobian = np.array([[1.0, 2.0], [0.0, 1.0], [3.0, -1.0]])
    asymmetric = np.array([[4.0, 1.0 + 2.0**-42], [1.0 - 2.0**-42, 3.0]])
    result = linear_uncertainty(jacobian, asymmetric, np.array([1.0, 0.0, 0.5]), True)
    assert result.variance.tolist() == [21.0, 3.0, 33.5]
    assert result.covariance.tolist() == [[21.0, 7.0, 11.0], [7.0, 3.0, 0.0], [11.0, 0.0, 33.5]]
    # Covariances computed as inverses of inverses, in mixed units, carry the
    # rounding asymmetry of such computations.
    rng = np.random.default_rng(RNG_SEED + 4)
    asymmetric_seen = 0
    for trial in range(60):
        k, r = 3 + trial % 2, 1 + trial % 3
        sd = 10.0 ** rng.uniform(-4.0, 4.0, k)
        exact = correlated_covariance(sd, random_correlation(rng, k))
        covariance = np.linalg.inv(np.linalg.inv(exact))
        asymmetric_seen += not np.array_equal(covariance, covariance.T)
        jacobian = rng.normal(size=(r, k))
        state_variance = rng.uniform(0.0, 1.0, r)
        result = linear_uncertainty(jacobian, covariance, state_variance, True)
        variance, output = propagated_in_order(jacobian, symmetric_part(covariance),
                                               state_variance)
        assert result.variance.tobytes() == variance.tobytes(), trial
        assert result.covariance.tobytes() == output.tobytes(), trial
    assert asymmetric_seen > 30


ACCEPTED, SYMMETRIC, SEMIDEFINITE = (
    None, "parameter covariance must be symmetric",
    "parameter covariance must be positive semidefinite")


def covariance_outcome(covariance):
    covariance = np.asarray(covariance, dtype=float)
    try:
        linear_uncertainty(np.ones((1, len(covariance))), covariance, np.zeros(1))
    except errors.FitValidationError as raised:
        return str(raised)
    return ACCEPTED


def correlated_covariance(sd, correlation):
    return correlation * np.outer(sd, sd)


# Standard deviations 1e-3, 1e-2 and 1e8 with correlations 0.9 (correlation
# eigenvalues 0.1, 0.1 and 2.8).
MIXED_UNITS = correlated_covariance(np.array([1e-3, 1e-2, 1e8]),
                                    np.full((3, 3), 0.9) + 0.1 * np.eye(3))


@pytest.mark.parametrize(
    "covariance, outcome",
    [(MIXED_UNITS[np.ix_(order, order)], ACCEPTED)
     for order in itertools.permutations(range(3))]
    + [
        ([[1e4, 5e9], [5e9, 1e16]], ACCEPTED),
        ([[1.0, 1e-13], [0.0, 1e-6]], ACCEPTED),
        ([[1.0, 1e-13], [0.0, 1.0]], ACCEPTED),
        ([[1.0, 0.0], [0.0, -1e-30]], ACCEPTED),
        ([[-1e-300, 0.0], [0.0, 1.0]], ACCEPTED),
        ([[1.0, 1e-300], [1e-300, 0.0]], ACCEPTED),
        ([[0.0, 0.0], [0.0, 1.0]], ACCEPTED),
        ([[1e-16, 0.0], [0.0, -1e-14]], SEMIDEFINITE),
        ([[1e-20, 1e5], [1e5, 1e20]], SEMIDEFINITE),
        ([[1e-300, 1e-140], [1e-140, 1.0]], SEMIDEFINITE),
        ([[0.0, 2.322e-126], [2.322e-126, 2.51e-155]], SEMIDEFINITE),
        ([[1.0, 2.0], [2.0, 1.0]], SEMIDEFINITE),
        ([[0.0, 1.0], [1.0, 1.0]], SEMIDEFINITE),
        ([[1.0, 0.5], [0.4, 1.0]], SYMMETRIC),
        # Within the symmetry tolerance of their largest entries, with a lower
        # triangle that is a covariance: their symmetric parts, ((1e-4, 25),
        # (25, 1e-4)) and ((1e-20, 1.5e-20), (1.5e-20, 1e-20)), are not.
        ([[1e-4, 50.0, 0.0], [5e-5, 1e-4, 0.0], [0.0, 0.0, 1e14]], SEMIDEFINITE),
        ([[1e-4, 5e-5, 0.0], [50.0, 1e-4, 0.0], [0.0, 0.0, 1e14]], SEMIDEFINITE),
        ([[1e-20, 3e-20], [0.0, 1e-20]], SEMIDEFINITE),
        ([[1e-20, 0.0], [3e-20, 1e-20]], SEMIDEFINITE),
    ],
)
def test_covariance_check_outcomes(covariance, outcome):
    assert covariance_outcome(covariance) == outcome


def random_correlation(rng, k):
    """A correlation matrix whose eigenvalues are at least 1e-6, most of its
    weight on one direction: strongly correlated parameters."""
    while True:
        q, _ = np.linalg.qr(rng.normal(size=(k, k)))
        eigenvalues = np.concatenate([[k], 10.0 ** rng.uniform(-5.5, -1.0, k - 1)])
        a = q @ np.diag(eigenvalues) @ q.T
        d = 1.0 / np.sqrt(np.diag(a))
        correlation = a * np.outer(d, d)
        correlation = (correlation + correlation.T) / 2.0
        np.fill_diagonal(correlation, 1.0)
        if np.linalg.eigvalsh(correlation).min() >= 1e-6:
            return correlation


@pytest.mark.parametrize("scale", [1e-150, 1e-75, 1.0, 1e75, 1e150])
def test_strongly_correlated_covariances_pass_in_any_units_and_order(scale):
    # 72 matrices per scale, 3 or 4 parameters whose standard deviations
    # spread over up to 12 decades about sqrt(scale): accepted in every
    # order of the parameters, and after rescaling by a positive diagonal.
    rng = np.random.default_rng(int(np.log10(scale)) + 1000)
    for trial in range(72):
        k = 3 + trial % 2
        correlation = random_correlation(rng, k)
        sd = np.sqrt(scale) * 10.0 ** rng.uniform(-6.0, 6.0, k)
        covariance = correlated_covariance(sd, correlation)
        for order in itertools.permutations(range(k)):
            assert covariance_outcome(covariance[np.ix_(order, order)]) == ACCEPTED, (trial, order)
        units = 10.0 ** rng.uniform(-6.0, 6.0, k)
        assert covariance_outcome(covariance * np.outer(units, units)) == ACCEPTED, trial


@pytest.mark.parametrize(
    "jacobian, covariance, state_variance, message",
    [
        (np.ones((0, 2)), np.eye(2), np.ones(0), "invalid dimensions for linear uncertainty propagation"),
        (np.ones((1, 2)), np.eye(3), np.ones(1), "invalid dimensions for linear uncertainty propagation"),
        (np.ones((1, 2)), np.eye(2), np.ones(2), "invalid dimensions for linear uncertainty propagation"),
        (np.array([[1.0, np.nan]]), np.eye(2), -np.ones(1), "linear uncertainty inputs must be finite"),
        (np.ones((1, 2)), np.array([[1.0, 0.0], [0.0, np.inf]]), np.ones(1), "linear uncertainty inputs must be finite"),
        (np.ones((1, 2)), np.eye(2), -np.ones(1), "state variances must be nonnegative"),
        (np.ones((1, 2)), np.array([[1.0, 0.5], [0.4, 1.0]]), np.ones(1), "parameter covariance must be symmetric"),
        (np.ones((1, 2)), np.array([[1.0, 2.0], [2.0, 1.0]]), np.ones(1), "parameter covariance must be positive semidefinite"),
        (np.ones((1, 2)), np.array([[1e-16, 0.0], [0.0, -1e-14]]), np.ones(1), "parameter covariance must be positive semidefinite"),
        # Definite at the scale of its largest entry, correlation 1e5.
        (np.ones((1, 2)), np.array([[1e-20, 1e5], [1e5, 1e20]]), np.ones(1), "parameter covariance must be positive semidefinite"),
    ],
)
def test_linear_uncertainty_refusals(jacobian, covariance, state_variance, message):
    with pytest.raises(errors.FitValidationError) as raised:
        linear_uncertainty(jacobian, covariance, state_variance)
    assert str(raised.value) == message
    assert raised.value.code == "fit.invalid_input"
    assert raised.value.operation == "fit"
    assert raised.value.field is None


@pytest.mark.parametrize("shape", [(6,), (1, 2, 3), ()])
def test_jacobian_must_be_two_dimensional(shape):
    with pytest.raises(errors.ValidationError, match="^jacobian must be two-dimensional$"):
        linear_uncertainty(np.ones(shape), np.eye(3), np.ones(2))


# --- argument binding and conversion -----------------------------------------


def notes_of(raised):
    return getattr(raised.value, "__notes__", [])


@pytest.mark.parametrize(
    "call, parameter",
    [
        (lambda: linear_uncertainty(np.ones((2, 3)), np.eye(3), np.ones(2), full_covariance=1), "full_covariance"),
        (lambda: linear_uncertainty(np.ones((2, 3)), np.eye(3), [1.0, 1.0]), "state_variance"),
        # Conversion errors come before the dimension check.
        (lambda: linear_uncertainty(np.ones(6), np.eye(3), np.ones(2, dtype=np.float32)), "state_variance"),
        (lambda: linear_uncertainty(np.ones((2, 3), dtype=np.int64), np.eye(3), np.ones(2)), "jacobian"),
        (lambda: monte_carlo_summary([[1.0, 2.0], [3.0, 4.0]], 0.5), "samples"),
        (lambda: monte_carlo_summary(np.ones((3, 2)), "0.5"), "confidence"),
        (lambda: monte_carlo_summary(np.ones((3, 2)), 0.5, None), "full_covariance"),
        (lambda: monte_carlo_summary(np.ones(3), 0.5, 1), "full_covariance"),
    ],
)
def test_conversion_errors_name_their_parameter(call, parameter):
    with pytest.raises(TypeError) as raised:
        call()
    assert notes_of(raised) == [f"while processing '{parameter}'"]


def test_numpy_bool_and_int_confidence_are_accepted():
    summary = monte_carlo_summary(fresh_samples((10, 3)), 0, np.bool_(True))
    assert summary.covariance.shape == (3, 3)


@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda: linear_uncertainty(),
            "linear_uncertainty() missing 3 required positional arguments: "
            "'jacobian', 'covariance', and 'state_variance'",
        ),
        (
            lambda: linear_uncertainty(1, 2, 3, 4, 5),
            "linear_uncertainty() takes from 3 to 4 positional arguments but 5 were given",
        ),
        (
            lambda: monte_carlo_summary(np.ones((3, 2))),
            "monte_carlo_summary() missing 1 required positional argument: 'confidence'",
        ),
        (
            lambda: monte_carlo_summary(np.ones((3, 2)), 0.5, full=True),
            "monte_carlo_summary() got an unexpected keyword argument 'full'",
        ),
    ],
)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


def test_keyword_calls_bind_like_positional_ones():
    jacobian, covariance, state_variance = random_propagation_inputs()
    by_keyword = linear_uncertainty(
        state_variance=state_variance, covariance=covariance, jacobian=jacobian, full_covariance=True
    )
    np.testing.assert_array_equal(
        by_keyword.covariance, linear_uncertainty(jacobian, covariance, state_variance, True).covariance
    )
    samples = fresh_samples((50, 3))
    np.testing.assert_array_equal(
        monte_carlo_summary(confidence=0.5, samples=samples).lower, monte_carlo_summary(samples, 0.5).lower
    )


# --- the result classes -------------------------------------------------------


def test_text_signatures():
    assert linear_uncertainty.__text_signature__ == "(jacobian, covariance, state_variance, full_covariance=False)"
    assert monte_carlo_summary.__text_signature__ == "(samples, confidence, full_covariance=False)"
    assert linear_uncertainty.__doc__ is None
    assert linear_uncertainty.__self__ is native


@pytest.mark.parametrize(
    "cls, doc, getters",
    [
        (LinearPropagation, "Private result of native delta-method covariance propagation.", ["variance", "covariance"]),
        (
            MonteCarloSummary,
            "Private result of native Monte Carlo summary statistics.",
            ["standard_error", "lower", "upper", "covariance"],
        ),
    ],
)
def test_result_classes(cls, doc, getters):
    assert cls.__doc__ == doc
    assert cls.__module__ == "quandorix._vantor"
    assert cls.__bases__ == (object,)
    assert [name for name in vars(cls) if not name.startswith("__")] == getters
    for name in getters:
        assert vars(cls)[name].__doc__ is None
    with pytest.raises(TypeError):
        cls()
    # No repr of their own.
    assert cls.__repr__ is object.__repr__


def test_getters_return_fresh_writeable_copies():
    jacobian, covariance, state_variance = random_propagation_inputs()
    propagation = linear_uncertainty(jacobian, covariance, state_variance, True)
    summary = monte_carlo_summary(fresh_samples((20, 3)), 0.5, True)
    for result, name in [
        (propagation, "variance"),
        (propagation, "covariance"),
        (summary, "standard_error"),
        (summary, "lower"),
        (summary, "upper"),
        (summary, "covariance"),
    ]:
        first = getattr(result, name)
        assert first.dtype == np.float64 and first.flags.c_contiguous and first.flags.writeable
        kept = first.copy()
        first[...] = -1.0
        second = getattr(result, name)
        assert second is not first
        np.testing.assert_array_equal(second, kept)
    with pytest.raises(AttributeError):
        propagation.variance = np.zeros(5)
    with pytest.raises(AttributeError):
        summary.extra = 1


def test_results_are_read_concurrently():
    summary = monte_carlo_summary(fresh_samples((200, 3)), 0.9, True)
    expected = summary.covariance
    failures = []
    barrier = threading.Barrier(8)

    def work():
        barrier.wait()
        for _ in range(200):
            if not np.array_equal(summary.covariance, expected):
                failures.append(1)

    threads = [threading.Thread(target=work) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not failures
