"""fit_rt_eos_native against scipy.optimize.least_squares (method "trf") on
the same P-V data, and the peak memory of a structured thermal fit as the
observations grow.

Not a test: run it by hand,

    python bench/native_fit_vs_scipy.py [--repeats 5] [--max-points 50000] [--long]

With the defaults it takes about two minutes on 8 cores; --long is the long
form, --repeats 9 --max-points 100000 (about four minutes: the SciPy fit of
1000 points with latent volumes takes seconds per round, and the thermal fit
of 10^5 observations more than a minute). It says on stderr what it is
measuring as it goes.

Part 1 fits a BM3 isotherm to each data set with both solvers, interleaved
(native, SciPy, native, ...) for --repeats rounds, from the same start, with
the same bounds and ftol = xtol = gtol = 1e-8; SciPy gets the residuals as a
vectorised NumPy function of the full parameter vector (latent volumes
included, solved densely). Printed: the median wall times, their ratio
scipy / native (above 1: the native fit is faster), the evaluations of each,
and the largest difference of the three model parameters in units of their
native standard errors.

Part 2 runs one thermal fit with latent volumes and temperatures (a
Mie-Gruneisen-Debye model, three fitted parameters, a structured Jacobian)
per observation count (--max-points and its halves down to an eighth), each
in a fresh child process, and prints the growth of the
process's peak resident memory during the fit (the peak VmHWM after the fit,
reset through /proc/self/clear_refs just before it, minus the resident size
VmRSS then, with the data already made), per observation: linear growth
shows as a constant per-observation figure.

Timings on a shared machine are noisy: the medians of interleaved rounds
are the figures to quote, with the core count printed at the top.
"""

import argparse
import pathlib
import textwrap

import _timing

_timing.single_threaded_blas()
import numpy as np  # noqa: E402 (after the thread count is set)
from scipy.optimize import least_squares

from quandorix._vantor import RtEos, fit_rt_eos_native

# The published quartz table of the tests (Angel et al. 1997): P, V, sigma_P, sigma_V.
DATA = pathlib.Path(__file__).resolve().parent.parent / "extension/tests/data/quartz_angel1997.csv"
START = np.array([112.0, 30.0, 5.0])
LOWER = np.array([50.0, 1.0, -10.0])
UPPER = np.array([200.0, 500.0, 20.0])
TINY = 2.2250738585072014e-308


def bm3_pressure(v, v0, k0, kp):
    x = v / v0
    return 1.5 * k0 * (x ** (-7 / 3) - x ** (-5 / 3)) * (1 + 0.75 * (kp - 4) * (x ** (-2 / 3) - 1))


def synthetic(points, seed=11):
    """Many points over the table's range, from its published fit (V0 =
    112.981 A^3, K0 = 37.12 GPa, K0' = 5.99), with normal errors of the
    table's typical sigmas (0.009 GPa, 0.0105 A^3)."""
    rng = np.random.default_rng(seed)
    model = RtEos.bm3(112.981, 37.12, 5.99)
    p_true = np.linspace(0.0, 9.0, points)
    v_true = model.volume_array(p_true)
    return (p_true + rng.normal(0, 0.009, points), np.full(points, 0.009),
            v_true + rng.normal(0, 0.0105, points), np.full(points, 0.0105))


def data_sets():
    p, v, sp, sv = np.loadtxt(DATA, delimiter=",").T
    yield f"quartz table, {p.size} points, errors in P", (p, sp, v, None)
    yield f"quartz table, {p.size} points, errors in P and V", (p, sp, v, sv)
    p, sp, v, sv = synthetic(1000)
    yield "synthetic, 1000 points, errors in P", (p, sp, v, None)
    yield "synthetic, 1000 points, errors in P and V", (p, sp, v, sv)


def run_native(p, sp, v, sv):
    return fit_rt_eos_native(RtEos.bm3(*START), ["V0", "K0", "K0_prime"], START, LOWER, UPPER,
                             p, v, sp, volume_sigma=sv)


def run_scipy(p, sp, v, sv):
    n = p.size
    if sv is None:
        def residuals(x):
            return (bm3_pressure(v, *x) - p) / sp
        x0, lower, upper = START, LOWER, UPPER
    else:
        def residuals(x):
            u = x[3:]
            return np.concatenate([(bm3_pressure(u, *x[:3]) - p) / sp, (u - v) / sv])
        x0 = np.concatenate([START, v])
        lower = np.concatenate([LOWER, np.full(n, TINY)])
        upper = np.concatenate([UPPER, np.full(n, np.inf)])
    return least_squares(residuals, x0, bounds=(lower, upper), method="trf",
                         ftol=1e-8, xtol=1e-8, gtol=1e-8)


