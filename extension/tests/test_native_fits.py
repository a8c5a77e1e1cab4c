"""fit_rt_eos_native and fit_thermal_eos_native: the published quartz P-V
table fitted with BM3 (its published parameters, SciPy on the same
problem, the same fit in SI units), latent coordinates and
Cholesky-whitened errors against the same problem solved densely by SciPy,
thermal fits recovering their models (a Mie-Gruneisen-Debye and an
asymptotic power-law model), the observation checks and the entry
points' edge cases."""

import pathlib
import threading

import numpy as np
import pytest
from scipy.optimize import least_squares

from quandorix import _vantor as native
from quandorix._vantor import RtEos, ThermalEos
from quandorix.errors import FitEosNumericalError, FitEosValidationError, FitValidationError

fit_rt = native.fit_rt_eos_native
fit_thermal = native.fit_thermal_eos_native
INF = np.inf
AVOGADRO = 6.02214076e23

# Alpha-quartz at 22 pressures (Angel et al. 1997, see the file's header):
# P and its sigma in GPa, V and its sigma in A^3 per cell of three SiO2.
DATA = np.loadtxt(pathlib.Path(__file__).parent / "data" / "quartz_angel1997.csv", delimiter=",")
P_OBS, V_OBS, SIGMA_P, SIGMA_V = DATA.T
# The published BM3 fit: V0 = 112.981(2) A^3, K0 = 37.12(9) GPa, K0' = 5.99(4).
PUBLISHED = np.array([112.981, 37.12, 5.99])
PUBLISHED_ESD = np.array([0.002, 0.09, 0.04])
BM3_NAMES = ["V0", "K0", "K0_prime"]
START = np.array([112.0, 30.0, 5.0])
LOWER = np.array([50.0, 1.0, -10.0])
UPPER = np.array([200.0, 500.0, 20.0])


def bm3_pressure(v, v0, k0, kp):
    """The third-order Birch-Murnaghan isotherm, written out for SciPy."""
    x = v / v0
    return 1.5 * k0 * (x ** (-7 / 3) - x ** (-5 / 3)) * (1 + 0.75 * (kp - 4) * (x ** (-2 / 3) - 1))


def scipy_fit(residuals, x0, lower, upper):
    return least_squares(residuals, x0, bounds=(lower, upper), method="trf",
                         ftol=1e-8, xtol=1e-8, gtol=1e-8)


def leading_covariance(jacobian, k):
    """The k x k block of inv(J^T J): the covariance of the model parameters
    with the latent coordinates profiled out."""
    return np.linalg.inv(jacobian.T @ jacobian)[:k, :k]


def standard_errors(covariance):
    return np.sqrt(np.diag(covariance))


def bm3_fit(pressure=P_OBS, volume=V_OBS, sigma_p=SIGMA_P, sigma_v=None, **kwargs):
    return fit_rt(RtEos.bm3(*START), BM3_NAMES, START, LOWER, UPPER, pressure, volume, sigma_p,
                  volume_sigma=sigma_v, **kwargs)


# ---- the quartz P-V table ---------------------------------------------------------


@pytest.mark.parametrize("latent_volumes", [False, True], ids=["pressure_errors", "volume_errors"])
def test_bm3_fit_of_the_quartz_table_gives_the_published_parameters(latent_volumes):
    # With errors in P only, and with errors in P and V (the true volumes
    # fitted as latent coordinates), as the published fit treats them.
    result = bm3_fit(sigma_v=SIGMA_V if latent_volumes else None)
    assert result.success
    deviation = np.abs(result.x[:3] - PUBLISHED)
    assert np.all(deviation <= PUBLISHED_ESD), (result.x[:3], deviation)
    assert np.all(standard_errors(result.parameter_covariance) > 0)


