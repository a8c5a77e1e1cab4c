"""Where a fit stops does not depend on the units of its residuals: the
solver's cost-change and gradient tests scale with the cost below a cost of
1, and are the classic ones from 1 up, where results keep every bit."""

import json

import numpy as np
import pytest

from quandorix import _vantor as native

import convergence_cases as cases

RECORDED = json.loads(cases.RECORDS.read_text())


@pytest.mark.recorded_bits
@pytest.mark.parametrize("name", sorted(cases.CASES))
def test_fits_whose_cost_stays_at_least_1_keep_every_bit(name):
    result = cases.CASES[name]()
    assert result.cost >= 1.0
    assert cases.digest(result) == RECORDED[name]


@pytest.mark.recorded_bits
def test_the_recorded_fits_are_the_cases():
    assert sorted(RECORDED) == sorted(cases.CASES)


@pytest.mark.parametrize("scale", [1.0, 1e-4, 1e-8], ids=["1", "1e-4", "1e-8"])
def test_scaled_residuals_reach_the_certified_solution(scale):
    # Below a cost of 1 (the plain residuals give about 0.062) the
    # tolerances follow the cost: 1e-8 times the residuals is the same fit.
    result = cases.unbounded_fit(cases.saturation_residuals(scale), cases.SATURATION_START)
    assert result.success
    np.testing.assert_allclose(result.x, cases.SATURATION_SOLUTION, rtol=1e-8)


def test_one_pressure_sigma_at_any_scale_gives_the_same_quartz_fit():
    # One sigma for every point only scales the cost (13.1 at 0.01 GPa,
    # 1.3e-7 at 100 GPa); the minimum is the same.
    n = cases.QUARTZ.shape[0]
    fits = [cases.quartz_fit(np.full(n, sigma)) for sigma in (1e-2, 1.0, 100.0)]
    assert all(f.success for f in fits)
    for f in fits[1:]:
        np.testing.assert_allclose(f.x, fits[0].x, rtol=1e-8)


def offset_pair(x):
    return np.array([x[0] - 0.5, 2.0 * (x[0] - 0.5)])


@pytest.mark.parametrize("loss", ["soft_l1", "huber", "cauchy"])
@pytest.mark.parametrize("f_scale", [1e-20, 2.0 ** -511], ids=["1e-20", "2^-511"])
def test_a_margin_far_below_the_residuals_still_reaches_the_root(loss, f_scale):
    # The residuals (-0.4, -0.8) at x0 are far beyond the margin: the cost
    # and its gradient are of the order of the margin, and no absolute
    # tolerance may read that as convergence.
    result = native.fit_least_squares(offset_pair, np.array([0.1]), np.array([-1.0]),
                                      np.array([1.0]), loss=loss, f_scale=f_scale)
    assert result.success
    assert result.x[0] == pytest.approx(0.5, abs=1e-8)


def test_arctan_flat_to_double_precision_ends_by_the_step_test_at_the_start():
    # arctan's cost is C^2 * pi/4 per residual so far beyond the margin: no
    # trial point lowers it, and the 24 rejected attempts end by xtol.
    result = native.fit_least_squares(offset_pair, np.array([0.1]), np.array([-1.0]),
                                      np.array([1.0]), loss="arctan", f_scale=1e-20)
    assert (result.status, result.x[0]) == (3, 0.1)


@pytest.mark.parametrize("loss", ["soft_l1", "huber", "cauchy"])
def test_a_native_robust_fit_is_the_same_at_a_scaled_margin(loss):
    # Sigmas 1e10 times larger and a margin 1e10 times smaller leave every
    # z = (f/C)^2 as it is and multiply the cost by 1e-20: the same fit.
    sigma = cases.QUARTZ[:, 2]
    plain = cases.quartz_fit(sigma, loss=loss)
    scaled = cases.quartz_fit(sigma * 1e10, loss=loss, f_scale=1e-10)
    assert plain.success and scaled.success and scaled.cost < 1e-18
    np.testing.assert_allclose(scaled.x, plain.x, rtol=1e-8)
