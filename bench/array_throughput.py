"""Throughput of the RtEos array methods against the NumPy code a user would
write instead, and the parallel speed-up of the worker pool.

Not a test: run it by hand, on an otherwise idle machine,

    python bench/array_throughput.py [--max-exponent 7]

It prints, for n = 10^2 ... 10^max elements,
  * pressure_array and bulk_modulus_array of BM3 and Vinet against their
    closed forms written as vectorised NumPy expressions,
  * volume_array of BM3 against a vectorised Newton iteration in NumPy and
    against scipy.optimize.newton given the whole array,
as best-of-several wall times and the ratio numpy time / native time (above 1:
the native method is faster), and then the speed-up of the large evaluations
against one worker, measured in a child process whose CPU affinity is one CPU
before the pool is first made (the pool sizes itself by the affinity).

Each NumPy expression is checked against the native result before it is timed,
so that both sides compute the same thing.
"""

import argparse
import json
import os
import subprocess
import sys
import time

import numpy as np

from quandorix._vantor import RtEos

V0, K0, K0_PRIME = 10.0, 160.0, 4.0
# Compression to 0.6 V0 and a little expansion; pressures from slightly
# negative to about 300 (the units of K0).
VOLUME_RANGE = (6.0, 10.5)
PRESSURE_RANGE = (-2.0, 300.0)


# ---- the NumPy expressions ---------------------------------------------------------
# Textbook forms, written as a user would, not transcribed from the native code.


def bm3_pressure(v):
    # Eulerian strain f = ((V0/V)^(2/3) - 1)/2.
    f = 0.5 * ((V0 / v) ** (2.0 / 3.0) - 1.0)
    return 3.0 * K0 * f * (1.0 + 2.0 * f) ** 2.5 * (1.0 + 1.5 * (K0_PRIME - 4.0) * f)


def bm3_bulk_modulus(v):
    f = 0.5 * ((V0 / v) ** (2.0 / 3.0) - 1.0)
    return (
        K0
        * (1.0 + 2.0 * f) ** 2.5
        * (1.0 + (3.0 * K0_PRIME - 5.0) * f + 13.5 * (K0_PRIME - 4.0) * f * f)
    )


def vinet_pressure(v):
    x = np.cbrt(v / V0)
    eta = 1.5 * (K0_PRIME - 1.0)
    return 3.0 * K0 * (1.0 - x) / (x * x) * np.exp(eta * (1.0 - x))


def vinet_bulk_modulus(v):
    x = np.cbrt(v / V0)
    eta = 1.5 * (K0_PRIME - 1.0)
    return K0 / (x * x) * np.exp(eta * (1.0 - x)) * (2.0 - x + eta * x * (1.0 - x))


def murnaghan_guess(p):
    """A start for Newton's method: the Murnaghan volume, close to BM3 at
    moderate compression. From V0 itself the first step overshoots to
    negative volumes at high pressure."""
    return V0 * (1.0 + K0_PRIME * p / K0) ** (-1.0 / K0_PRIME)


def newton_volume(p, tolerance=1e-14, max_iterations=60):
    """BM3 volume at pressures p by Newton's method, all elements at once,
    until every relative step is below tolerance. dP/dV = -K/V."""
    v = murnaghan_guess(p)
    for _ in range(max_iterations):
        step = (bm3_pressure(v) - p) * v / bm3_bulk_modulus(v)
        v = v + step
        if np.max(np.abs(step) / v) < tolerance:
            break
    return v


def scipy_newton_volume(p):
    from scipy.optimize import newton

    return newton(
        lambda v, target: bm3_pressure(v) - target,
        murnaghan_guess(p),
        fprime=lambda v, target: -bm3_bulk_modulus(v) / v,
        args=(p,),
        tol=1e-13,
        maxiter=60,
    )


# ---- timing --------------------------------------------------------------------------


def best_time(function, argument, budget=0.25, most=7):
    """Best wall time of up to `most` runs, stopping once `budget` seconds are spent."""
    best = float("inf")
    spent = 0.0
    for _ in range(most):
        start = time.perf_counter()
        function(argument)
        elapsed = time.perf_counter() - start
        best = min(best, elapsed)
        spent += elapsed
        if spent >= budget:
            break
    return best


def agreement(native, reference):
    """Largest relative difference, for the check that both sides agree."""
    scale = np.maximum(np.abs(reference), 1.0)
    return float(np.max(np.abs(native - reference) / scale))