@pytest.mark.parametrize("latent_volumes", [False, True], ids=["pressure_errors", "volume_errors"])
def test_bm3_fit_of_the_quartz_table_matches_scipy(latent_volumes):
    n = P_OBS.size
    result = bm3_fit(sigma_v=SIGMA_V if latent_volumes else None)
    assert result.success
    params, covariance = result.x[:3], result.parameter_covariance
    errors = standard_errors(covariance)

    if latent_volumes:
        def residuals(x):
            v = x[3:]
            return np.concatenate([(bm3_pressure(v, *x[:3]) - P_OBS) / SIGMA_P,
                                   (v - V_OBS) / SIGMA_V])
        x0 = np.concatenate([START, V_OBS])
        lower = np.concatenate([LOWER, np.full(n, 2.2250738585072014e-308)])
        upper = np.concatenate([UPPER, np.full(n, INF)])
    else:
        def residuals(x):
            return (bm3_pressure(V_OBS, *x) - P_OBS) / SIGMA_P
        x0, lower, upper = START, LOWER, UPPER
    reference = scipy_fit(residuals, x0, lower, upper)
    reference_covariance = leading_covariance(reference.jac, 3)
    # The same minimum to a small fraction of each standard error, and the
    # same covariance to the accuracy of two finite-difference Jacobians
    # (compared as correlations, since the variances span seven decades).
    assert np.all(np.abs(params - reference.x[:3]) < 1e-3 * errors), (params, reference.x[:3])
    reference_errors = standard_errors(reference_covariance)
    np.testing.assert_allclose(errors, reference_errors, rtol=1e-4)
    np.testing.assert_allclose(covariance / np.outer(errors, errors),
                               reference_covariance / np.outer(reference_errors, reference_errors),
                               rtol=0, atol=1e-6)
    assert result.cost == pytest.approx(reference.cost, rel=1e-6)
    assert result.x.shape == (3 + n * latent_volumes,)
    np.testing.assert_allclose(result.predicted_pressure,
                               bm3_pressure(result.x[3:] if latent_volumes else V_OBS, *params),
                               rtol=1e-12, atol=1e-12)


@pytest.mark.parametrize("latent_volumes", [False, True], ids=["pressure_errors", "volume_errors"])
def test_the_same_fit_in_pascal_and_cubic_metres_per_mole_gives_the_converted_result(
        latent_volumes):
    # A volume of A^3 per cell of three formula units in m^3/mol, GPa in Pa.
    to_si = np.array([1e-30 * AVOGADRO / 3, 1e9, 1.0])
    v_scale, p_scale = to_si[0], 1e9
    result = bm3_fit(sigma_v=SIGMA_V if latent_volumes else None)
    si = fit_rt(RtEos.bm3(*(START * to_si)), BM3_NAMES, START * to_si, LOWER * to_si,
                UPPER * to_si, P_OBS * p_scale, V_OBS * v_scale, SIGMA_P * p_scale,
                volume_sigma=SIGMA_V * v_scale if latent_volumes else None)
    assert si.success
    np.testing.assert_allclose(si.x[:3] / to_si, result.x[:3], rtol=1e-7)
    si_errors = standard_errors(si.parameter_covariance) / to_si
    # The eigenvalues of the information matrix span some 1e36 in these
    # units, yet K0's standard error stays about 7e7 Pa (9e7 with latent
    # volumes) and K0_prime's about 0.03 (0.05): neither is dropped by the
    # pseudoinverse.
    np.testing.assert_allclose(si_errors, standard_errors(result.parameter_covariance),
                               rtol=1e-5)
    assert 1e7 < si_errors[1] * 1e9 < 1e9


# ---- thermal fits ----------------------------------------------------------------

# MgO-like numbers: BM3 isotherm with a Mie-Gruneisen-Debye thermal pressure,
# Tr = 300 K. Volumes are in J/bar per mole, so V0 = 11.248 stands for ten
# times MgO's molar volume (MgO's 11.248 cm^3/mol is 1.1248 J/bar); pressures
# in GPa.
MGD_ISOTHERM = (11.248, 160.2, 3.99)
MGD_THERMAL = dict(tr=300.0, theta0=773.0, gamma0=1.5, q=1.5, n=2.0)


def mgd(v0=11.248, k0=160.2, kp=3.99, gamma0=1.5, q=1.5):
    return ThermalEos.mie_gruneisen_debye(RtEos.bm3(v0, k0, kp), 300.0, 773.0, gamma0, q, 2.0)


