"""monte_carlo_summary of draws near the largest double against ordinary draws
of the same shape, and both against NumPy's summary of the ordinary draws.

Not a test: run it by hand,

    python bench/monte_carlo_summary_vs_numpy.py [--repeats 15] [--draws 1000] [--columns 50]

Each shape is summarised with the full covariance. Draws spread uniformly
over +-1.797e308 sum, and deviate from their means, beyond the double range:
their columns are summarised over draws scaled by a power of two, their
squares too. Ordinary draws (standard normal) take the plain sums. NumPy's
figure is the same summary of the ordinary draws (np.std with ddof=1,
np.quantile with linear interpolation, np.cov); on the draws near the
largest double its sums overflow, so it has no figure there.

Printed: the median wall times of interleaved rounds, the ratio of the
draws near the largest double to the ordinary ones (near 1: the scaled path
costs what the plain one does), and that of the native summary of the
ordinary draws to NumPy's (below 1: the native summary is faster). The
summary runs on the calling thread; NumPy's BLAS gets one thread too.
"""

import argparse
import sys

import _timing

_timing.single_threaded_blas()

import numpy as np  # noqa: E402

from quandorix._vantor import monte_carlo_summary  # noqa: E402

CONFIDENCE = 0.95


def numpy_summary(samples):
    tail = (1.0 - CONFIDENCE) * 0.5
    return (np.std(samples, axis=0, ddof=1),
            np.quantile(samples, [tail, 1.0 - tail], axis=0),
            np.cov(samples, rowvar=False))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeats", type=int, default=15)
    parser.add_argument("--draws", type=int, default=1000)
    parser.add_argument("--columns", type=int, default=50)
    args = parser.parse_args()
    _timing.print_header(args.repeats)

    rng = np.random.default_rng(20261216)
    shape = (args.draws, args.columns)
    ordinary = rng.normal(size=shape)
    near_largest = rng.uniform(-1.0, 1.0, size=shape) * sys.float_info.max

    near, plain, _, _ = _timing.interleaved_medians(
        lambda: monte_carlo_summary(near_largest, CONFIDENCE, True),
        lambda: monte_carlo_summary(ordinary, CONFIDENCE, True), args.repeats)
    native, reference, _, _ = _timing.interleaved_medians(
        lambda: monte_carlo_summary(ordinary, CONFIDENCE, True),
        lambda: numpy_summary(ordinary), args.repeats)

    print(f"{args.draws} draws x {args.columns} parameters, full covariance")
    print(f"{'summary':44s} {'ms':>9s} {'ratio':>8s}")
    print(f"{'native, ordinary draws':44s} {plain * 1e3:9.2f}")
    print(f"{'native, draws over +-1.797e308':44s} {near * 1e3:9.2f} {near / plain:8.2f}"
          "  (to ordinary draws)")
    print(f"{'native, ordinary draws':44s} {native * 1e3:9.2f} {native / reference:8.2f}"
          "  (to NumPy)")
    print(f"{'NumPy std, quantile, cov, ordinary draws':44s} {reference * 1e3:9.2f}")


if __name__ == "__main__":
    main()
