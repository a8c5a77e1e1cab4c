"""The fit's picture: which panels and artists each kind of fit draws, that
it renders with Agg, and the message without matplotlib.

The figures are checked for their contents (axes, error bars, curves,
bands, colours, labels), not their pixels. A small stand-in result with the
fields the plot reads comes first, so that the drawing is tested apart from
the fit; the real fits follow.
"""

import builtins
import dataclasses
import io
import pathlib
import sys
import warnings

import numpy as np
import pytest

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")

from matplotlib.collections import PolyCollection  # noqa: E402
from matplotlib.container import ErrorbarContainer  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402

import quandorix  # noqa: E402
from quandorix import BM3, MieGruneisenDebye  # noqa: E402
from quandorix.plotting import _temperature_groups, plot_fit  # noqa: E402


@dataclasses.dataclass(frozen=True)
class StandInData:
    pressure: np.ndarray
    volume: np.ndarray
    pressure_sigma: np.ndarray
    volume_sigma: np.ndarray | None = None
    temperature: np.ndarray | None = None
    temperature_sigma: np.ndarray | None = None
    observation_cholesky: None = None


@dataclasses.dataclass(frozen=True)
class StandInPrediction:
    value: np.ndarray
    standard_error: np.ndarray
    lower: np.ndarray
    upper: np.ndarray


@dataclasses.dataclass
class StandInResult:
    """What the plot reads of a FitResult; predict gives the model's pressure
    with a made-up standard error and records how it was called."""

    model: object
    data: StandInData
    weighted_residuals: np.ndarray
    reduced_chi2: float = 1.25
    calls: list = dataclasses.field(default_factory=list)

    def predict(self, quantity, a, b=None, confidence=0.95, scaled=False):
        self.calls.append((quantity, np.asarray(a), b, confidence, scaled))
        value = self.model.pressure(a) if b is None else self.model.pressure(a, b)
        error = 0.01 * np.abs(value) + 0.05
        return StandInPrediction(value, error, value - 2.0 * error, value + 2.0 * error)


QUARTZ = BM3(V0=112.98, K0=37.12, K0_prime=5.99, volume_unit="A3")
MGO = MieGruneisenDebye(BM3(V0=11.248, K0=160.2, K0_prime=3.99, volume_unit="cm3/mol"),
                        Tr=300.0, theta0=773.0, gamma0=1.524, q=1.65, n=2.0)


def isothermal_stand_in(volume_sigma):
    pressure = np.linspace(0.5, 8.5, 9)
    volume = QUARTZ.volume(pressure)
    sigma_v = None if volume_sigma is None else np.full(9, volume_sigma)
    data = StandInData(pressure, volume, np.full(9, 0.01), sigma_v)
    return StandInResult(QUARTZ, data, np.linspace(-1.5, 1.5, 9))


def thermal_stand_in():
    # Three isotherms; the middle one's temperatures wander by a few kelvin.
    temperature = np.array([300.0, 300.0, 300.0, 1003.0, 998.0, 999.0, 2000.0, 2000.0])
    pressure = np.array([1.0, 10.0, 20.0, 5.0, 15.0, 25.0, 10.0, 30.0])
    volume = MGO.volume(pressure, temperature)
    data = StandInData(pressure, volume, np.full(8, 0.1), temperature=temperature)
    return StandInResult(MGO, data, np.linspace(-1.0, 1.0, 8))


def render(figure):
    """Draw with Agg; a glyph missing from the font would warn, and fail here."""
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        figure.savefig(io.BytesIO(), format="png", dpi=50)


def errorbars(axes):
    return [c for c in axes.containers if isinstance(c, ErrorbarContainer)]


def bands(axes):
    return [c for c in axes.collections if isinstance(c, PolyCollection)]


def fit_lines(axes):
    return [line for line in axes.lines if line.get_label() == "fit"]