def part_one(repeats):
    print(f"{'problem':44s} {'native ms':>10s} {'scipy ms':>10s} {'ratio':>8s} "
          f"{'nfev n/s':>10s} {'max |dx|/se':>12s}")
    for name, data in data_sets():
        _timing.progress(f"{name}: native and SciPy, {repeats} rounds")
        tn, ts, native, reference = _timing.interleaved_medians(
            lambda: run_native(*data), lambda: run_scipy(*data), repeats)
        se = np.sqrt(np.diag(native.parameter_covariance))
        shift = np.max(np.abs(native.x[:3] - reference.x[:3]) / se)
        print(f"{name:44s} {tn * 1e3:10.3f} {ts * 1e3:10.2f} {ts / tn:8.1f} "
              f"{native.nfev:>4d}/{reference.nfev:<5d} {shift:12.2e}")


CHILD = textwrap.dedent("""
    import sys, time
    import numpy as np
    from quandorix._vantor import RtEos, ThermalEos, fit_thermal_eos_native
    n = int(sys.argv[1])
    rng = np.random.default_rng(5)
    def model(k0, gamma0, q):
        return ThermalEos.mie_gruneisen_debye(RtEos.bm3(11.248, k0, 3.99), 300.0, 773.0,
                                              gamma0, q, 2.0)
    v_true = rng.uniform(9.0, 11.2, n)
    t_true = rng.uniform(300.0, 2500.0, n)
    p = model(160.2, 1.5, 1.5).evaluate_array("pressure", v_true, t_true) + rng.normal(0, 0.1, n)
    v = v_true + rng.normal(0, 0.005, n)
    t = t_true + rng.normal(0, 10.0, n)
    sp, sv, st = np.full(n, 0.1), np.full(n, 0.005), np.full(n, 10.0)
    start = np.array([150.0, 1.3, 1.2])
    args = (model(*start), ["rt_eos.K0", "gamma0", "q"], start, np.array([50.0, 0.1, -5.0]),
            np.array([400.0, 5.0, 5.0]), p, v, t, sp, sv, st)
    def status(field):
        with open("/proc/self/status") as lines:
            return next(int(l.split()[1]) for l in lines if l.startswith(field))
    # Writing 5 to clear_refs resets the peak resident size (VmHWM) to the
    # current one, so that the peak after the fit is the fit's own.
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = status("VmRSS:")
    began = time.perf_counter()
    result = fit_thermal_eos_native(*args)
    elapsed = time.perf_counter() - began
    after = status("VmHWM:")
    se = np.sqrt(np.diag(result.parameter_covariance))
    print(after - before, result.nfev, result.njev, result.status, elapsed,
          *result.x[:3], *se)
""")


def part_two(max_points):
    print(f"\nthermal fit, latent V and T (k = 3, 2 latent per observation)")
    print(f"{'points':>8s} {'peak growth KiB':>16s} {'bytes/point':>12s} {'nfev':>5s} "
          f"{'njev':>5s} {'status':>6s} {'seconds':>8s}  K0, gamma0, q +/- se")
    counts = [max_points // 8, max_points // 4, max_points // 2, max_points]
    for points in counts:
        _timing.progress(f"thermal fit of {points} observations: peak memory in a child")
        out = _timing.child_output(CHILD, points)
        growth_kib, nfev, njev, status = (int(x) for x in out[:4])
        elapsed = float(out[4])
        x, se = [float(s) for s in out[5:8]], [float(s) for s in out[8:11]]
        fitted = ", ".join(f"{a:.4f} +/- {b:.4f}" for a, b in zip(x, se))
        print(f"{points:8d} {growth_kib:16d} {growth_kib * 1024 / points:12.0f} {nfev:5d} "
              f"{njev:5d} {status:6d} {elapsed:8.2f}  {fitted}")
    m, n = 3 * max_points, 3 + 2 * max_points
    print(f"dense Jacobian of {max_points} points would be {m * n * 8 / 2**30:.0f} GiB (never made)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeats", type=int, default=5, help="interleaved rounds in part 1")
    parser.add_argument("--max-points", type=int, default=50000,
                        help="observations of the largest thermal fit in part 2")
    args = _timing.parse_arguments(parser, {"repeats": 9, "max_points": 100000})
    _timing.print_header(args.repeats)
    part_one(args.repeats)
    part_two(args.max_points)


if __name__ == "__main__":
    main()
