"""fit_least_squares against scipy.optimize.least_squares (method "trf") on
the same problems, and the memory of a structured fit as the points grow.

Not a test: run it by hand,

    python bench/least_squares_vs_scipy.py [--repeats 7] [--max-points 200000] [--long]

With the defaults it takes well under a minute on 8 cores; --long is the long
form, --repeats 21 --max-points 1000000 (steadier medians, a larger largest
fit). It says on stderr what it is measuring as it goes.

Part 1 solves each problem with both solvers, interleaved (native, SciPy,
native, ...) for --repeats rounds, and prints the median wall times, their
ratio scipy / native (above 1: the native solver is faster), the residual
evaluations of each (nfev, and the Jacobians njev; SciPy's njev counts
Jacobians, whose finite differences it does not count in nfev either) and the
final costs. Both run with ftol = xtol = gtol = 1e-8 and finite differences.

Part 2 runs one structured fit (2 globals, one latent coordinate per point)
per point count, --max-points and its halves down to a sixteenth, each in a
fresh child process, and prints the growth of its
resident memory during the fit (sampled from /proc/self/statm at every
residual evaluation, when all of the solve's buffers exist, minus the
resident memory before the fit), per point: linear growth shows as a
constant per-point figure. The size the dense Jacobian of the largest of
these fits would have is printed for comparison: it is never made.

Timings on a shared machine are noisy: the medians of interleaved rounds
are the figures to quote, with the core count printed at the top.
"""

import argparse
import os
import textwrap

import _timing

_timing.single_threaded_blas()
import numpy as np  # noqa: E402 (after the thread count is set)
from scipy.optimize import least_squares

from quandorix._vantor import fit_least_squares

INF = np.inf

# ---- problems ----------------------------------------------------------------------

POLY_T = np.linspace(0.0, 3.0, 50)
POLY_X = np.column_stack([POLY_T**k for k in range(4)])
POLY_Y = POLY_X @ np.array([1.0, -2.0, 0.5, 0.3]) + 0.01 * np.cos(11.0 * POLY_T)


def polynomial(beta):
    return POLY_X @ beta - POLY_Y


def rosenbrock(x):
    return np.array([10.0 * (x[1] - x[0] ** 2), 1.0 - x[0]])


DECAY_T = np.linspace(0.0, 4.0, 200)
DECAY_Y = 2.5 * np.exp(-1.3 * DECAY_T) + 0.2 + 0.01 * np.sin(7.0 * DECAY_T)
DECAY_Y[::17] += 1.5


def decay(p):
    return p[0] * np.exp(-p[1] * DECAY_T) + p[2] - DECAY_Y


def latent_problem(points):
    v = np.linspace(0.1, 3.0, points)
    y = 2.0 + 3.0 * np.exp(-v) + 0.02 * np.sin(13.0 * v)

    def residuals(x):
        u = x[2:]
        return np.concatenate([(x[0] + x[1] * np.exp(-u) - y) / 0.1, (u - v) / 0.05])

    return residuals, np.concatenate([[1.0, 1.0], v])


PROBLEMS = [
    ("polynomial (4 parameters, 50 residuals)", polynomial, np.zeros(4), None, "linear"),
    ("Rosenbrock", rosenbrock, np.array([-1.2, 1.0]), None, "linear"),
] + [
    (f"decay with outliers, {loss}", decay, np.array([1.0, 1.0, 0.0]), None, loss)
    for loss in ("linear", "soft_l1", "huber", "cauchy", "arctan")
] + [
    ("latent, 200 points (dense on both sides)", *latent_problem(200), None, "linear"),
    ("latent, 200 points (structured native)", *latent_problem(200), (2, 200, 1), "linear"),
]


def run_native(residuals, x0, layout, loss):
    lower, upper = np.full(x0.size, -INF), np.full(x0.size, INF)
    counts = {}
    if layout is not None:
        counts = dict(global_parameter_count=layout[0], point_count=layout[1],
                      latent_coordinate_count=layout[2])
    return fit_least_squares(residuals, x0, lower, upper, loss=loss, f_scale=0.1, **counts)


def run_scipy(residuals, x0, loss):
    return least_squares(residuals, x0, method="trf", loss=loss, f_scale=0.1,
                         ftol=1e-8, xtol=1e-8, gtol=1e-8)


def part_one(repeats):
    print(f"{'problem':44s} {'native ms':>10s} {'scipy ms':>10s} {'ratio':>7s} "
          f"{'nfev n/s':>10s} {'njev n/s':>10s} {'cost native':>13s} {'cost scipy':>13s}")
    for name, residuals, x0, layout, loss in PROBLEMS:
        _timing.progress(f"{name}: native and SciPy, {repeats} rounds")
        tn, ts, native, reference = _timing.interleaved_medians(
            lambda: run_native(residuals, x0, layout, loss),
            lambda: run_scipy(residuals, x0, loss), repeats)
        print(f"{name:44s} {tn * 1e3:10.2f} {ts * 1e3:10.2f} {ts / tn:7.2f} "
              f"{native.nfev:>4d}/{reference.nfev:<5d} {native.njev:>4d}/{reference.njev:<5d} "
              f"{native.cost:13.6e} {reference.cost:13.6e}")


CHILD = textwrap.dedent("""
    import os, sys
    import numpy as np
    sys.path.insert(0, {bench!r})
    from least_squares_vs_scipy import latent_problem
    from quandorix._vantor import fit_least_squares
    page = os.sysconf("SC_PAGE_SIZE")
    def resident():
        with open("/proc/self/statm") as statm:
            return int(statm.read().split()[1]) * page
    points = int(sys.argv[1])
    plain, x0 = latent_problem(points)
    plain(x0)
    peak = [0]
    def residuals(x):
        peak[0] = max(peak[0], resident())
        return plain(x)
    lower, upper = np.full(x0.size, -np.inf), np.full(x0.size, np.inf)
    before = resident()
    result = fit_least_squares(residuals, x0, lower, upper, max_nfev=20, global_parameter_count=2,
                               point_count=points, latent_coordinate_count=1)
    print((peak[0] - before) // 1024, result.nfev, result.njev, result.status)
""")


def part_two(max_points):
    bench = os.path.dirname(os.path.abspath(__file__))
    script = CHILD.format(bench=bench)
    print(f"\n{'points':>8s} {'growth KiB':>11s} {'bytes/point':>12s} {'nfev':>5s} {'njev':>5s}")
    counts = [max_points // 16, max_points // 8, max_points // 4, max_points // 2, max_points]
    for points in counts:
        _timing.progress(f"structured fit of {points} points: resident memory in a child")
        out = _timing.child_output(script, points)
        growth_kib, nfev, njev = int(out[0]), int(out[1]), int(out[2])
        print(f"{points:8d} {growth_kib:11d} {growth_kib * 1024 / points:12.0f} {nfev:5d} {njev:5d}")
    # Two residuals per point (its datum and its latent coordinate) over 2 globals and
    # one latent coordinate per point.
    points = counts[-1]
    m, n = 2 * points, 2 + points
    print(f"dense Jacobian of the largest fit, {points} points ({m} residuals x {n} "
          f"parameters), would be {m * n * 8 / 2**30:.1f} GiB (never made)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeats", type=int, default=7, help="interleaved rounds in part 1")
    parser.add_argument("--max-points", type=int, default=200000,
                        help="points of the largest structured fit in part 2")
    args = _timing.parse_arguments(parser, {"repeats": 21, "max_points": 1000000})
    _timing.print_header(args.repeats)
    part_one(args.repeats)
    part_two(args.max_points)


if __name__ == "__main__":
    main()
