"""fit_least_squares and LeastSquaresResult, against closed forms and SciPy."""

import threading

import numpy as np
import pytest
from scipy.optimize import least_squares

from quandorix import _vantor as native
from quandorix.errors import FitError, FitValidationError

fit = native.fit_least_squares
INF = np.inf


def unbounded(n):
    return np.full(n, -INF), np.full(n, INF)


def scipy_fit(residuals, x0, lower, upper, loss="linear", f_scale=1.0):
    return least_squares(residuals, x0, bounds=(lower, upper), method="trf", loss=loss,
                         f_scale=f_scale, ftol=1e-8, xtol=1e-8, gtol=1e-8)


# Linear model y = X @ beta with a closed-form least-squares solution.
LINEAR_X = np.column_stack([np.ones(7), np.arange(7.0), np.arange(7.0) ** 2])
LINEAR_Y = np.array([1.1, 2.9, 7.2, 12.8, 21.1, 31.2, 42.7])


def linear_residuals(beta):
    return LINEAR_X @ beta - LINEAR_Y


def rosenbrock(x):
    return np.array([10.0 * (x[1] - x[0] ** 2), 1.0 - x[0]])


# Exponential decay y = 2.5 exp(-1.3 t) + 0.2 with small noise and three outliers.
DECAY_T = np.linspace(0.0, 4.0, 25)
DECAY_Y = 2.5 * np.exp(-1.3 * DECAY_T) + 0.2 + 0.01 * np.sin(7.0 * DECAY_T)
DECAY_Y[[3, 11, 19]] += [1.5, -1.0, 2.0]


def decay_residuals(p):
    return p[0] * np.exp(-p[1] * DECAY_T) + p[2] - DECAY_Y


def test_linear_fit_matches_the_closed_form_and_scipy():
    lower, upper = unbounded(3)
    result = fit(linear_residuals, np.zeros(3), lower, upper)
    exact = np.linalg.solve(LINEAR_X.T @ LINEAR_X, LINEAR_X.T @ LINEAR_Y)
    reference = scipy_fit(linear_residuals, np.zeros(3), lower, upper)
    # Both stop once the cost changes by less than 1e-8 of itself: the
    # parameters are then good to about 1e-8.
    np.testing.assert_allclose(result.x, exact, rtol=1e-7)
    np.testing.assert_allclose(reference.x, exact, rtol=1e-7)
    assert result.cost == pytest.approx(reference.cost, rel=1e-12)
    assert result.success and reference.success
    assert isinstance(result.status, int) and 1 <= result.status <= 4
    np.testing.assert_allclose(result.fun, linear_residuals(result.x), rtol=0, atol=1e-12)
    np.testing.assert_allclose(result.jac, LINEAR_X, rtol=1e-6, atol=1e-6)
    # Linear model: the covariance is (X^T X)^-1.
    np.testing.assert_allclose(result.parameter_covariance, np.linalg.inv(LINEAR_X.T @ LINEAR_X),
                               rtol=1e-5)


def test_rank_deficient_covariance_is_the_pseudoinverse():
    # Two parameters that enter only as their sum: J^T J is singular, and the
    # covariance is its Moore-Penrose pseudoinverse, as NumPy computes it.
    t = np.linspace(0.0, 1.0, 7)

    def residuals(x):
        return (x[0] + x[1]) * t + x[2] - (2.0 * t + 0.5)

    lower, upper = unbounded(3)
    result = fit(residuals, np.array([0.3, 0.2, 0.0]), lower, upper)
    assert result.success
    jac = result.jac
    np.testing.assert_allclose(result.parameter_covariance, np.linalg.pinv(jac.T @ jac),
                               rtol=1e-6, atol=1e-9)


@pytest.mark.parametrize("scale, exponent", [(1e-160, 515), (1e-160, 500), (2e-161, 515),
                                             (1e-162, 540)])
