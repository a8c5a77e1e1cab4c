"""The public fits against the native ones, bit for bit, and what a fit
reports: errors, goodness of fit, the summary, bands and Monte Carlo refits."""

import math
import pathlib
import re

import numpy as np
import pytest
from scipy.stats import norm

import quandorix
from quandorix import (BM3, FitResult, LinearUsUpHugoniot, MieGruneisenDebye, MonteCarloResult,
                       Prediction, _vantor, fit)
from quandorix.errors import FitError, QuandorixError, ValidationError
from quandorix.units import A3_IN_JBAR

R = 8.31446261815324
QUARTZ = pathlib.Path(__file__).resolve().parents[2] / "extension/tests/data/quartz_angel1997.csv"
P, V, SIGMA_P, SIGMA_V = np.loadtxt(QUARTZ, delimiter=",").T
# The demo's start and bounds of the quartz fit.
QUARTZ_START = dict(V0=112.0, K0=30.0, K0_prime=5.0)
QUARTZ_BOUNDS = {"V0": (50.0, 200.0), "K0": (1.0, 500.0), "K0_prime": (-10.0, 20.0)}
# Correlated P-V errors of the quartz points: correlation 0.3.
RHO = 0.3
CHOLESKY_PV = np.zeros((P.size, 2, 2))
CHOLESKY_PV[:, 0, 0] = SIGMA_P
CHOLESKY_PV[:, 1, 0] = RHO * SIGMA_V
CHOLESKY_PV[:, 1, 1] = math.sqrt(1 - RHO**2) * SIGMA_V


def mgo(v0=1.1248, k0=160.2, gamma0=1.524, q=1.65):
    """MgO-like, volumes in J/bar."""
    return MieGruneisenDebye(BM3(V0=v0, K0=k0, K0_prime=3.99), Tr=300.0, theta0=773.0,
                             gamma0=gamma0, q=q, n=2.0)


def thermal_data():
    """24 P-V-T points of an MgO-like model at three temperatures, J/bar,
    with seeded normal errors in P (0.1 GPa), V (5e-4 J/bar) and T (10 K)."""
    rng = np.random.default_rng(20240611)
    t_true = np.repeat([300.0, 1200.0, 2100.0], 8)
    v_true = np.tile(np.linspace(0.95, 1.12, 8), 3)
    p = mgo().pressure(v_true, t_true) + rng.normal(0.0, 0.1, 24)
    return dict(pressure=p, volume=v_true + rng.normal(0.0, 5e-4, 24),
                temperature=t_true + rng.normal(0.0, 10.0, 24), pressure_sigma=np.full(24, 0.1),
                volume_sigma=np.full(24, 5e-4), temperature_sigma=np.full(24, 10.0))


THERMAL = thermal_data()
THERMAL_START = mgo(v0=1.12, k0=150.0, gamma0=1.3, q=1.2)
THERMAL_VARY = ["rt_eos.V0", "rt_eos.K0", "gamma0", "q"]


def quartz_case(volume_sigma=None, cholesky=None):
    public = dict(pressure=P, volume=V, pressure_sigma=SIGMA_P, volume_sigma=volume_sigma,
                  observation_cholesky=cholesky, bounds=QUARTZ_BOUNDS)
    start = np.array(list(QUARTZ_START.values()))
    native = (_vantor.fit_rt_eos_native, (BM3(**QUARTZ_START).native, ["V0", "K0", "K0_prime"],
              start, np.array([50.0, 1.0, -10.0]), np.array([200.0, 500.0, 20.0]), P, V, SIGMA_P),
              dict(volume_sigma=volume_sigma, observation_cholesky=cholesky))
    return BM3(**QUARTZ_START), public, native


def thermal_case(sigmas=(), vary=THERMAL_VARY, start=THERMAL_START,
                 initial=(1.12, 150.0, 1.3, 1.2)):
    d = THERMAL
    chosen = {name: d[name] for name in sigmas}
    public = dict(pressure=d["pressure"], volume=d["volume"], temperature=d["temperature"],
                  pressure_sigma=d["pressure_sigma"], vary=vary, **chosen)
    k = len(vary)
    native = (_vantor.fit_thermal_eos_native,
              (start.native, vary, np.array(initial), np.full(k, -np.inf), np.full(k, np.inf),
               d["pressure"], d["volume"], d["temperature"], d["pressure_sigma"]), chosen)
    return start, public, native