def test_thermal_fit_recovers_the_model_of_noisy_p_v_t_data():
    rng = np.random.default_rng(7)
    truth = mgd()
    volume = np.tile(np.linspace(8.5, 11.2, 12), 4)
    temperature = np.repeat([300.0, 1000.0, 1700.0, 2400.0], 12)
    sigma = np.full(volume.size, 0.05)
    pressure = truth.evaluate_array("pressure", volume, temperature) + rng.normal(0, 0.05, volume.size)
    names = ["rt_eos.K0", "rt_eos.K0_prime", "gamma0", "q"]
    start = np.array([150.0, 4.5, 1.2, 1.0])
    result = fit_thermal(mgd(k0=150.0, kp=4.5, gamma0=1.2, q=1.0), names, start,
                         np.array([50.0, 1.0, 0.1, -5.0]), np.array([400.0, 10.0, 5.0, 5.0]),
                         pressure, volume, temperature, sigma)
    assert result.success
    errors = standard_errors(result.parameter_covariance)
    assert np.all(np.abs(result.x - [160.2, 3.99, 1.5, 1.5]) < 3 * errors), (result.x, errors)
    fitted = mgd(11.248, *result.x)
    np.testing.assert_allclose(result.predicted_pressure,
                               fitted.evaluate_array("pressure", volume, temperature), rtol=1e-13)


def asymptotic_power_law(k0=160.2, kp=3.99, gamma0=1.524, a=0.6):
    return ThermalEos.asymptotic_power_law_mie_gruneisen_debye(
        RtEos.bm3(11.248, k0, kp), 300.0, 773.0, gamma0, a, 2.5, 2.0)


def test_a_thermal_fit_of_an_asymptotic_power_law_model_recovers_it_from_noisy_data():
    # Synthetic P-V-T data of a known model with Gaussian noise of the stated
    # sigma, fitted from a start well away from it: the parameters come back
    # within three standard errors and the predicted pressures are those of
    # the model built from the fitted values.
    rng = np.random.default_rng(11)
    truth = np.array([160.2, 3.99, 1.524, 0.6])
    volume = np.tile(np.linspace(8.5, 11.2, 12), 5)
    temperature = np.repeat([300.0, 800.0, 1300.0, 1800.0, 2300.0], 12)
    sigma = np.full(volume.size, 0.05)
    pressure = (asymptotic_power_law(*truth).evaluate_array("pressure", volume, temperature)
                + rng.normal(0.0, 0.05, volume.size))
    start = np.array([140.0, 4.6, 1.2, 0.4])
    result = fit_thermal(
        asymptotic_power_law(*start), ["rt_eos.K0", "rt_eos.K0_prime", "gamma0", "a"], start,
        np.array([50.0, 1.0, 0.1, 0.0]), np.array([400.0, 10.0, 5.0, 1.0]), pressure, volume,
        temperature, sigma)
    assert result.success
    errors = standard_errors(result.parameter_covariance)
    assert np.all(errors > 0)
    assert np.all(np.abs(result.x - truth) < 3 * errors), (result.x, errors)
    np.testing.assert_allclose(
        result.predicted_pressure,
        asymptotic_power_law(*result.x).evaluate_array("pressure", volume, temperature),
        rtol=1e-13)
    # Noise of the stated size: the reduced chi-square is near 1.
    chi2 = np.sum(((pressure - result.predicted_pressure) / sigma) ** 2)
    assert 0.6 < chi2 / (volume.size - 4) < 1.5


# A closed-form thermal model for the dense SciPy comparisons:
# P = BM3(V) + alpha_KT*(T - Tr), in GPa with alpha_KT in GPa/K; no energy
# enters, so the volumes (J/bar per mole, MgO-like numbers) only set the scale
# of the isotherm.
LINEAR_NAMES = ["rt_eos.V0", "rt_eos.K0", "alpha_KT"]
LINEAR_TRUTH = np.array([11.25, 160.0, 0.006])
LINEAR_START = np.array([11.0, 140.0, 0.004])
LINEAR_LOWER = np.array([5.0, 10.0, -1.0])
LINEAR_UPPER = np.array([20.0, 400.0, 1.0])


def linear_model(v0, k0, alpha):
    return ThermalEos.linear_thermal_pressure(RtEos.bm3(v0, k0, 4.0), 300.0, alpha)


def linear_pressure(v, t, v0, k0, alpha):
    return bm3_pressure(v, v0, k0, 4.0) + alpha * (t - 300.0)


