"""Throughput of the RtEos array methods: against the NumPy code a user would
write instead, against a plain C++ loop of the same formula, and the cost of
waking the worker pool.

Not a test: run it by hand,

    python bench/array_throughput.py [--max-exponent 7] [--repetitions 7] [--long]

With the defaults it takes about a minute on 8 cores; --long is the long
form, --repetitions 21 (steadier medians and ranges, about twice as long).
It says on stderr what it is measuring as it goes.

It prints
  * the ratio NumPy time / native time (above 1: native is faster) of
    pressure_array for BM3 and Vinet, for n = 10^2 ... 10^max, and of
    volume_array for BM3 against a vectorised Newton iteration in NumPy at
    n = 512 and 10^6;
  * the time per element of pressure_array at 10^7 against a plain C++ loop
    of the same formula (bench/array_floor.cpp, compiled here with the
    project's flags) on one CPU and on all the CPUs this process may use
    (there one std::thread per CPU, not the pool); the one-CPU figures come
    from child processes whose affinity is one CPU;
  * the wall time of an empty parallel run of the pool.

Steady state, measured interleaved: each repetition times the native call and
then the NumPy expression on the same input, after warm-up calls that are not
counted; small n repeat the call inside one sample. Figures are the median of
the repetitions with the range (min-max) of the per-repetition ratio, so a
machine busy with other work shows as a wide range rather than a wrong figure.

Each NumPy expression is checked against the native result before it is timed,
so that both sides compute the same thing.
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import _timing
from quandorix._vantor import RtEos

V0, K0, K0_PRIME = 10.0, 160.0, 4.0
# Compression to 0.6 V0 and a little expansion; pressures from slightly
# negative to about 300 (the units of K0).
VOLUME_RANGE = (6.0, 10.5)
PRESSURE_RANGE = (-2.0, 300.0)
ROOT = pathlib.Path(__file__).resolve().parent.parent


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


# ---- timing --------------------------------------------------------------------------


def calls_per_sample(function, argument, target=2e-3):
    """How many calls make one sample of at least `target` seconds."""
    start = time.perf_counter()
    function(argument)
    once = time.perf_counter() - start
    return max(1, min(10_000, int(target / max(once, 1e-7))))


def sample(function, argument, calls):
    start = time.perf_counter()
    for _ in range(calls):
        function(argument)
    return (time.perf_counter() - start) / calls


def interleaved(native, reference, argument, repetitions, warmup=2):
    """Median seconds per call of both, and the min-max of their ratio."""
    calls = max(calls_per_sample(native, argument), 1)
    reference_calls = max(calls_per_sample(reference, argument), 1)
    for _ in range(warmup):
        sample(native, argument, calls)
        sample(reference, argument, reference_calls)
    natives, references = [], []
    for _ in range(repetitions):
        natives.append(sample(native, argument, calls))
        references.append(sample(reference, argument, reference_calls))
    ratios = [r / t for t, r in zip(natives, references)]
    return statistics.median(natives), statistics.median(references), min(ratios), max(ratios)


def agreement(native, reference):
    """Largest relative difference, for the check that both sides agree."""
    scale = np.maximum(np.abs(reference), 1.0)
    return float(np.max(np.abs(native - reference) / scale))


def load_note():
    one, five, _ = os.getloadavg()
    return f"load average {one:.1f} (1 min), {five:.1f} (5 min) on {os.cpu_count()} CPUs"


# ---- native against NumPy -------------------------------------------------------------


def models():
    return {"BM3": RtEos.bm3(V0, K0, K0_PRIME), "Vinet": RtEos.vinet(V0, K0, K0_PRIME)}


def compare(max_exponent, repetitions):
    bm3, vinet = models()["BM3"], models()["Vinet"]
    cases = [
        # (label, native method, NumPy reference, sizes, input range, agreement bound)
        ("BM3 pressure", bm3.pressure_array, bm3_pressure,
         [10**e for e in range(2, max_exponent + 1)], VOLUME_RANGE, 1e-12),
        ("Vinet pressure", vinet.pressure_array, vinet_pressure,
         [10**e for e in range(2, max_exponent + 1)], VOLUME_RANGE, 1e-12),
        ("BM3 volume (Newton)", bm3.volume_array, newton_volume, [512, 10**6], PRESSURE_RANGE,
         1e-12),
    ]
    print(f"native vs NumPy; times in ms (median of {repetitions}); ratio = numpy / native")
    header = (f"{'case':<22}{'n':>10}{'native':>12}{'numpy':>12}{'ratio':>8}"
              f"{'ratio range':>16}{'ns/elem':>9}")
    print(header)
    print("-" * len(header))
    for label, native, reference, sizes, span, bound in cases:
        for n in sizes:
            _timing.progress(f"{label} at n = {n}: native and NumPy, {repetitions} samples")
            x = np.linspace(*span, n)
            difference = agreement(native(x), reference(x))
            if not difference < bound:
                raise SystemExit(f"{label}: the NumPy expression disagrees ({difference:.3g})")
            t_native, t_numpy, low, high = interleaved(native, reference, x, repetitions)
            print(f"{label:<22}{n:>10}{t_native * 1e3:12.4f}{t_numpy * 1e3:12.4f}"
                  f"{t_numpy / t_native:8.2f}   [{low:5.2f}, {high:5.2f}]{t_native * 1e9 / n:9.2f}")
        print()


# ---- against the C++ floor ---------------------------------------------------------------


def build_floor():
    """Compiles bench/array_floor.cpp with the project's flags; returns its path."""
    out = pathlib.Path(tempfile.gettempdir()) / f"quandorix_array_floor_{os.getuid()}"
    sources = [ROOT / "bench" / "array_floor.cpp", ROOT / "extension/src/pool/worker_pool.cpp"]
    newest = max(s.stat().st_mtime for s in sources)
    if not out.exists() or out.stat().st_mtime < newest:
        subprocess.run(
            ["g++", "-std=c++23", "-O3", "-ffp-contract=off", "-fno-fast-math", "-pthread",
             f"-I{ROOT / 'core/src'}", f"-I{ROOT / 'extension/src'}", *map(str, sources),
             "-o", str(out)],
            check=True,
        )
    return out