def test_proportional_columns_at_a_tiny_scale_give_the_pseudoinverse(scale, exponent):
    # Columns c and c*2^exponent, exactly proportional, with c of order
    # 1e-160: J^T J holds a subnormal diagonal entry beside a normal one, and
    # its pseudoinverse is close to diag(0, 1/(J^T J)[1, 1]), as NumPy
    # computes it.
    t = np.array([1.0, 2.0, 3.0])
    ratio = 2.0**exponent

    def residuals(x):
        return (x[0] * scale + x[1] * (scale * ratio)) * t

    lower, upper = unbounded(2)
    result = fit(residuals, np.zeros(2), lower, upper)
    jac = result.jac
    np.testing.assert_array_equal(jac[:, 1], jac[:, 0] * ratio)
    covariance = result.parameter_covariance
    reference = np.linalg.pinv(jac.T @ jac)
    assert np.all(np.isfinite(covariance))
    np.testing.assert_allclose(covariance, reference, rtol=1e-12,
                               atol=1e-12 * np.abs(reference).max())


def test_rosenbrock_reaches_the_minimum_like_scipy():
    lower, upper = unbounded(2)
    x0 = np.array([-1.2, 1.0])
    result = fit(rosenbrock, x0, lower, upper)
    reference = scipy_fit(rosenbrock, x0, lower, upper)
    np.testing.assert_allclose(result.x, [1.0, 1.0], atol=1e-5)
    np.testing.assert_allclose(reference.x, [1.0, 1.0], atol=1e-5)
    assert result.success and reference.success
    assert result.cost < 1e-10


@pytest.mark.parametrize("loss", ["linear", "soft_l1", "huber", "cauchy", "arctan"])
def test_decay_with_outliers_under_each_loss_matches_scipy(loss):
    lower, upper = unbounded(3)
    x0 = np.array([1.0, 1.0, 0.0])
    result = fit(decay_residuals, x0, lower, upper, loss=loss, f_scale=0.1)
    reference = scipy_fit(decay_residuals, x0, lower, upper, loss=loss, f_scale=0.1)
    assert result.success and reference.success
    np.testing.assert_allclose(result.x, reference.x, rtol=2e-4, atol=2e-4)
    assert result.cost == pytest.approx(reference.cost, rel=1e-6)
    # SciPy's returned Jacobian carries the same loss scaling of its rows.
    np.testing.assert_allclose(result.jac, reference.jac, rtol=1e-3, atol=1e-5)
    if loss != "linear":
        # A robust loss sees through the outliers: the clean model is close.
        np.testing.assert_allclose(result.x, [2.5, 1.3, 0.2], rtol=0.05, atol=0.02)


def test_bounded_decay_ends_on_the_bound_like_scipy():
    x0 = np.array([1.0, 0.5, 0.0])
    lower = np.array([-INF, 0.0, -INF])
    upper = np.array([INF, 0.9, INF])
    result = fit(decay_residuals, x0, lower, upper, loss="soft_l1", f_scale=0.1)
    reference = scipy_fit(decay_residuals, x0, lower, upper, loss="soft_l1", f_scale=0.1)
    assert result.success and reference.success
    assert result.x[1] == 0.9
    np.testing.assert_allclose(result.x, reference.x, rtol=1e-4, atol=1e-4)


def test_budget_exhaustion_is_a_result_not_an_error():
    lower, upper = unbounded(2)
    result = fit(rosenbrock, np.array([-1.2, 1.0]), lower, upper, max_nfev=3)
    assert result.status == 0 and result.success is False
    assert result.message == "The maximum number of function evaluations is exceeded."
    assert result.nfev == 3


def test_evaluation_counts_exclude_the_finite_differences():
    calls = []

    def counted(x):
        calls.append(x.copy())
        return rosenbrock(x)

    lower, upper = unbounded(2)
    result = fit(counted, np.array([-1.2, 1.0]), lower, upper)
    # Two evaluations per column per Jacobian, the final recomputation included.
    assert len(calls) == result.nfev + 4 * result.njev