def correlated_observations(n, seed):
    """States near the truth, with errors of a known covariance per observation
    (correlated P, V and T) and its Cholesky factors."""
    rng = np.random.default_rng(seed)
    v_true = np.linspace(9.0, 11.2, n)
    t_true = np.linspace(400.0, 2000.0, n)[rng.permutation(n)]
    sigma = np.array([0.3, 0.01, 15.0])
    correlation = np.array([[1.0, 0.5, 0.3], [0.5, 1.0, -0.2], [0.3, -0.2, 1.0]])
    covariance = correlation * np.outer(sigma, sigma)
    factors = np.array([np.linalg.cholesky(covariance * (1 + 0.1 * i)) for i in range(n)])
    errors = np.einsum("nij,nj->ni", factors, rng.normal(size=(n, 3)))
    p = linear_pressure(v_true, t_true, *LINEAR_TRUTH) + errors[:, 0]
    return p, v_true + errors[:, 1], t_true + errors[:, 2], sigma, factors


def dense_thermal_reference(p, v, t, sigmas, factors, latent_v, latent_t):
    """The same residual model solved by SciPy over the full parameter vector."""
    n = p.size

    def residuals(x):
        offset = 3
        vv, tt = v, t
        if latent_v:
            vv, offset = x[offset:offset + n], offset + n
        if latent_t:
            tt = x[offset:offset + n]
        e = [linear_pressure(vv, tt, *x[:3]) - p]
        if latent_v:
            e.append(vv - v)
        if latent_t:
            e.append(tt - t)
        if factors is not None:
            return np.concatenate(np.linalg.solve(factors, np.array(e).T[:, :, None])[:, :, 0].T)
        scales = [sigmas[0]] + [sigmas[1]] * latent_v + [sigmas[2]] * latent_t
        return np.concatenate([ei / s for ei, s in zip(e, scales)])

    groups = [v] * latent_v + [t] * latent_t
    x0 = np.concatenate([LINEAR_START, *groups])
    lower = np.concatenate([LINEAR_LOWER, np.full(n * len(groups), 2.2250738585072014e-308)])
    upper = np.concatenate([LINEAR_UPPER, np.full(n * len(groups), INF)])
    return scipy_fit(residuals, x0, lower, upper)


@pytest.mark.parametrize(
    "latent_v, latent_t, whitened",
    [(True, False, False), (False, True, False), (True, True, False), (True, True, True)],
    ids=["latent_volumes", "latent_temperatures", "both", "cholesky_whitened"])
def test_latent_coordinates_and_whitened_errors_match_the_dense_scipy_solution(
        latent_v, latent_t, whitened):
    n = 25
    p, v, t, sigma, factors = correlated_observations(n, seed=3)
    result = fit_thermal(
        linear_model(*LINEAR_START), LINEAR_NAMES, LINEAR_START, LINEAR_LOWER, LINEAR_UPPER,
        p, v, t, np.full(n, sigma[0]),
        volume_sigma=np.full(n, sigma[1]) if latent_v else None,
        temperature_sigma=np.full(n, sigma[2]) if latent_t else None,
        # Given as (n, 3, 3): read in logical order.
        observation_cholesky=factors if whitened else None)
    reference = dense_thermal_reference(p, v, t, sigma, factors if whitened else None,
                                        latent_v, latent_t)
    assert result.success and reference.success
    assert result.x.shape == reference.x.shape == (3 + n * (latent_v + latent_t),)
    covariance = result.parameter_covariance
    errors = standard_errors(covariance)
    assert np.all(np.abs(result.x[:3] - reference.x[:3]) < 1e-3 * errors)
    np.testing.assert_allclose(result.x[3:], reference.x[3:], rtol=1e-6)
    np.testing.assert_allclose(covariance, leading_covariance(reference.jac, 3), rtol=1e-4)
    np.testing.assert_allclose(result.fun, reference.fun, rtol=0, atol=1e-4)


def test_factors_equal_to_the_standard_deviations_give_the_unwhitened_fit():
    n = 12
    p, v, t, sigma, _ = correlated_observations(n, seed=5)
    plain = dict(pressure_sigma=np.full(n, sigma[0]), volume_sigma=np.full(n, sigma[1]),
                 temperature_sigma=np.full(n, sigma[2]))
    args = (linear_model(*LINEAR_START), LINEAR_NAMES, LINEAR_START, LINEAR_LOWER, LINEAR_UPPER,
            p, v, t)
    unwhitened = fit_thermal(*args, **plain)
    diagonal = np.tile(np.diag(sigma).ravel(), n)
    whitened = fit_thermal(*args, **plain, observation_cholesky=diagonal)
    np.testing.assert_array_equal(whitened.x, unwhitened.x)
    np.testing.assert_array_equal(whitened.parameter_covariance, unwhitened.parameter_covariance)