CASES = {
    "quartz, errors in P": quartz_case(),
    "quartz, errors in P and V": quartz_case(SIGMA_V),
    "quartz, correlated errors in P and V": quartz_case(SIGMA_V, CHOLESKY_PV),
    "MgO P-V-T, errors in P": thermal_case(),
    "MgO P-V-T, errors in P and V": thermal_case(("volume_sigma",)),
    "MgO P-V-T, errors in P, V and T": thermal_case(("volume_sigma", "temperature_sigma")),
    # A Cvmax left at None starts from 3nR.
    "MgO P-V-T, Cvmax fitted from None": thermal_case(
        vary=["rt_eos.K0", "Cvmax"], start=mgo(k0=150.0), initial=(150.0, 3.0 * 2.0 * R)),
}


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and a.tobytes() == b.tobytes()


@pytest.fixture(scope="module", params=list(CASES), ids=list(CASES))
def fitted(request):
    start, public, (function, arguments, keywords) = CASES[request.param]
    return fit(start, **public), function(*arguments, **keywords), public, start


def test_public_fit_has_the_native_bits(fitted):
    result, native, public, start = fitted
    assert isinstance(result, FitResult)
    for field in ("x", "cost", "parameter_covariance", "predicted_pressure", "nfev", "status"):
        assert same_bits(getattr(result.native, field), getattr(native, field)), field
    k, n = len(result.names), P.size if "temperature" not in public else 24
    x = native.x
    assert result.parameters == dict(zip(result.names, x[:k].tolist()))
    assert same_bits(result.covariance, native.parameter_covariance)
    errors = np.sqrt(np.diag(native.parameter_covariance))
    assert list(result.errors.values()) == errors.tolist()
    dof = n - k
    assert (result.chi2, result.dof, result.reduced_chi2) == (2 * native.cost, dof,
                                                              2 * native.cost / dof)
    np.testing.assert_allclose(list(result.errors_scaled.values()),
                               errors * math.sqrt(2 * native.cost / dof), rtol=1e-15)
    np.testing.assert_allclose(result.correlation, native.parameter_covariance
                               / np.outer(errors, errors), rtol=1e-14)
    assert same_bits(result.residuals, public["pressure"] - native.predicted_pressure)
    assert same_bits(result.weighted_residuals,
                     (public["pressure"] - native.predicted_pressure) / public["pressure_sigma"])
    assert (result.success, result.message) == (native.success, native.message)

    # The latent coordinates follow the parameters in x, volumes first.
    latent_v = x[k:k + n] if public.get("volume_sigma") is not None else None
    offset = k + (n if latent_v is not None else 0)
    latent_t = x[offset:offset + n] if public.get("temperature_sigma") is not None else None
    for got, expected in ((result.latent_volume, latent_v), (result.latent_temperature, latent_t)):
        assert (got is None) if expected is None else same_bits(got, expected)

    # The fitted model gives the fitted pressures at the fitted states.
    volume = public["volume"] if latent_v is None else latent_v
    if "temperature" in public:
        temperature = public["temperature"] if latent_t is None else latent_t
        pressure = result.model.pressure(volume, temperature)
    else:
        pressure = result.model.pressure(volume)
    assert same_bits(pressure, native.predicted_pressure)
    assert type(result.model) is type(start)


def in_jbar(value, unit):
    """A volume in `unit` in J/bar per mole, as the layer converts it."""
    return value * A3_IN_JBAR if unit == "A3" else value / 10.0


@pytest.mark.parametrize("case, unit", [("quartz", "A3"), ("quartz", "cm3/mol"),
                                        ("MgO", "cm3/mol"), ("MgO", "A3")])