def cases():
    bm3 = RtEos.bm3(V0, K0, K0_PRIME)
    vinet = RtEos.vinet(V0, K0, K0_PRIME)
    volumes = lambda n: np.linspace(*VOLUME_RANGE, n)  # noqa: E731
    pressures = lambda n: np.linspace(*PRESSURE_RANGE, n)  # noqa: E731
    return [
        # (label, native method, NumPy reference, inputs, agreement bound)
        ("BM3 pressure", bm3.pressure_array, bm3_pressure, volumes, 1e-12),
        ("BM3 bulk modulus", bm3.bulk_modulus_array, bm3_bulk_modulus, volumes, 1e-12),
        ("Vinet pressure", vinet.pressure_array, vinet_pressure, volumes, 1e-12),
        ("Vinet bulk modulus", vinet.bulk_modulus_array, vinet_bulk_modulus, volumes, 1e-12),
        ("BM3 volume (Newton)", bm3.volume_array, newton_volume, pressures, 1e-12),
        ("BM3 volume (scipy)", bm3.volume_array, scipy_newton_volume, pressures, 1e-10),
    ]


def milliseconds(seconds):
    return f"{seconds * 1e3:11.3f}"


def compare(max_exponent):
    print(f"native vs NumPy, {len(os.sched_getaffinity(0))} CPUs available; times in ms (best of runs)")
    header = f"{'case':<22}{'n':>10}{'native':>12}{'numpy':>12}{'ratio':>9}{'max rel diff':>14}"
    print(header)
    print("-" * len(header))
    for label, native, reference, inputs, bound in cases():
        for exponent in range(2, max_exponent + 1):
            n = 10**exponent
            x = inputs(n)
            difference = agreement(native(x), reference(x))
            if not difference < bound:
                raise SystemExit(f"{label}: the NumPy expression disagrees ({difference:.3g})")
            t_native = best_time(native, x)
            t_numpy = best_time(reference, x)
            print(
                f"{label:<22}{n:>10}{milliseconds(t_native)} {milliseconds(t_numpy)}"
                f"{t_numpy / t_native:9.2f}{difference:14.2e}"
            )
        print()


# ---- parallel speed-up ---------------------------------------------------------------------

# (label, method, n): evaluations large enough to run on the pool.
SPEEDUP_CASES = [
    ("BM3 pressure", "pressure_array", 10**7),
    ("Vinet bulk modulus", "bulk_modulus_array", 10**7),
    ("BM3 volume", "volume_array", 10**6),
]


def measure_large():
    """Times of the speed-up cases in this process, as {label: seconds}."""
    models = {"BM3": RtEos.bm3(V0, K0, K0_PRIME), "Vinet": RtEos.vinet(V0, K0, K0_PRIME)}
    times = {}
    for label, method, n in SPEEDUP_CASES:
        model = models[label.split()[0]]
        span = PRESSURE_RANGE if method == "volume_array" else VOLUME_RANGE
        times[label] = best_time(getattr(model, method), np.linspace(*span, n), budget=1.0, most=3)
    return times


def one_cpu_child():
    # Before anything makes the pool: it takes its size from the affinity.
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    print(json.dumps(measure_large()))


def speedup():
    cpus = len(os.sched_getaffinity(0))
    child = subprocess.run(
        [sys.executable, __file__, "--one-cpu-child"], capture_output=True, text=True, check=True
    )
    single = json.loads(child.stdout)
    multi = measure_large()
    print(f"parallel speed-up: {cpus} workers against 1 (child process pinned to one CPU)")
    header = f"{'case':<22}{'n':>10}{'1 worker':>12}{f'{cpus} workers':>12}{'speed-up':>10}"
    print(header)
    print("-" * len(header))
    for label, _, n in SPEEDUP_CASES:
        print(
            f"{label:<22}{n:>10}{milliseconds(single[label])} {milliseconds(multi[label])}"
            f"{single[label] / multi[label]:10.2f}"
        )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max-exponent", type=int, default=7, help="largest n is 10^this")
    parser.add_argument("--one-cpu-child", action="store_true", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.one_cpu_child:
        one_cpu_child()
        return
    started = time.perf_counter()
    compare(arguments.max_exponent)
    speedup()
    print(f"\ntotal {time.perf_counter() - started:.1f} s")


if __name__ == "__main__":
    main()