def test_isothermal_whitened_fit_matches_scipy():
    n = P_OBS.size
    # Errors of the table's typical size (0.009 GPa, 0.0105 A^3), correlated.
    sp, sv, rho = np.median(SIGMA_P), np.median(SIGMA_V), 0.4
    factor = np.linalg.cholesky(np.array([[sp ** 2, rho * sp * sv], [rho * sp * sv, sv ** 2]]))
    result = bm3_fit(sigma_v=SIGMA_V, observation_cholesky=np.tile(factor.ravel(), n))

    def residuals(x):
        e = np.array([bm3_pressure(x[3:], *x[:3]) - P_OBS, x[3:] - V_OBS])
        return np.linalg.solve(factor, e).ravel()

    reference = scipy_fit(residuals, np.concatenate([START, V_OBS]),
                          np.concatenate([LOWER, np.full(n, 2.2250738585072014e-308)]),
                          np.concatenate([UPPER, np.full(n, INF)]))
    errors = standard_errors(result.parameter_covariance)
    assert np.all(np.abs(result.x[:3] - reference.x[:3]) < 1e-3 * errors)
    np.testing.assert_allclose(result.parameter_covariance, leading_covariance(reference.jac, 3),
                               rtol=1e-4)


# ---- observation checks ------------------------------------------------------------

N = 4
GOOD = dict(pressure=np.linspace(0.0, 3.0, N), volume=np.linspace(113.0, 104.0, N),
            pressure_sigma=np.full(N, 0.01))
LENGTHS = "EOS observation arrays must have the same non-zero length"
VALUES = "EOS observations and uncertainties must be finite and valid"
CHOLESKY_VALUES = "observation Cholesky factors have invalid dimensions or values"


def with_value(name, index, value):
    array = GOOD[name].copy()
    array[index] = value
    return {name: array}


def identity_factors(d, n=N):
    return np.tile(np.eye(d).ravel(), n)


def factors_with(first):
    factors = identity_factors(2)
    factors[:4] = np.array(first, dtype=float).ravel()
    return factors


RT_CHECKS = [
    (dict(pressure=np.empty(0), volume=np.empty(0), pressure_sigma=np.empty(0)), LENGTHS),
    (dict(pressure_sigma=np.full(N - 1, 0.01)), LENGTHS),
    (dict(volume=np.full(N + 1, 100.0)), LENGTHS),
    (with_value("volume", 2, 0.0), VALUES),
    (with_value("pressure_sigma", 1, -0.01), VALUES),
    (with_value("pressure", 0, np.nan), VALUES),
    (with_value("volume", 3, np.inf), VALUES),
    (dict(volume_sigma=np.full(N - 1, 0.01)),
     "volume_sigma must contain one positive finite value per observation"),
    (dict(volume_sigma=np.array([0.01, 0.0, 0.01, 0.01])),
     "volume_sigma must contain one positive finite value per observation"),
    (dict(volume_sigma=np.full(N, 0.01), observation_cholesky=np.empty(0)), CHOLESKY_VALUES),
    (dict(volume_sigma=np.full(N, 0.01), observation_cholesky=identity_factors(3)), CHOLESKY_VALUES),
    (dict(volume_sigma=np.full(N, 0.01), observation_cholesky=factors_with([[2, 0.5], [1, 3]])),
     "observation Cholesky factors must be lower triangular"),
    (dict(volume_sigma=np.full(N, 0.01), observation_cholesky=factors_with([[0, 0], [1, 3]])),
     "observation Cholesky factors must have positive diagonals"),
    # Factors without latent volumes fail before the parameter vectors are looked at.
    (dict(observation_cholesky=identity_factors(2), initial=np.ones(2)),
     "correlated pressure-volume errors require latent volumes"),
    (dict(upper=np.array([200.0, 500.0])),
     "EOS initial parameters and bounds must have the same non-zero length"),
    (dict(initial=np.empty(0), lower=np.empty(0), upper=np.empty(0)),
     "EOS initial parameters and bounds must have the same non-zero length"),
]