def test_a_volume_unit_gives_the_jbar_fit_converted(case, unit):
    """A fit in another volume unit is the J/bar fit of the converted data
    (start, bounds, sigmas and Cholesky rows of V included), with V0, its
    covariance and the latent volumes converted back."""
    if case == "quartz":
        # The table's numbers taken as volumes in `unit`, errors correlated in P and V.
        def start(volume_unit, convert):
            return BM3(V0=convert(112.0), K0=30.0, K0_prime=5.0, volume_unit=volume_unit)
        volume, volume_sigma, cholesky = V, SIGMA_V, CHOLESKY_PV
        others = dict(pressure=P, pressure_sigma=SIGMA_P)
        vary, name = None, "V0"
        bounds = lambda convert: {"V0": (convert(50.0), convert(200.0))}
    else:
        # The J/bar data set's volumes as numbers in `unit`.
        def start(volume_unit, convert):
            isotherm = BM3(V0=convert(11.2), K0=150.0, K0_prime=3.99, volume_unit=volume_unit)
            return THERMAL_START.with_parameters(isotherm=isotherm)
        volume, volume_sigma = THERMAL["volume"] * 10, THERMAL["volume_sigma"] * 10
        cholesky = None
        others = {key: THERMAL[key] for key in ("pressure", "temperature", "pressure_sigma")}
        vary, name = THERMAL_VARY, "rt_eos.V0"
        bounds = lambda convert: {"rt_eos.V0": (convert(5.0), convert(50.0))}
    same = lambda x: x
    convert = lambda x: in_jbar(x, unit)
    result = fit(start(unit, same), volume=volume, volume_sigma=volume_sigma,
                 observation_cholesky=cholesky, vary=vary, bounds=bounds(same), **others)
    if cholesky is not None:
        cholesky = cholesky.copy()
        cholesky[:, 1, :] = convert(cholesky[:, 1, :])
    reference = fit(start("J/bar", convert), volume=convert(volume),
                    volume_sigma=convert(volume_sigma), observation_cholesky=cholesky, vary=vary,
                    bounds=bounds(convert), **others)
    assert same_bits(result.native.x, reference.native.x)

    back = 1 / convert(1.0)
    for key in result.names:
        expected = reference.parameters[key] * (back if key == name else 1.0)
        assert result.parameters[key] == pytest.approx(expected, rel=1e-15)
    scale = np.where(np.array(result.names) == name, back, 1.0)
    np.testing.assert_allclose(result.covariance, reference.covariance * np.outer(scale, scale),
                               rtol=1e-14)
    np.testing.assert_allclose(result.latent_volume, reference.latent_volume * back, rtol=1e-15)
    assert result.model.volume_unit == unit
    isotherm = result.model.isotherm if case == "MgO" else result.model
    assert isotherm.V0 == result.parameters[name]
    assert same_bits(result.residuals, reference.residuals)


def test_quartz_reproduces_the_published_fit():
    """Angel et al. (1997): V0 = 112.981(2) A^3, K0 = 37.12(9) GPa,
    K0' = 5.99(4), esds scaled by the reduced chi-square."""
    result = fit(BM3(V0=112.0, K0=30.0, K0_prime=5.0, volume_unit="A3"), pressure=P, volume=V,
                 pressure_sigma=SIGMA_P, volume_sigma=SIGMA_V)
    values, esds = result.parameters, result.errors_scaled
    assert (round(values["V0"], 3), round(values["K0"], 2), round(values["K0_prime"], 2)) == \
        (112.981, 37.12, 5.99)
    assert (round(esds["V0"], 3), round(esds["K0"], 2), round(esds["K0_prime"], 2)) == \
        (0.002, 0.09, 0.04)
    assert result.model == BM3(volume_unit="A3", **values)


def numbers(line):
    return [float(word) for word in re.findall(r"[-+]?\d+\.?\d*(?:[eE][-+]?\d+)?|nan", line)]


@pytest.mark.parametrize("loss", ["linear", "huber"])
def test_summary_shows_the_fields(loss):
    result = fit(BM3(**QUARTZ_START, volume_unit="A3"), pressure=P, volume=V,
                 pressure_sigma=SIGMA_P, volume_sigma=SIGMA_V, loss=loss)
    text = result.summary()
    lines = text.splitlines()
    for name in result.names:
        row = next(line for line in lines if line.split()[:1] == [name] and "." in line)
        value, esd, scaled = numbers(row.replace(name, ""))
        assert value == pytest.approx(result.parameters[name], rel=1e-9)
        assert esd == pytest.approx(result.errors[name], rel=1e-4)
        assert scaled == pytest.approx(result.errors_scaled[name], rel=1e-4)
    stats = next(line for line in lines if "dof" in line)
    chi2, dof, reduced = map(float, re.findall(r"= (\S+)", stats))
    assert (chi2, dof, reduced) == (pytest.approx(result.chi2, rel=1e-7), result.dof,
                                    pytest.approx(result.reduced_chi2, rel=1e-7))
    start = lines.index("  correlation") + 2
    shown = [numbers(line.split(None, 1)[1]) for line in lines[start:start + 3]]
    np.testing.assert_allclose(shown, result.correlation, atol=5e-5)
    assert result.message in text and f'loss "{loss}"' in text
    assert ("robust" in text) == (loss != "linear")
    assert "\n" not in repr(result)
    assert f"K0={result.parameters['K0']:.8g} +/- {result.errors['K0']:.2g}" in repr(result)
    page = result._repr_html_()
    assert f"{result.parameters['K0']:.10g}" in page and "<table>" in page