def test_structured_fit_matches_the_dense_fit():
    # Two globals (a, b) and one latent coordinate per point: y = a + b*exp(-u).
    v = np.array([0.1, 0.5, 0.9, 1.4, 2.0, 2.7])
    y = np.array([3.05, 2.18, 1.63, 1.21, 0.86, 0.71])

    def residuals(x):
        u = x[2:]
        return np.concatenate([(x[0] + x[1] * np.exp(-u) - y) / 0.1, (u - v) / 0.05])

    x0 = np.concatenate([[0.5, 2.0], v])
    lower, upper = unbounded(8)
    dense = fit(residuals, x0, lower, upper)
    structured = fit(residuals, x0, lower, upper, global_parameter_count=2, point_count=6,
                     latent_coordinate_count=1)
    reference = scipy_fit(residuals, x0, lower, upper)
    np.testing.assert_allclose(structured.x, dense.x, rtol=1e-8, atol=1e-8)
    np.testing.assert_allclose(structured.x, reference.x, rtol=1e-5, atol=1e-5)
    assert structured.jac.shape == (12, 8)
    np.testing.assert_allclose(structured.jac, dense.jac, rtol=1e-6, atol=1e-6)
    # The latent columns hold nonzeros only in their own point's rows.
    assert structured.jac[0, 3] == 0.0 and structured.jac[6, 3] == 0.0
    assert dense.parameter_covariance.shape == (8, 8)
    profiled = structured.parameter_covariance
    assert profiled.shape == (2, 2)
    # Profiling the latent coordinates out leaves the global block of the
    # full inverse.
    full = np.linalg.inv(structured.jac.T @ structured.jac)
    np.testing.assert_allclose(profiled, full[:2, :2], rtol=1e-6)


def test_result_getters_copy_and_shape():
    lower, upper = unbounded(4)

    def residuals(x):
        return np.array([[x[0] - 1.0, x[1] - 2.0], [x[2] - 3.0, x[3] - 4.0], [x[0] + x[3], 0.0]])

    result = fit(residuals, np.zeros((2, 2)), lower, upper)
    assert result.x.shape == (4,)
    assert result.fun.shape == (6,)
    assert result.jac.shape == (6, 4)
    first = result.x
    first[:] = 99.0
    assert not np.array_equal(result.x, first)
    assert result.x.flags.c_contiguous and result.x.flags.writeable
    a, b = result.parameter_covariance, result.parameter_covariance
    assert a is not b and np.array_equal(a, b) and a.shape == (4, 4)
    assert result.predicted_pressure is None
    assert result.success is (result.status > 0)
    assert isinstance(result.nfev, int) and isinstance(result.njev, int)
    assert isinstance(result.message, str) and isinstance(result.cost, float)
    with pytest.raises(AttributeError):
        result.x = None
    with pytest.raises(TypeError):
        native.LeastSquaresResult()
    assert type(result).__doc__ == "Private SciPy-compatible view of a native least-squares result."
    assert type(result).x.__doc__ is None
    assert type(result).parameter_covariance.__doc__ == (
        "Leading model-parameter covariance after profiling latent coordinates.")


def test_the_argument_array_is_fresh_at_every_call():
    seen = []

    def vandal(x):
        seen.append(x)
        r = linear_residuals(x)
        x[:] = 1e9
        return r

    lower, upper = unbounded(3)
    result = fit(vandal, np.zeros(3), lower, upper)
    clean = fit(linear_residuals, np.zeros(3), lower, upper)
    np.testing.assert_array_equal(result.x, clean.x)
    assert len({id(x) for x in seen}) > 1 or len(seen) == 1


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({"loss": "Linear"}, "unsupported loss function: Linear"),
        ({"point_count": 3}, "all structured least-squares dimensions must be supplied together"),
        ({"point_count": 3, "loss": "hub"}, "unsupported loss function: hub"),
        ({"global_parameter_count": 1, "point_count": 1}, "all structured least-squares dimensions must be supplied together"),
        ({"global_parameter_count": 3, "point_count": 1, "latent_coordinate_count": 0},
         "structured layout does not match the parameter vector"),
        ({"global_parameter_count": 1, "point_count": 1, "latent_coordinate_count": 1},
         "structured layout does not match the parameter vector"),
        ({"global_parameter_count": 1, "point_count": 2**63, "latent_coordinate_count": 2},
         "structured layout does not match the parameter vector"),
        ({"max_nfev": 0}, "max_evaluations must be positive"),
        ({"f_scale": 0.0}, "f_scale must be positive and finite"),
    ],
)
def test_argument_failures_raise_fit_validation_error(kwargs, message):
    lower, upper = unbounded(3)
    calls = []
    with pytest.raises(FitValidationError) as info:
        fit(lambda x: calls.append(1) or linear_residuals(x), np.zeros(3), lower, upper, **kwargs)
    assert str(info.value) == message
    assert info.value.code == "fit.invalid_input" and info.value.operation == "fit"
    assert calls == []