def run_floor(executable, n, repetitions, one_cpu=False):
    preexec = (lambda: os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})) if one_cpu else None
    result = subprocess.run([str(executable), str(n), str(repetitions)], capture_output=True,
                            text=True, check=True, preexec_fn=preexec)
    return json.loads(result.stdout)


LARGE = 10**7


def native_per_element(repetitions):
    """Median ns per element of pressure_array at 10^7, per model, in this
    process (sized by its affinity when the pool is first made)."""
    times = {}
    for label, model in models().items():
        x = np.linspace(*VOLUME_RANGE, LARGE)
        model.pressure_array(x)
        samples = [sample(model.pressure_array, x, 1) for _ in range(repetitions)]
        times[label] = statistics.median(samples) * 1e9 / LARGE
    return times


def one_cpu_child(repetitions):
    # Before anything makes the pool: it takes its size from the affinity.
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    print(json.dumps(native_per_element(repetitions)))


def floor(repetitions):
    cpus = len(os.sched_getaffinity(0))
    _timing.progress("compiling the C++ loop (bench/array_floor.cpp)")
    executable = build_floor()
    _timing.progress("pressure_array at 10^7 on one CPU, in a child process")
    child = subprocess.run(
        [sys.executable, __file__, "--one-cpu-child", "--repetitions", str(repetitions)],
        capture_output=True, text=True, check=True,
    )
    one_native = json.loads(child.stdout)
    _timing.progress("the C++ loop at 10^7 on one CPU")
    one_floor = run_floor(executable, LARGE, repetitions, one_cpu=True)
    _timing.progress(f"pressure_array at 10^7 on {cpus} CPUs")
    all_native = native_per_element(repetitions)
    _timing.progress(f"the C++ loop at 10^7 on {cpus} CPUs, and the empty parallel run")
    all_floor = run_floor(executable, LARGE, repetitions)
    print(f"pressure_array at n = 10^7 against a plain C++ loop of the same formula "
          f"(ns per element, median of {repetitions})")
    header = (f"{'case':<16}{'1 CPU native':>14}{'C++':>8}{'x':>7}"
              f"{f'{cpus} CPUs native':>16}{'C++':>8}{'x':>7}")
    print(header)
    print("-" * len(header))
    for label, key in (("BM3 pressure", "bm3_pressure_ns"), ("Vinet pressure", "vinet_pressure_ns")):
        model = label.split()[0]
        a, b = one_native[model], one_floor[key][0]
        c, d = all_native[model], all_floor[key][1]
        print(f"{label:<16}{a:14.2f}{b:8.2f}{a / b:7.2f}{c:16.2f}{d:8.2f}{c / d:7.2f}")
    print(f"\nempty parallel run of the pool ({cpus} workers): "
          f"{all_floor['empty_dispatch_us']:.1f} us (median)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--max-exponent", type=int, default=7, help="largest n is 10^this")
    parser.add_argument("--repetitions", type=int, default=7, help="samples per figure")
    parser.add_argument("--one-cpu-child", action="store_true", help=argparse.SUPPRESS)
    arguments = _timing.parse_arguments(parser, {"repetitions": 21})
    if arguments.one_cpu_child:
        one_cpu_child(arguments.repetitions)
        return
    started = time.perf_counter()
    print(load_note())
    compare(arguments.max_exponent, arguments.repetitions)
    floor(arguments.repetitions)
    print(f"\n{load_note()}; total {time.perf_counter() - started:.1f} s")


if __name__ == "__main__":
    main()