def bm3_pressure(v, v0, k0, kp):
    """BM3 from its textbook form, independently of the native code."""
    f = ((v0 / v) ** (2 / 3) - 1) / 2
    return 3 * k0 * f * (1 + 2 * f) ** 2.5 * (1 + 1.5 * (kp - 4) * f)


def test_predict_agrees_with_a_numpy_delta_method():
    result = fit(BM3(**QUARTZ_START, volume_unit="A3"), pressure=P, volume=V,
                 pressure_sigma=SIGMA_P, volume_sigma=SIGMA_V)
    volumes = np.array([[96.0, 100.0], [105.0, 112.981]])
    theta = np.array(list(result.parameters.values()))
    jacobian = np.empty((volumes.size, 3))
    for j in range(3):
        h = np.zeros(3)
        h[j] = 1e-5 * theta[j]
        jacobian[:, j] = (bm3_pressure(volumes.ravel(), *(theta + h))
                          - bm3_pressure(volumes.ravel(), *(theta - h))) / (2 * h[j])
    for scaled, confidence in ((False, 0.95), (True, 0.9)):
        covariance = result.covariance * (result.reduced_chi2 if scaled else 1.0)
        se = np.sqrt(np.einsum("ij,jk,ik->i", jacobian, covariance, jacobian)).reshape(2, 2)
        band = result.predict("pressure", volumes, confidence=confidence, scaled=scaled)
        assert isinstance(band, Prediction) and band.value.shape == (2, 2)
        np.testing.assert_allclose(band.value, bm3_pressure(volumes, *theta), rtol=1e-12,
                                   atol=1e-12)
        np.testing.assert_allclose(band.standard_error, se, rtol=1e-6)
        z = norm.ppf((1 + confidence) / 2)
        np.testing.assert_allclose(band.upper - band.value, z * se, rtol=1e-6)
        np.testing.assert_allclose(band.value - band.lower, z * se, rtol=1e-6)

    # A scalar state gives floats; a masked one is left out of the band.
    single = result.predict("pressure", 100.0)
    assert type(single.standard_error) is float
    assert single.standard_error == pytest.approx(se[0, 1] / math.sqrt(result.reduced_chi2),
                                                  rel=1e-6)
    masked = result.predict("pressure", np.ma.MaskedArray([100.0, 96.0], mask=[False, True]))
    assert masked.standard_error.mask.tolist() == [False, True]
    assert masked.standard_error[0] == pytest.approx(single.standard_error, rel=1e-12)


def test_thermal_predict_broadcasts_and_agrees_with_differences_of_the_model():
    start, public, _ = CASES["MgO P-V-T, errors in P and V"]
    result = fit(start, **public)
    pressures, temperatures = np.array([0.0, 30.0, 60.0]), np.array([[300.0], [2000.0]])
    band = result.predict("volume", pressures, temperatures)
    assert band.value.shape == band.standard_error.shape == (2, 3)
    model, theta = result.model, result.parameters
    columns = []
    for name in result.names:
        h = 3e-6 * abs(theta[name])
        up = model.with_parameters(**{name: theta[name] + h}).volume(pressures, temperatures)
        down = model.with_parameters(**{name: theta[name] - h}).volume(pressures, temperatures)
        columns.append(((up - down) / (2 * h)).ravel())
    jacobian = np.stack(columns, axis=1)
    se = np.sqrt(np.einsum("ij,jk,ik->i", jacobian, result.covariance, jacobian))
    np.testing.assert_allclose(band.standard_error.ravel(), se, rtol=1e-5)


@pytest.fixture(scope="module")
def quartz_fit():
    return fit(BM3(**QUARTZ_START), pressure=P, volume=V, pressure_sigma=SIGMA_P,
               volume_sigma=SIGMA_V)


