"""Robust fits with latent volumes whose loss leaves the model parameters
(almost) no information once the latent volumes are profiled out.

With a small margin, arctan weights the rows of the outlying observations
down to nearly nothing; a point whose pressure row is so weighted, or whose
whitened volume row is, gives the latent volume all that is left of it. The
information for the model parameters, D S D with S = A - B C^-1 B^T and D
the inverse square roots of diag(A), is then small beside the 1 of D A D,
and in the directions no inlier determines it is nothing but the rounding
of that difference: eigenvalues of about 1e-16 of either sign. Such a
complement is semidefinite by construction, so its rounding must not be
taken for an indefinite matrix and refuse the covariance of a fit that has
run to its end.

The inputs are literals (the fitted models' parameters and their P-V
observations, drawn once), so that nothing here depends on NumPy's
generators or elementary functions."""

import numpy as np
import pytest

from quandorix import _vantor as native
from quandorix._vantor import RtEos

NAMES = ["V0", "K0", "K0_prime"]


def factors(flat):
    return np.array(flat).reshape(-1, 2, 2)


CASES = {
    # Vinet, independent errors, margin 1.21: two of the four pressures are
    # outliers, so the two inliers determine two combinations of V0, K0 and
    # K0' and the third is rounding (scaled eigenvalues about 3e-3, 3e-4 and
    # 1e-18).
    "two_inliers": dict(
        model=RtEos.vinet, determined=2,
        start=[23.20044658962569, 310.09246926406564, 5.02713154869842],
        lower=[11.129723011799644, 1.0, -10.0],
        upper=[44.51889204719858, 2000.0, 20.0],
        pressure=[15.654622348292577, 84.0114539818095, 105.14127835465068, 160.2591469472317],
        volume=[21.13731931747432, 18.393681175470842, 17.979674775294107, 16.756808620989005],
        pressure_sigma=[0.05855784860889049] * 4,
        volume_sigma=[0.05049257808253409, 0.0439185480989228, 0.042880943582484315,
                      0.03980953322290951],
        observation_cholesky=None, f_scale=1.2118749395592583),
    # Vinet, P-V errors correlated (rho = 0.54), margin 0.30: one inlier
    # determines one combination; the other two are rounding (scaled
    # eigenvalues about 4e-2, 2e-16 and 3e-17).
    "correlated_one_inlier": dict(
        model=RtEos.vinet, determined=1,
        start=[34.267125505837164, 98.87002016101162, 5.757404611229888],
        lower=[18.819170115787507, 1.0, -10.0],
        upper=[75.27668046315003, 2000.0, 20.0],
        pressure=[6.279644159620204, 4.3452806166075035, 6.777439897953728, 13.928410199420753],
        volume=[37.62880074023198, 36.223429232774095, 35.61897090806764, 34.03784117072889],
        pressure_sigma=[0.04975075707477342] * 4,
        volume_sigma=[0.011032178595239707, 0.010623942238472612, 0.010439772301665656,
                      0.009980186831557197],
        observation_cholesky=factors([
            0.04975075707477342, 0.0, 0.006014352680172212, 0.009248595914827854,
            0.04975075707477342, 0.0, 0.005791796690412823, 0.008906359513478306,
            0.04975075707477342, 0.0, 0.00569139376967693, 0.008751964503419106,
            0.04975075707477342, 0.0, 0.005440844063646273, 0.008366680648134766]),
        f_scale=0.2996932216846146),
    # NaturalStrain3, P-V errors correlated (rho = 0.2), margin 0.005: no
    # observation is left to the model parameters, and every eigenvalue of
    # the scaled complement is rounding (below 1e-14).
    "correlated_all_rounding": dict(
        model=RtEos.natural_strain3, determined=0,
        start=[101.59989140705333, 255.6929054427285, 4.605923305144871],
        lower=[47.36645706320556, 1.0, -10.0],
        upper=[189.46582825282223, 2000.0, 20.0],
        pressure=[30.555485234080475, 62.80615685051175, 98.54025914919481, 102.0389308110575],
        volume=[82.89803961953913, 80.33305762252722, 77.48582278371833, 74.93273067823594],
        pressure_sigma=[0.10447430385930119] * 4,
        volume_sigma=[0.009478714371836365, 0.009185444928231883, 0.00885964757499373,
                      0.008569498494404524],
        observation_cholesky=factors([
            0.10447430385930119, 0.0, 0.0018952633278864351, 0.009287303325552908,
            0.10447430385930119, 0.0, 0.0018366242762335313, 0.008999956099755737,
            0.10447430385930119, 0.0, 0.0017714812883037128, 0.008680737825685216,
            0.10447430385930119, 0.0, 0.0017134661513886682, 0.008396447950987769]),
        f_scale=0.005231697949240381),
}