def rt_call(**changes):
    arguments = dict(model=RtEos.bm3(*START), parameter_names=BM3_NAMES, initial=START,
                     lower=LOWER, upper=UPPER, **GOOD)
    arguments.update(changes)
    return fit_rt(**arguments)


@pytest.mark.parametrize("changes, message", RT_CHECKS)
def test_observation_checks_in_order(changes, message):
    with pytest.raises(FitValidationError) as caught:
        rt_call(**changes)
    assert str(caught.value) == message
    assert caught.value.code == "fit.invalid_input" and caught.value.operation == "fit"


def test_accepted_observations():
    # Zero and negative pressures are observations like any other, and an
    # upper entry of -0.0 in a factor is a zero.
    factors = factors_with([[2, -0.0], [1, 3]])
    result = rt_call(pressure=np.array([0.0, -0.5, 1.0, 2.0]), volume_sigma=np.full(N, 0.01),
                     observation_cholesky=factors)
    assert result.x.shape == (3 + N,)


def test_a_volume_below_the_latent_lower_bound_is_refused_by_the_solver():
    with pytest.raises(FitValidationError):
        rt_call(**with_value("volume", 0, 1e-310), volume_sigma=np.full(N, 0.01))


THERMAL_GOOD = dict(pressure=np.linspace(1.0, 9.0, N), volume=np.linspace(11.0, 10.0, N),
                    temperature=np.linspace(400.0, 1600.0, N), pressure_sigma=np.full(N, 0.1))


def thermal_call(**changes):
    arguments = dict(model=linear_model(*LINEAR_START), parameter_names=LINEAR_NAMES,
                     initial=LINEAR_START, lower=LINEAR_LOWER, upper=LINEAR_UPPER,
                     **THERMAL_GOOD)
    arguments.update(changes)
    return fit_thermal(**arguments)


@pytest.mark.parametrize("changes, message", [
    (dict(temperature=np.full(N - 1, 500.0)),
     "temperature must contain one positive finite value per observation"),
    (dict(temperature=np.array([500.0, 0.0, 600.0, 700.0])),
     "temperature must contain one positive finite value per observation"),
    (dict(temperature_sigma=np.array([1.0, 1.0, np.nan, 1.0])),
     "temperature_sigma must contain one positive finite value per observation"),
    (dict(volume_sigma=np.full(N, 0.01), observation_cholesky=identity_factors(3),
          initial=np.ones(1)),
     "correlated pressure-volume-temperature errors require latent coordinates"),
    (dict(volume_sigma=np.full(N, 0.01), temperature_sigma=np.full(N, 1.0),
          observation_cholesky=identity_factors(2)), CHOLESKY_VALUES),
])
def test_thermal_observation_checks(changes, message):
    with pytest.raises(FitValidationError, match=f"^{message}$"):
        thermal_call(**changes)


def test_thermal_fit_with_latent_temperatures_only():
    result = thermal_call(temperature_sigma=np.full(N, 5.0))
    assert result.x.shape == (3 + N,)
    assert result.fun.shape == (2 * N,)
    assert result.jac.shape == (2 * N, 3 + N)
    assert result.parameter_covariance.shape == (3, 3)
    assert result.predicted_pressure.shape == (N,)
    # Latent temperatures occupy their own block: point i's columns are 3 + i.
    jac = result.jac
    assert np.all(jac[:N, 3:][~np.eye(N, dtype=bool)] == 0)


# ---- entry points ------------------------------------------------------------------


def test_text_signatures():
    assert fit_rt.__text_signature__ == (
        "(model, parameter_names, initial, lower, upper, pressure, volume, pressure_sigma, "
        'volume_sigma=None, observation_cholesky=None, loss="linear", f_scale=1.0, '
        "max_nfev=None)")
    assert fit_thermal.__text_signature__ == (
        "(model, parameter_names, initial, lower, upper, pressure, volume, temperature, "
        "pressure_sigma, volume_sigma=None, temperature_sigma=None, observation_cholesky=None, "
        'loss="linear", f_scale=1.0, max_nfev=None)')


