"""monte_carlo_summary and linear_uncertainty against the NumPy code a user
would write instead, with NumPy's BLAS on its default threads and on one.

Not a test: run it by hand, inside .venv,

    python bench/statistics_vs_numpy.py [--repeats 15] [--draws 1000] [--columns 50]

and for the long form (more rounds, steadier medians, several minutes):

    python bench/statistics_vs_numpy.py --long

Printed, after the CPU count (and, with threadpoolctl installed, the BLAS
library, its kernel and its threads):

1. monte_carlo_summary at c = 0.95 on standard normal draws at seven shapes
   (draws x parameters, some with the full covariance) against np.std with
   ddof=1, np.quantile (linear) at (1 - c)/2 and (1 + c)/2 and, with the
   covariance, np.cov(rowvar=False).
2. linear_uncertainty (r outputs x k parameters) at seven shapes against
   T = J @ S, the row sums of T * J plus the state variances and, with the
   full covariance, T @ J.T with the state variances added to its diagonal.
3. The summary of draws spread uniformly over +-1.797e308 against ordinary
   draws of the same shape (--draws x --columns, full covariance): those
   columns sum, and deviate from their means, beyond the double range and
   are summarised over draws scaled by a power of two, their squares too.
   Near 1: the scaled path costs what the plain one does. NumPy's sums
   overflow there, so it has no figure.
4. linear_uncertainty refusing an indefinite covariance of order 200 against
   a propagation of a 100 x 200 Jacobian through an accepted covariance of
   that order (the 100 x 200 case of table 2). Such a refusal factorises the
   matrix and then computes its eigenvalues, since a factorisation without
   pivoting also refuses matrices that are semidefinite but for rounding.
   Two refusals: the last variance lowered below what the others leave it
   (the factorisation fails at its last entry), and a correlation of 1.5
   between the first two parameters (it fails at its third). The ratio is
   refusal / propagation; the bound is 30.

Each figure is the median wall time of interleaved rounds (native, NumPy,
native, ...). The ratio columns are NumPy / native: above 1, the native
function is faster. The native functions run on the calling thread. The
one-thread NumPy figures come from the same measurement with the BLAS
limited to one thread: through threadpoolctl when it is installed, else in a
child process started with OPENBLAS_NUM_THREADS=1 (and OMP_, MKL_), whose
native figure is its own. OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE, when set,
are removed together for every NumPy figure, so that OpenBLAS picks its
kernel for this CPU itself.
"""

import argparse
import json
import os
import subprocess
import sys

import _timing

BLAS_OVERRIDES = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")
THREAD_VARIABLES = ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS")
REMOVED_OVERRIDES = {name: os.environ.pop(name) for name in BLAS_OVERRIDES if name in os.environ}

import numpy as np  # noqa: E402 (after the BLAS overrides are removed)

from quandorix._vantor import linear_uncertainty, monte_carlo_summary  # noqa: E402

CONFIDENCE = 0.95
SEED = 20261216

# (draws, parameters, full covariance)
SUMMARY_SHAPES = ((1000, 3, False), (1000, 50, False), (1000, 50, True), (10_000, 50, True),
                  (100_000, 10, False), (1_000_000, 3, False), (1000, 200, True))
# (outputs r, parameters k, full covariance)
PROPAGATION_SHAPES = ((1000, 5, False), (1000, 5, True), (100_000, 5, False),
                      (1_000_000, 3, False), (1000, 50, False), (1000, 50, True),
                      (100, 200, False))


def numpy_summary(samples, full):
    tail = (1.0 - CONFIDENCE) * 0.5
    result = (np.std(samples, axis=0, ddof=1), np.quantile(samples, [tail, 1.0 - tail], axis=0))
    if full:
        result += (np.cov(samples, rowvar=False),)
    return result


def numpy_propagation(jacobian, covariance, state_variance, full):
    t = jacobian @ covariance
    variance = (t * jacobian).sum(axis=1) + state_variance
    if not full:
        return variance
    output = t @ jacobian.T
    output[np.diag_indices_from(output)] += state_variance
    return variance, output