def fit(case):
    arrays = {key: np.array(case[key]) for key in
              ("start", "lower", "upper", "pressure", "volume", "pressure_sigma", "volume_sigma")}
    result = native.fit_rt_eos_native(
        case["model"](*arrays["start"]), NAMES, arrays["start"], arrays["lower"], arrays["upper"],
        arrays["pressure"], arrays["volume"], arrays["pressure_sigma"],
        volume_sigma=arrays["volume_sigma"], observation_cholesky=case["observation_cholesky"],
        loss="arctan", f_scale=case["f_scale"])
    return result, arrays


def scaled_profiled_information(jacobian, k):
    """D (A - B C^-1 B^T) D of the information J^T J, D = diag(A)^-1/2, by
    LAPACK: the complement the covariance is the pseudoinverse of."""
    information = jacobian.T @ jacobian
    a, b, c = information[:k, :k], information[:k, k:], information[k:, k:]
    d = 1.0 / np.sqrt(np.diag(a))
    return (a - b @ np.linalg.solve(c, b.T)) * np.outer(d, d), d


@pytest.mark.parametrize("name", CASES)
def test_a_fit_whose_profiled_information_is_rounding_returns_its_result(name):
    case = CASES[name]
    result, arrays = fit(case)
    k, n = len(NAMES), arrays["pressure"].size

    assert result.x.shape == (k + n,) and np.all(np.isfinite(result.x))
    assert np.all(arrays["lower"] <= result.x[:k]) and np.all(result.x[:k] <= arrays["upper"])
    assert np.all(result.x[k:] > 0)
    assert np.isfinite(result.cost) and result.status > 0
    np.testing.assert_allclose(
        result.predicted_pressure,
        case["model"](*result.x[:k]).pressure_array(result.x[k:]), rtol=1e-12)

    covariance = result.parameter_covariance
    assert covariance.shape == (k, k) and np.all(np.isfinite(covariance))
    np.testing.assert_array_equal(covariance, covariance.T)
    assert np.all(np.diag(covariance) >= 0)

    # The combinations the inliers determine keep their variances: for the
    # eigenvectors U of the scaled complement with eigenvalues Lambda well
    # above rounding, Lambda^1/2 U^T (D^-1 C D^-1) U Lambda^1/2 = I. The
    # rounding directions are orthogonal to U to rounding; the pseudoinverse
    # drops them or gives them variances of up to 1e17, and in the latter
    # case the matrix C itself carries the determined variances only to its
    # own rounding, eps * max|D^-1 C D^-1|, which the tolerance allows for.
    complement, d = scaled_profiled_information(result.jac, k)
    eigenvalues, vectors = np.linalg.eigh(complement)
    kept = eigenvalues > 1e-9
    assert np.count_nonzero(kept) == case["determined"]
    assert np.all(np.abs(eigenvalues[~kept]) < 1e-13)
    scaled_covariance = covariance / np.outer(d, d)
    whitened = vectors[:, kept] * np.sqrt(eigenvalues[kept])
    carried = 64 * k * np.finfo(float).eps * np.max(np.abs(scaled_covariance))
    np.testing.assert_allclose(
        whitened.T @ scaled_covariance @ whitened, np.eye(whitened.shape[1]), rtol=0,
        atol=1e-6 + carried * np.max(eigenvalues[kept], initial=0.0))