def test_monte_carlo_is_reproducible_and_independent_of_the_thread_count(quartz_fit):
    one = quartz_fit.monte_carlo(50, seed=7, threads=1, progress=False)
    four = quartz_fit.monte_carlo(50, seed=7, threads=4, progress=False)
    other = quartz_fit.monte_carlo(50, seed=8, threads=4, progress=False)
    assert isinstance(one, MonteCarloResult) and one.names == quartz_fit.names
    assert one.failures == 0 and one.samples.shape == (50, 3)
    assert same_bits(one.samples, four.samples) and one.standard_errors == four.standard_errors
    assert not np.array_equal(one.samples, other.samples)
    summary = _vantor.monte_carlo_summary(one.samples, 0.95, full_covariance=True)
    assert list(one.standard_errors.values()) == summary.standard_error.tolist()
    assert list(one.lower.values()) == summary.lower.tolist()
    assert list(one.upper.values()) == summary.upper.tolist()
    assert same_bits(one.covariance, summary.covariance)
    # The scatter of the refits is that of the fit's errors (sigmas as true).
    for name in one.names:
        assert one.standard_errors[name] == pytest.approx(quartz_fit.errors[name], rel=0.3)

    # Refit 0 is the public fit of the data set its own stream draws: the
    # model's pressures at the fitted true volumes plus errors in P, then V.
    rng = np.random.default_rng(np.random.SeedSequence(7).spawn(50)[0])
    true_v = quartz_fit.latent_volume
    p = quartz_fit.model.pressure(true_v) + SIGMA_P * rng.standard_normal(P.size)
    v = true_v + SIGMA_V * rng.standard_normal(P.size)
    again = fit(quartz_fit.model, pressure=p, volume=v, pressure_sigma=SIGMA_P,
                volume_sigma=SIGMA_V)
    assert again.native.x[:3].tolist() == one.samples[0].tolist()


def test_monte_carlo_with_correlated_errors_and_latent_temperatures():
    start, public, _ = CASES["MgO P-V-T, errors in P, V and T"]
    sigma = np.stack([public["pressure_sigma"], public["volume_sigma"],
                      public["temperature_sigma"]], axis=1)
    cholesky = np.zeros((24, 3, 3))
    cholesky[:, [0, 1, 2], [0, 1, 2]] = sigma
    cholesky[:, 1, 0] = 0.5 * sigma[:, 1]  # V errors correlated with P errors
    cholesky[:, 1, 1] *= math.sqrt(0.75)
    result = fit(start, observation_cholesky=cholesky, **public)
    one = result.monte_carlo(6, seed=3, threads=1, progress=False)
    three = result.monte_carlo(6, seed=3, threads=3, progress=False)
    assert one.failures == 0 and same_bits(one.samples, three.samples)


def test_monte_carlo_counts_failed_refits(quartz_fit, monkeypatch):
    # A budget of five evaluations stops some refits before they converge.
    tight = fit(BM3(V0=112.981, K0=37.12, K0_prime=5.99), pressure=P, volume=V,
                pressure_sigma=SIGMA_P, max_nfev=5)
    counted = tight.monte_carlo(50, seed=3, progress=False)
    assert 0 < counted.failures < 50 and counted.failures + len(counted.samples) == 50

    # Refits that raise: those whose first pressure error is positive.
    native_fit = _vantor.fit_rt_eos_native
    fitted_p = quartz_fit.model.pressure(quartz_fit.latent_volume)[0]

    def failing(model, names, initial, lower, upper, pressure, *rest):
        if pressure[0] > fitted_p:
            raise QuandorixError("refused")
        return native_fit(model, names, initial, lower, upper, pressure, *rest)

    monkeypatch.setattr(_vantor, "fit_rt_eos_native", failing)
    raised = quartz_fit.monte_carlo(50, seed=5, progress=False)
    positive = sum(np.random.default_rng(child).standard_normal(P.size)[0] > 0
                   for child in np.random.SeedSequence(5).spawn(50))
    assert raised.failures == positive and len(raised.samples) == 50 - positive
    monkeypatch.setattr(_vantor, "fit_rt_eos_native",
                        lambda *arguments: (_ for _ in ()).throw(QuandorixError("no")))
    with pytest.raises(FitError, match="50 of 50 Monte Carlo refits failed"):
        quartz_fit.monte_carlo(50, seed=5, progress=False)