def test_argument_binding():
    with pytest.raises(TypeError) as caught:
        rt_call(parameter_names="V0")
    assert "while processing 'parameter_names'" in caught.value.__notes__
    with pytest.raises(TypeError) as caught:
        rt_call(pressure=list(GOOD["pressure"]))
    assert "while processing 'pressure'" in caught.value.__notes__
    with pytest.raises(OverflowError) as caught:
        rt_call(max_nfev=-1)
    assert "while processing 'max_nfev'" in caught.value.__notes__
    with pytest.raises(TypeError):
        rt_call(model=linear_model(*LINEAR_START))
    with pytest.raises(TypeError):
        thermal_call(model=RtEos.bm3(*START))
    with pytest.raises(TypeError):
        fit_rt(RtEos.bm3(*START), BM3_NAMES, START, LOWER, UPPER)


def test_name_count_mismatch_surfaces_at_the_first_evaluation_after_the_observation_checks():
    with pytest.raises(FitValidationError,
                       match="^native EOS parameter names and values have different lengths$"):
        rt_call(parameter_names=["V0", "K0"])
    with pytest.raises(FitValidationError, match=f"^{VALUES}$"):
        rt_call(parameter_names=["V0", "K0"], **with_value("volume", 0, -1.0))


def test_loss_is_parsed_before_the_fit():
    with pytest.raises(FitValidationError, match="^unsupported loss function: Huber$"):
        rt_call(loss="Huber", **with_value("volume", 0, -1.0))
    robust = bm3_fit(loss="huber", f_scale=2.0)
    assert robust.success


def test_budget_is_the_solvers():
    with pytest.raises(FitValidationError):
        rt_call(max_nfev=0)
    stopped = bm3_fit(max_nfev=2)
    assert not stopped.success and stopped.status == 0
    # A stopped solve still has its model, predictions and covariance.
    assert stopped.parameter_covariance.shape == (3, 3)
    assert stopped.predicted_pressure.shape == P_OBS.shape


def test_arrays_of_any_shape_are_read_in_row_major_order():
    flat = bm3_fit()
    shaped = bm3_fit(pressure=P_OBS[:18].reshape(3, 6), volume=V_OBS[:18].reshape(3, 6),
                     sigma_p=SIGMA_P[:18].reshape(6, 3))
    reference = bm3_fit(pressure=P_OBS[:18], volume=V_OBS[:18], sigma_p=SIGMA_P[:18])
    np.testing.assert_array_equal(shaped.x, reference.x)
    assert shaped.predicted_pressure.shape == (18,)
    assert not np.array_equal(flat.x, shaped.x)


def test_result_of_a_latent_fit():
    result = bm3_fit(sigma_v=SIGMA_V)
    n = P_OBS.size
    assert result.x.shape == (3 + n,)
    assert result.parameter_covariance.shape == (3, 3)
    assert result.predicted_pressure.shape == (n,)
    assert result.jac.shape == (2 * n, 3 + n)
    # Stored, not recomputed: two reads are equal arrays, not the same one.
    first, second = result.parameter_covariance, result.parameter_covariance
    assert first is not second
    np.testing.assert_array_equal(first, second)


def test_a_parameter_driven_out_of_its_domain_fails_with_the_models_error():
    with pytest.raises(FitEosValidationError) as caught:
        rt_call(initial=np.array([112.0, 0.0, 5.0]), lower=np.array([50.0, 0.0, -10.0]))
    error = caught.value
    assert (error.code, error.operation, error.field) == ("eos.invalid_parameter", "fit", "K0")
    assert str(error) == "invalid parameter K0: must be positive and finite"


def test_a_non_finite_predicted_pressure_is_a_numerical_failure():
    # Volumes so small that the BM3 pressure overflows.
    with pytest.raises(FitEosNumericalError) as caught:
        rt_call(volume=np.full(N, 1e-200))
    assert caught.value.code == "eos.non_finite_result"


def test_inputs_are_copied_and_concurrent_fits_agree():
    expected = bm3_fit(sigma_v=SIGMA_V).x
    results = [None] * 4

    def work(i):
        pressure = P_OBS.copy()
        results[i] = bm3_fit(pressure=pressure, sigma_v=SIGMA_V).x
        pressure[:] = 0.0

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for x in results:
        np.testing.assert_array_equal(x, expected)