@pytest.mark.parametrize("volume_sigma", [None, 0.01])
def test_isothermal_figure(volume_sigma):
    result = isothermal_stand_in(volume_sigma)
    figure = plot_fit(result, confidence=0.9, scaled=True)
    assert isinstance(figure, Figure)
    upper, lower = figure.axes                       # no colorbar for one isotherm
    (container,) = errorbars(upper)
    assert container.has_yerr and container.has_xerr == (volume_sigma is not None)
    data_line = container.lines[0]
    np.testing.assert_array_equal(data_line.get_xdata(), result.data.volume)
    np.testing.assert_array_equal(data_line.get_ydata(), result.data.pressure)

    (curve,) = fit_lines(upper)
    (band,) = bands(upper)
    assert band.get_label() == "90% band (scaled)"
    # The curve spans the data and is what predict gave, at predict's volumes.
    ((quantity, grid, temperature, confidence, scaled),) = result.calls
    assert (quantity, temperature, confidence, scaled) == ("pressure", None, 0.9, True)
    assert grid.min() < result.data.volume.min() and grid.max() > result.data.volume.max()
    np.testing.assert_array_equal(curve.get_xdata(), grid)
    np.testing.assert_allclose(curve.get_ydata(), QUARTZ.pressure(grid), rtol=1e-12)
    # The band's polygon reaches the limits predict returned.
    band_y = band.get_paths()[0].vertices[:, 1]
    prediction = result.predict("pressure", grid)
    assert band_y.max() == pytest.approx(prediction.upper.max())
    assert band_y.min() == pytest.approx(prediction.lower.min())

    (residuals,) = [line for line in lower.lines if line.get_marker() == "o"]
    np.testing.assert_array_equal(residuals.get_xdata(), result.data.pressure)
    np.testing.assert_array_equal(residuals.get_ydata(), result.weighted_residuals)
    assert (upper.get_xlabel(), upper.get_ylabel()) == ("V (Å³)", "P (GPa)")
    assert lower.get_xlabel() == "P (GPa)" and r"\sigma_P" in lower.get_ylabel()
    assert [text.get_text() for text in upper.get_legend().get_texts()] == [
        "data", "fit", "90% band (scaled)"]
    assert "BM3" in upper.get_title() and "1.25" in upper.get_title()
    render(figure)


def test_thermal_figure_draws_one_isotherm_per_temperature_group():
    result = thermal_stand_in()
    figure = plot_fit(result)
    upper, lower, colorbar = figure.axes
    assert colorbar.get_ylabel() == "T (K)"
    assert len(errorbars(upper)) == 3 and len(bands(upper)) == 3
    # Each group's isotherm is at its mean temperature, coolest first, over
    # the volumes of that group only.
    temperatures = [call[2] for call in result.calls]
    assert temperatures == pytest.approx([300.0, 1000.0, 2000.0])
    grids = [call[1] for call in result.calls]
    assert grids[1].max() == pytest.approx(result.data.volume[3:6].max(), rel=1e-2)
    curves = fit_lines(upper)
    for curve, grid, t in zip(curves, grids, temperatures):
        np.testing.assert_allclose(curve.get_ydata(), MGO.pressure(grid, t), rtol=1e-12)
    # Coloured by temperature: the data, curve and residuals of one group
    # share a colour, and the groups differ.
    colours = [matplotlib.colors.to_rgba(curve.get_color()) for curve in curves]
    assert len(set(colours)) == 3
    for container, colour in zip(errorbars(upper), colours):
        assert matplotlib.colors.to_rgba(container.lines[0].get_color()) == colour
    residuals = [line for line in lower.lines if line.get_marker() == "o"]
    assert [matplotlib.colors.to_rgba(line.get_color()) for line in residuals] == colours
    np.testing.assert_array_equal(np.concatenate([line.get_ydata() for line in residuals]),
                                  result.weighted_residuals)
    assert [text.get_text() for text in upper.get_legend().get_texts()] == [
        "data", "fit", "95% band"]
    assert upper.get_xlabel() == "V (cm³/mol)"
    render(figure)


@pytest.mark.parametrize("temperature, tolerance, groups", [
    ([300.0], 10.0, [[0]]),
    ([1000.0, 300.0, 1009.0, 1018.0, 300.5], 10.0, [[1, 4], [0, 2, 3]]),  # a chain of small steps
    ([1000.0, 300.0, 1009.0, 1018.0, 300.5], 5.0, [[1, 4], [0], [2], [3]]),
    ([500.0, 500.0, 500.0], 0.0, [[0, 1, 2]]),
])
def test_temperature_groups(temperature, tolerance, groups):
    found = _temperature_groups(np.array(temperature), tolerance)
    assert [group.tolist() for group in found] == groups