def test_bounds_are_checked_by_the_solver():
    with pytest.raises(FitValidationError, match="^initial values and bounds must have the same non-zero length$"):
        fit(linear_residuals, np.zeros(3), np.zeros(2), np.ones(3))
    with pytest.raises(FitValidationError, match="^invalid initial value or bounds at parameter 1$"):
        fit(linear_residuals, np.zeros(3), np.array([-1.0, 0.0, -1.0]), np.array([1.0, 0.0, 1.0]))


def test_conversion_errors():
    lower, upper = unbounded(3)
    with pytest.raises(TypeError) as info:
        fit(linear_residuals, [0.0, 0.0, 0.0], lower, upper)
    assert "while processing 'initial'" in info.value.__notes__
    for name in ("loss", "f_scale"):
        with pytest.raises(TypeError) as info:
            fit(linear_residuals, np.zeros(3), lower, upper, **{name: None})
        assert f"while processing '{name}'" in info.value.__notes__
    with pytest.raises(OverflowError):
        fit(linear_residuals, np.zeros(3), lower, upper, max_nfev=-1)
    with pytest.raises(TypeError):
        fit(linear_residuals, np.zeros(3), lower, upper, point_count=2.0)
    none_given = fit(linear_residuals, np.zeros(3), lower, upper, max_nfev=None,
                     global_parameter_count=None, point_count=None, latent_coordinate_count=None)
    keywords = fit(residual_function=linear_residuals, initial=np.zeros(3), lower=lower, upper=upper)
    np.testing.assert_array_equal(none_given.x, keywords.x)


class UnprintableError(Exception):
    def __str__(self):
        raise RuntimeError("no text")


def _raise(exception):
    def residuals(x):
        raise exception

    return residuals


@pytest.mark.parametrize(
    "function, message",
    [
        (_raise(ValueError("bad")), "ValueError: bad"),
        (_raise(KeyboardInterrupt()), "KeyboardInterrupt: "),
        (_raise(UnprintableError()), "UnprintableError: <exception str() failed>"),
        (lambda x: [1.0, 2.0], "'list' object is not an instance of 'numpy.ndarray'"),
        (lambda x: None, "'None' is not an instance of 'numpy.ndarray'"),
        (lambda x: np.ones(3, dtype=np.float32), "'numpy.ndarray' object is not an instance of 'numpy.ndarray'"),
        (lambda x: np.array([np.nan, 1.0]), "residual evaluation returned an invalid vector"),
        (lambda x: np.array([]), "residual evaluation returned an invalid vector"),
        # Right at x0, one element longer everywhere else.
        (lambda x: np.ones(2) if x[0] == 0.0 else np.ones(3), "residual evaluation returned an invalid vector"),
    ],
)
def test_residual_function_failures_raise_fit_error(function, message):
    lower, upper = unbounded(1)
    with pytest.raises(FitError) as info:
        fit(function, np.zeros(1), lower, upper)
    assert str(info.value) == message
    assert info.value.code == "fit.evaluation_failed"


def test_a_non_callable_fails_at_the_first_evaluation():
    lower, upper = unbounded(1)
    with pytest.raises(FitError) as info:
        fit(1, np.zeros(1), lower, upper)
    assert str(info.value).startswith("TypeError: ")
    assert "'int' object is not callable" in str(info.value)


def test_concurrent_fits_agree():
    lower, upper = unbounded(3)
    expected = fit(decay_residuals, np.array([1.0, 1.0, 0.0]), lower, upper, loss="cauchy", f_scale=0.1).x
    results = [None] * 6
    barrier = threading.Barrier(len(results))

    def work(slot):
        barrier.wait()
        results[slot] = fit(decay_residuals, np.array([1.0, 1.0, 0.0]), lower, upper, loss="cauchy",
                            f_scale=0.1).x

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for x in results:
        np.testing.assert_array_equal(x, expected)
