"""A picture of a fit: data, fitted curves with their band, and residuals.

matplotlib is an optional dependency (``pip install 'quandorix[plot]'``); it
is imported only when a plot is drawn. The figure is built with the
object-oriented API (`matplotlib.figure.Figure`), never through pyplot, so
drawing touches no global state, needs no interactive backend and may run
in several threads at once.
"""

from __future__ import annotations

from collections.abc import Sequence
from typing import TYPE_CHECKING, Any

import numpy as np

if TYPE_CHECKING:
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure

__all__ = ["plot_fit"]

_INSTALL_HINT = "plotting needs matplotlib: pip install 'quandorix[plot]'"

# Axis labels of the volume units (the text renders with matplotlib's
# default font, which has the angstrom sign and the superscript three).
_VOLUME_LABELS = {"J/bar": "V (J/bar)", "cm3/mol": "V (cm³/mol)", "A3": "V (Å³)"}


def _matplotlib() -> Any:
    """The matplotlib modules the plot uses, or ImportError saying how to install them."""
    try:
        import matplotlib
        from matplotlib import cm, colors
        from matplotlib.figure import Figure
    except ImportError as error:
        raise ImportError(_INSTALL_HINT) from error
    return matplotlib, cm, colors, Figure


def _temperature_groups(temperature: np.ndarray, tolerance: float) -> list[np.ndarray]:
    """Indices of the observations in each temperature group, coolest first.

    Sorted temperatures start a new group where one exceeds the previous by
    more than `tolerance` (K), so that the few kelvin a measured temperature
    wanders along one isotherm keep it in its group.
    """
    order = np.argsort(temperature, kind="stable")
    breaks = np.flatnonzero(np.diff(temperature[order]) > tolerance) + 1
    return [np.sort(group) for group in np.split(order, breaks)]


def _filled(x: Any) -> np.ndarray:
    return np.ma.filled(np.ma.asarray(x, dtype=float), np.nan)


def _curve(volume: np.ndarray, points: int) -> np.ndarray:
    # The data's own range and a little beyond, so the end points sit on the
    # curve rather than at its tip.
    low, high = float(np.min(volume)), float(np.max(volume))
    margin = 0.02 * (high - low) if high > low else 0.01 * abs(high)
    return np.linspace(low - margin, high + margin, points)