def test_one_temperature_still_gets_a_colorbar():
    result = thermal_stand_in()
    rows = slice(0, 3)
    data = dataclasses.replace(result.data, **{
        name: getattr(result.data, name)[rows] for name in
        ("pressure", "volume", "pressure_sigma", "temperature")})
    result = StandInResult(MGO, data, result.weighted_residuals[rows])
    figure = plot_fit(result)
    assert len(figure.axes) == 3 and len(fit_lines(figure.axes[0])) == 1
    render(figure)


def test_draws_into_given_axes():
    outer = Figure()
    axes = outer.subplots(1, 2)
    assert plot_fit(isothermal_stand_in(None), axes=axes) is outer
    assert len(outer.axes) == 2 and len(fit_lines(axes[0])) == 1


def test_without_matplotlib_the_error_says_how_to_install_it(monkeypatch):
    for name in [name for name in sys.modules if name.partition(".")[0] == "matplotlib"]:
        monkeypatch.setitem(sys.modules, name, None)
    real_import = builtins.__import__

    def refuse(name, *args, **kwargs):
        if name.partition(".")[0] == "matplotlib":
            raise ModuleNotFoundError(f"No module named {name!r}", name=name)
        return real_import(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", refuse)
    with pytest.raises(ImportError, match=r"pip install 'quandorix\[plot\]'") as caught:
        plot_fit(isothermal_stand_in(None))
    assert isinstance(caught.value.__cause__, ImportError)


# ---- the real fits -------------------------------------------------------------------------

QUARTZ_TABLE = (pathlib.Path(__file__).resolve().parents[2]
                / "extension/tests/data/quartz_angel1997.csv")


@pytest.fixture(scope="module")
def quartz():
    return np.loadtxt(QUARTZ_TABLE, delimiter=",").T


@pytest.mark.parametrize("with_volume_sigma", [False, True])
def test_plot_of_the_quartz_fit(quartz, with_volume_sigma):
    pressure, volume, sigma_p, sigma_v = quartz
    result = quandorix.fit(QUARTZ, pressure=pressure, volume=volume, pressure_sigma=sigma_p,
                           volume_sigma=sigma_v if with_volume_sigma else None)
    figure = result.plot(confidence=0.99)
    upper, lower = figure.axes
    (container,) = errorbars(upper)
    assert container.has_xerr == with_volume_sigma
    (curve,) = fit_lines(upper)
    grid = curve.get_xdata()
    np.testing.assert_array_equal(curve.get_ydata(), result.model.pressure(grid))
    band = result.predict("pressure", grid, confidence=0.99)
    band_y = bands(upper)[0].get_paths()[0].vertices[:, 1]
    assert band_y.max() == pytest.approx(np.max(band.upper))
    assert band_y.min() == pytest.approx(np.min(band.lower))
    (residuals,) = [line for line in lower.lines if line.get_marker() == "o"]
    np.testing.assert_array_equal(residuals.get_ydata(), result.weighted_residuals)
    render(figure)


def test_plot_of_a_thermal_fit():
    # Synthetic MgO data on three isotherms, a little noise, four parameters.
    rng = np.random.default_rng(7)
    temperature = np.repeat([300.0, 1200.0, 2100.0], 6)
    pressure = np.tile(np.linspace(2.0, 40.0, 6), 3)
    volume = MGO.volume(pressure, temperature)
    observed = pressure + rng.normal(0.0, 0.05, pressure.size)
    start = MGO.with_parameters(**{"rt_eos.K0": 150.0, "gamma0": 1.4})
    result = quandorix.fit(start, pressure=observed, volume=volume, temperature=temperature,
                           pressure_sigma=0.05, volume_sigma=np.full(18, 0.002),
                           vary=["rt_eos.V0", "rt_eos.K0", "rt_eos.K0_prime", "gamma0"])
    figure = result.plot()
    upper, lower, colorbar = figure.axes
    assert colorbar.get_ylabel() == "T (K)"
    assert len(fit_lines(upper)) == len(bands(upper)) == len(errorbars(upper)) == 3
    assert all(container.has_xerr for container in errorbars(upper))
    for curve, t in zip(fit_lines(upper), [300.0, 1200.0, 2100.0]):
        np.testing.assert_array_equal(curve.get_ydata(),
                                      result.model.pressure(curve.get_xdata(), t))
    render(figure)
