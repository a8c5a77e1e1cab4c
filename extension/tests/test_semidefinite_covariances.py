"""Covariances that are semidefinite in exact arithmetic pass linear_uncertainty.

A covariance with a zero eigenvalue (a fit's pseudoinverse where two
parameters enter only through a combination, an exactly singular Gram
matrix) has that eigenvalue rounded to a tiny number of either sign; it is
propagated as J C J^T. A clearly negative eigenvalue is still refused, with
the texts of the check.
"""

import numpy as np
import pytest

import quandorix.errors as errors
from quandorix._vantor import fit_least_squares, linear_uncertainty
from seeded_draws import Draws

NOT_SEMIDEFINITE = "parameter covariance must be positive semidefinite"


def _propagation_reference(jacobian, covariance):
    """diag(J C J^T) and the size of its terms, sum |J_ij C_jk J_ik|."""
    product = np.einsum("ij,jk,ik->i", jacobian, covariance, jacobian, optimize=False)
    size = np.einsum("ij,jk,ik->i", np.abs(jacobian), np.abs(covariance), np.abs(jacobian),
                     optimize=False)
    return product, size


def _combination_fit(seed):
    """a0*x0 + a1*x1 + a2*x2*t - y at 20 points: x0 and x1 enter only as
    a0*x0 + a1*x1, so J^T J has rank 2 and its pseudoinverse a zero
    eigenvalue."""
    rng = np.random.default_rng(seed)
    a = rng.uniform(0.5, 2.0, 3) * rng.choice([-1.0, 1.0], 3)
    t = np.linspace(0.0, 1.0, 20)
    y = rng.normal(size=20)

    def residuals(x):
        return a[0] * x[0] + a[1] * x[1] + a[2] * x[2] * t - y

    result = fit_least_squares(residuals, rng.normal(size=3), np.full(3, -np.inf),
                               np.full(3, np.inf))
    return a, result


def test_the_covariance_of_every_rank_deficient_fit_propagates():
    for seed in range(200):
        a, result = _combination_fit(seed)
        covariance = result.parameter_covariance
        # Rank 2: one eigenvalue is rounding.
        eigenvalues = np.linalg.eigvalsh(covariance)
        assert abs(eigenvalues[0]) <= 1e-12 * eigenvalues[-1], seed
        jacobian = np.vstack([result.jac, np.eye(3), [[a[1], -a[0], 1.0]]])
        propagated = linear_uncertainty(jacobian, covariance, np.zeros(len(jacobian)),
                                        full_covariance=True)
        expected, size = _propagation_reference(jacobian, covariance)
        assert np.all(np.abs(propagated.variance - np.maximum(expected, 0.0)) <= 1e-13 * size), seed
        full = jacobian @ covariance @ jacobian.T
        np.testing.assert_allclose(propagated.covariance, full, rtol=0,
                                   atol=1e-13 * np.abs(full).max())


def _integer_gram(rng, k, rank):
    # Integer products and sums (NumPy's integer matmul, no BLAS) far below
    # 2^53: every entry is exact.
    factor = rng.integers(-9, 10, size=(k, rank))
    return (factor @ factor.T).astype(np.float64)


def test_exactly_singular_integer_gram_matrices_propagate_exactly():
    rng = np.random.default_rng(2009)
    for k in range(3, 41):
        for _ in range(53):
            rank = int(rng.integers(1, k))
            gram = _integer_gram(rng, k, rank)
            jacobian = rng.integers(-3, 4, size=(4, k))
            propagated = linear_uncertainty(jacobian.astype(np.float64), gram, np.zeros(4))
            # Integer inputs: J C J^T is an integer far below 2^53, exact in
            # any order of summation.
            exact = np.einsum("ij,jk,ik->i", jacobian, gram.astype(np.int64), jacobian)
            assert propagated.variance.tolist() == exact.astype(np.float64).tolist(), (k, rank)


def test_exactly_singular_gram_matrices_of_large_order_propagate_exactly():
    # From order 64 on, the zero eigenvalues of some of these come out as a
    # cluster of rounding that the eigenvalue test must split; integer
    # factors of seeded draws, their products formed in int64 (never BLAS).
    draws = Draws(41)
    for k in (64, 96, 128, 160, 200):
        for tenth in range(1, 10):
            rank = tenth * k // 10
            factor = draws.integers(-9, 10, size=(k, rank))
            gram = factor @ factor.T
            jacobian = draws.integers(-3, 4, size=(4, k))
            propagated = linear_uncertainty(jacobian.astype(np.float64), gram.astype(np.float64),
                                            np.zeros(4), full_covariance=True)
            # Every partial sum of J C J^T is an integer far below 2^53.
            exact = (jacobian @ gram @ jacobian.T).astype(np.float64)
            assert propagated.variance.tolist() == np.diag(exact).tolist(), (k, rank)
            assert propagated.covariance.tolist() == exact.tolist(), (k, rank)


def test_the_worked_singular_gram_matrix():
    gram = np.array([[41.0, 73.0, -33.0], [73.0, 130.0, -60.0], [-33.0, -60.0, 90.0]])
    propagated = linear_uncertainty(np.eye(3), gram, np.zeros(3), full_covariance=True)
    assert propagated.variance.tolist() == [41.0, 130.0, 90.0]
    assert propagated.covariance.tolist() == gram.tolist()


@pytest.mark.parametrize("covariance", [
    [[1.0, 2.0], [2.0, 1.0]],
    [[0.0, 1.0], [1.0, 1.0]],
    [[-1.0]],
    # A singular correlation matrix less 1e-9 on its diagonal.
    [[1.0 - 1e-9, 1.0, 1.0], [1.0, 1.0 - 1e-9, 1.0], [1.0, 1.0, 1.0 - 1e-9]],
    # A zero-variance parameter coupled to another, in either order: no
    # coupling to it is possible beyond rounding.
    [[4.0, 1e-3, 0.0], [1e-3, 0.0, 0.0], [0.0, 0.0, 1.0]],
    [[0.0, 1e-7], [1e-7, 1.0]],
    [[1.0, 1e-7], [1e-7, 0.0]],
])
def test_clearly_indefinite_covariances_are_refused(covariance):
    covariance = np.array(covariance)
    k = len(covariance)
    with pytest.raises(errors.FitValidationError) as raised:
        linear_uncertainty(np.ones((2, k)), covariance, np.zeros(2))
    assert str(raised.value) == NOT_SEMIDEFINITE


def test_a_singular_gram_matrix_less_a_clear_margin_is_refused():
    rng = np.random.default_rng(7)
    gram = _integer_gram(rng, 10, 4)
    for delta, refused in [(1e-14, False), (1e-9, True)]:
        lowered = gram - delta * np.diag(np.diag(gram))
        if refused:
            with pytest.raises(errors.FitValidationError, match=NOT_SEMIDEFINITE):
                linear_uncertainty(np.eye(10), lowered, np.zeros(10))
        else:
            linear_uncertainty(np.eye(10), lowered, np.zeros(10))


def test_asymmetry_keeps_its_own_text():
    gram = np.array([[41.0, 73.0, -33.0], [73.0, 130.0, -60.0], [-33.0, -60.0 + 1e-6, 90.0]])
    with pytest.raises(errors.FitValidationError, match="parameter covariance must be symmetric"):
        linear_uncertainty(np.eye(3), gram, np.zeros(3))