def summary_case(shape):
    draws, columns, full = shape
    samples = np.random.default_rng(SEED).normal(size=(draws, columns))
    return (lambda: monte_carlo_summary(samples, CONFIDENCE, full),
            lambda: numpy_summary(samples, full))


def propagation_case(shape):
    rows, columns, full = shape
    rng = np.random.default_rng(SEED)
    jacobian = rng.normal(size=(rows, columns))
    a = rng.normal(size=(columns, columns))
    covariance = a @ a.T / columns + np.eye(columns)
    covariance = (covariance + covariance.T) * 0.5  # exactly symmetric
    state_variance = rng.uniform(0.1, 1.0, size=rows)
    return (lambda: linear_uncertainty(jacobian, covariance, state_variance, full),
            lambda: numpy_propagation(jacobian, covariance, state_variance, full))


def label(shape):
    first, second, full = shape
    return f"{first:,} x {second}" + (", full covariance" if full else "")


def measure(tables, repeats, blas_label):
    """{table: [(native, numpy) medians per shape]} for the named tables."""
    figures = {}
    for table in tables:
        make, shapes = TABLES[table]
        figures[table] = []
        for shape in shapes:
            _timing.progress(f"{table} {label(shape)}, NumPy BLAS on {blas_label}")
            native, reference = make(shape)
            native_time, numpy_time, _, _ = _timing.interleaved_medians(native, reference, repeats)
            figures[table].append((native_time, numpy_time))
    return figures


TABLES = {"monte_carlo_summary": (summary_case, SUMMARY_SHAPES),
          "linear_uncertainty": (propagation_case, PROPAGATION_SHAPES)}
TITLES = {"monte_carlo_summary": "monte_carlo_summary, c = 0.95 (draws x parameters)",
          "linear_uncertainty": "linear_uncertainty (r outputs x k parameters)"}


def blas_description():
    try:
        from threadpoolctl import threadpool_info
    except ImportError:
        return None
    entries = [f"{info.get('internal_api')} {info.get('version')}, kernel "
               f"{info.get('architecture')}, {info.get('num_threads')} threads"
               for info in threadpool_info() if info.get("user_api") == "blas"]
    return "; ".join(entries) or "no BLAS found by threadpoolctl"


def one_thread_figures(repeats):
    """The same tables with NumPy's BLAS on one thread."""
    try:
        from threadpoolctl import threadpool_limits
    except ImportError:
        threadpool_limits = None
    if threadpool_limits is not None:
        with threadpool_limits(limits=1, user_api="blas"):
            return measure(TABLES, repeats, "one thread"), "threadpoolctl"
    environment = {name: value for name, value in os.environ.items() if name not in BLAS_OVERRIDES}
    environment.update({name: "1" for name in THREAD_VARIABLES})
    _timing.progress("the one-thread figures, in a child process with OPENBLAS_NUM_THREADS=1")
    child = subprocess.run([sys.executable, __file__, "--child", "--repeats", str(repeats)],
                           env=environment, check=True, stdout=subprocess.PIPE, text=True)
    return json.loads(child.stdout), "a child process with OPENBLAS_NUM_THREADS=1"


def print_table(table, default, one_thread):
    print(TITLES[table])
    print(f"{'shape':28s} {'native ms':>10s} {'NumPy ms':>10s} {'ratio':>7s} "
          f"{'NumPy 1T ms':>12s} {'ratio 1T':>9s}")
    for shape, (native, numpy_time), (native_1, numpy_1) in zip(TABLES[table][1], default,
                                                               one_thread):
        print(f"{label(shape):28s} {native * 1e3:10.3f} {numpy_time * 1e3:10.3f} "
              f"{numpy_time / native:7.2f} {numpy_1 * 1e3:12.3f} {numpy_1 / native_1:9.2f}")
    print()


def print_extreme_draws(draws, columns, repeats):
    rng = np.random.default_rng(SEED)
    ordinary = rng.normal(size=(draws, columns))
    near_largest = rng.uniform(-1.0, 1.0, size=(draws, columns)) * sys.float_info.max
    _timing.progress(f"monte_carlo_summary of {draws} x {columns} draws near the largest double")
    near, plain, _, _ = _timing.interleaved_medians(
        lambda: monte_carlo_summary(near_largest, CONFIDENCE, True),
        lambda: monte_carlo_summary(ordinary, CONFIDENCE, True), repeats)
    print(f"monte_carlo_summary of {draws:,} draws x {columns} parameters, full covariance")
    print(f"{'draws':36s} {'ms':>9s} {'ratio':>8s}")
    print(f"{'ordinary (standard normal)':36s} {plain * 1e3:9.3f}")
    print(f"{'uniform over +-1.797e308':36s} {near * 1e3:9.3f} {near / plain:8.2f}"
          "  (to ordinary draws)")