def plot_fit(result: Any, *, confidence: float = 0.95, scaled: bool = False,
             axes: Sequence[Axes] | None = None, points: int = 200,
             temperature_tolerance: float = 10.0, cmap: Any = "plasma") -> Figure:
    """Draw a fit: the data, the fitted P-V curve(s) with their confidence
    band, and the weighted residuals.

    The upper panel shows the observed pressures against the observed
    volumes with error bars of one sigma (sigma_P vertical, sigma_V
    horizontal where the fit had volume errors), and the fitted model's
    pressure over the data's volume range with the band of `confidence`
    from `result.predict`. For a thermal model the observations are split
    into temperature groups, and each group gets the isotherm at its mean
    temperature; points, curves and bands are coloured by temperature, with
    a colorbar. The lower panel shows the weighted residuals
    (P_obs - P_fit) / sigma_P against the observed pressure.

    Parameters
    ----------
    result : FitResult
        The fit, as `quandorix.fit` returns it.
    confidence : float, optional
        Confidence level of the band (default 0.95), passed to
        `result.predict`.
    scaled : bool, optional
        Scale the band by the reduced chi-square (`result.predict`'s
        `scaled`); default False, the sigmas taken as true.
    axes : sequence of two matplotlib Axes, optional
        The (upper, lower) axes to draw into; the figure returned is theirs.
        Default: a new figure of two panels.
    points : int, optional
        Number of volumes along each fitted curve (default 200).
    temperature_tolerance : float, optional
        Temperatures (K) that differ by at most this from their neighbour
        once sorted are one group (default 10 K). Thermal fits only.
    cmap : str or matplotlib Colormap, optional
        The colormap of the temperatures (default "plasma"; its brightest
        15 % is left out so that every isotherm shows on white).

    Returns
    -------
    matplotlib.figure.Figure
        The figure; save it with ``figure.savefig(path)``. It is not
        registered with pyplot: to show it in a pyplot window, draw into
        axes made by pyplot (`axes`), or display it in Jupyter as it is.

    Raises
    ------
    ImportError
        When matplotlib is not installed; the message says how to install
        it.

    Notes
    -----
    The band is that of the fitted curve (the delta method over the
    parameter covariance), not of a new observation; with precise data it
    can be thinner than the line.

    Examples
    --------
    >>> figure = result.plot()                                 # doctest: +SKIP
    >>> figure.savefig("fit.png", dpi=150)                     # doctest: +SKIP
    """
    matplotlib, cm, colors, Figure = _matplotlib()
    data = result.data
    model = result.model
    pressure = np.asarray(data.pressure, dtype=float)
    volume = np.asarray(data.volume, dtype=float)
    pressure_sigma = np.broadcast_to(np.asarray(data.pressure_sigma, dtype=float), pressure.shape)
    volume_sigma = (None if data.volume_sigma is None else
                    np.broadcast_to(np.asarray(data.volume_sigma, dtype=float), volume.shape))
    weighted = np.asarray(result.weighted_residuals, dtype=float)

    if axes is None:
        figure = Figure(figsize=(6.4, 6.4), layout="constrained")
        grid = figure.add_gridspec(2, 1, height_ratios=(3, 1))
        upper, lower = figure.add_subplot(grid[0]), figure.add_subplot(grid[1])
    else:
        upper, lower = axes
        figure = upper.figure
    band_label = f"{confidence:.0%} band" + (" (scaled)" if scaled else "")

    def draw(rows: np.ndarray, colour: Any, temperature: float | None) -> None:
        upper.errorbar(volume[rows], pressure[rows], yerr=pressure_sigma[rows],
                       xerr=None if volume_sigma is None else volume_sigma[rows],
                       fmt="o", markersize=4, color=colour, ecolor=colour, elinewidth=1,
                       capsize=2, label="data", zorder=3)
        grid_volume = _curve(volume[rows], points)
        arguments = (grid_volume,) if temperature is None else (grid_volume, temperature)
        band = result.predict("pressure", *arguments, confidence=confidence, scaled=scaled)
        upper.fill_between(grid_volume, _filled(band.lower), _filled(band.upper), color=colour,
                           alpha=0.25, linewidth=0, label=band_label, zorder=1)
        upper.plot(grid_volume, _filled(band.value), color=colour, linewidth=1.5,
                   label="fit", zorder=2)
        lower.plot(pressure[rows], weighted[rows], "o", markersize=4, color=colour, zorder=3)

    temperature = None if data.temperature is None else np.asarray(data.temperature, dtype=float)
    if temperature is None:
        draw(np.arange(pressure.size), "C0", None)
        upper.legend(handles=_legend_handles(band_label, "C0"), loc="upper right")
    else:
        groups = _temperature_groups(temperature, temperature_tolerance)
        means = [float(np.mean(temperature[rows])) for rows in groups]
        low, high = min(means), max(means)
        if low == high:
            low, high = low - 0.5, high + 0.5
        # The colormap's bright end is almost white: the hottest isotherm
        # stops short of it to stay visible.
        colormap = colors.ListedColormap(
            matplotlib.colormaps.get_cmap(cmap)(np.linspace(0.0, 0.85, 256)))
        mappable = cm.ScalarMappable(norm=colors.Normalize(low, high), cmap=colormap)
        for rows, mean in zip(groups, means):
            draw(rows, mappable.to_rgba(mean), mean)
        figure.colorbar(mappable, ax=[upper, lower], label="T (K)")
        # One legend entry per kind of artist, in a neutral colour.
        upper.legend(handles=_legend_handles(band_label, "0.3"), loc="upper right")

    volume_label = _VOLUME_LABELS.get(model.volume_unit, f"V ({model.volume_unit})")
    upper.set_xlabel(volume_label)
    upper.set_ylabel("P (GPa)")
    title = model.model_name
    if temperature is not None:
        title += f" over {model.isotherm.model_name}"
    upper.set_title(f"{title}: {pressure.size} points, reduced χ² = {result.reduced_chi2:.3g}")
    lower.axhline(0.0, color="0.4", linewidth=0.8, zorder=1)
    lower.set_xlabel("P (GPa)")
    lower.set_ylabel(r"$(P_\mathrm{obs} - P_\mathrm{fit})\,/\,\sigma_P$")
    return figure


def _legend_handles(band_label: str, colour: Any) -> list[Any]:
    from matplotlib.lines import Line2D
    from matplotlib.patches import Patch

    return [Line2D([], [], marker="o", markersize=4, linestyle="none", color=colour,
                   label="data"),
            Line2D([], [], color=colour, linewidth=1.5, label="fit"),
            Patch(color=colour, alpha=0.25, linewidth=0, label=band_label)]