QUARTZ_DATA = dict(pressure=P, volume=V, pressure_sigma=SIGMA_P)
HUGONIOT = LinearUsUpHugoniot(v0=0.37, rho0=2.7, c0=5.35, s=1.34, p0=0.0)


@pytest.mark.parametrize("model, arguments, error, field, text", [
    (BM3(**QUARTZ_START), dict(vary=["V0", "K0prime"]), ValidationError, "vary", "'K0prime'"),
    (THERMAL_START, dict(vary=["K0"], temperature=np.full(22, 300.0)), ValidationError, "vary",
     "'K0'"),
    (BM3(**QUARTZ_START), dict(vary=["V0", "V0"]), ValidationError, "vary", "more than once"),
    (BM3(**QUARTZ_START), dict(vary="V0"), TypeError, None, "sequence of names"),
    (BM3(**QUARTZ_START), dict(vary=["V0", "K0"], bounds={"K0_prime": (0.0, 9.0)}),
     ValidationError, "bounds", "'K0_prime'"),
    (BM3(**QUARTZ_START), dict(bounds={"K0": (40.0, 50.0)}), ValidationError, "bounds",
     "start of K0, 30.0, is outside"),
    (BM3(**QUARTZ_START), dict(bounds={"K0": (50.0, 40.0)}), ValidationError, "bounds",
     "lower < upper"),
    (BM3(**QUARTZ_START), dict(bounds={"K0": 50.0}), ValidationError, "bounds", "(lower, upper)"),
    (BM3(**QUARTZ_START), dict(volume=V[:-1]), ValidationError, "volume", "21 values"),
    (BM3(**QUARTZ_START), dict(pressure_sigma=SIGMA_P[:3]), ValidationError, "pressure_sigma",
     "3 values"),
    (BM3(**QUARTZ_START), dict(volume_sigma=[0.01, 0.02]), ValidationError, "volume_sigma",
     "2 values"),
    (BM3(**QUARTZ_START), dict(pressure=P.reshape(2, 11)), ValidationError, "pressure",
     "one-dimensional"),
    (BM3(**QUARTZ_START), dict(volume=V.astype(complex)), ValidationError, "volume", "complex"),
    (BM3(**QUARTZ_START), dict(temperature=np.full(22, 300.0)), TypeError, None, "temperature"),
    (THERMAL_START, dict(vary=["gamma0"]), TypeError, None, "'temperature'"),
    (THERMAL_START, dict(temperature=np.full(22, 300.0)), TypeError, None, "'vary'"),
    (HUGONIOT, {}, TypeError, None, "LinearUsUpHugoniot"),
])
def test_fit_refuses_bad_input(model, arguments, error, field, text):
    with pytest.raises(error) as raised:
        fit(model, **(QUARTZ_DATA | arguments))
    assert text in str(raised.value)
    if field is not None:
        assert raised.value.field == field and raised.value.code == "validation.invalid_input"


def test_fit_takes_sequences_and_keeps_its_own_copy():
    pressure = P.copy()
    as_arrays = fit(BM3(**QUARTZ_START), pressure=pressure, volume=V,
                    pressure_sigma=np.full(P.size, 0.01))
    as_lists = fit(BM3(**QUARTZ_START), pressure=pressure.tolist(), volume=V.tolist(),
                   pressure_sigma=0.01)
    assert same_bits(as_lists.native.x, as_arrays.native.x)
    pressure[:] = 0.0
    assert same_bits(as_arrays.data.pressure, P) and not as_arrays.data.pressure.flags.writeable
    assert same_bits(as_lists.data.pressure_sigma, np.full(P.size, 0.01))


def test_fit_is_exported():
    assert {"fit", "FitResult", "MonteCarloResult", "Prediction"} <= set(quandorix.__all__)


def test_monte_carlo_progress_bar(quartz_fit, monkeypatch, capsys):
    # Shown once the run has taken longer than the threshold, on stderr only.
    monkeypatch.setattr(quandorix.fitting, "_PROGRESS_AFTER", 0.0)
    quartz_fit.monte_carlo(4, seed=1, threads=2)
    shown = capsys.readouterr()
    assert shown.out == "" and shown.err.startswith("\rMonte Carlo refits")
    assert "4/4" in shown.err and shown.err.endswith("\n")
    quartz_fit.monte_carlo(4, seed=1, threads=2, progress=False)
    assert capsys.readouterr().err == ""