def print_refusal_cost(repeats):
    rng = np.random.default_rng(SEED)
    k = 200
    jacobian = rng.normal(size=(100, k))
    a = rng.normal(size=(k, k))
    accepted = a @ a.T / k + np.eye(k)
    accepted = (accepted + accepted.T) * 0.5  # exactly symmetric
    state_variance = rng.uniform(0.1, 1.0, size=100)
    # The Schur complement of the last variance in the others, less 1.
    rest = accepted[:-1, :-1]
    coupling = accepted[:-1, -1]
    last = accepted.copy()
    last[-1, -1] = coupling @ np.linalg.solve(rest, coupling) - 1.0
    first = accepted.copy()
    first[0, 1] = first[1, 0] = 1.5 * np.sqrt(first[0, 0] * first[1, 1])

    def refusal(covariance):
        def call():
            try:
                linear_uncertainty(jacobian, covariance, state_variance)
            except Exception:  # noqa: BLE001  (the refusal is what is timed)
                return
            raise AssertionError("the covariance was accepted")
        return call

    def propagation():
        return linear_uncertainty(jacobian, accepted, state_variance)

    print(f"linear_uncertainty, k = {k}: a refused indefinite covariance against the "
          "propagation of 100 x 200 through an accepted one")
    print(f"{'covariance':44s} {'ms':>9s} {'ratio':>8s}")
    rows = []
    for name, covariance in (("indefinite at the last variance", last),
                             ("correlation 1.5 of the first two", first)):
        _timing.progress(f"linear_uncertainty refusing k = {k}, {name}")
        refused, propagated, _, _ = _timing.interleaved_medians(refusal(covariance), propagation,
                                                                repeats)
        rows.append((name, refused, propagated))
    print(f"{'accepted, propagated (100 x 200)':44s} {rows[0][2] * 1e3:9.3f}")
    for name, refused, propagated in rows:
        print(f"{'refused, ' + name:44s} {refused * 1e3:9.3f} {refused / propagated:8.2f}"
              "  (to the propagation; bound 30)")


def main():
    parser = argparse.ArgumentParser(
        description="monte_carlo_summary and linear_uncertainty against NumPy.")
    parser.add_argument("--repeats", type=int, default=15, help="interleaved rounds per figure")
    parser.add_argument("--draws", type=int, default=1000,
                        help="draws of the near-largest-double comparison")
    parser.add_argument("--columns", type=int, default=50,
                        help="parameters of the near-largest-double comparison")
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    args = _timing.parse_arguments(parser, {"repeats": 61})
    repeats = args.repeats
    if args.child:
        json.dump(measure(TABLES, repeats, "one thread"), sys.stdout)
        return

    _timing.print_header(repeats)
    blas = blas_description()
    print(f"NumPy {np.__version__}; BLAS: {blas or 'threadpoolctl not installed, not reported'}")
    if REMOVED_OVERRIDES:
        removed = ", ".join(f"{name}={value}" for name, value in REMOVED_OVERRIDES.items())
        print(f"removed for the NumPy figures: {removed}")
    threads = {name: os.environ[name] for name in THREAD_VARIABLES if name in os.environ}
    print(f"NumPy's default BLAS threads: {threads or 'no thread variable set'}\n")

    default = measure(TABLES, repeats, "its default threads")
    one_thread, how = one_thread_figures(repeats)
    print(f"ratio = NumPy / native (above 1: native is faster); 1T: NumPy's BLAS on one "
          f"thread, through {how}\n")
    for table in TABLES:
        print_table(table, default[table], one_thread[table])
    print_extreme_draws(args.draws, args.columns, repeats)
    print()
    print_refusal_cost(repeats)


if __name__ == "__main__":
    main()
