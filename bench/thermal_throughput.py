"""Cost of the Mie-Gruneisen-Debye thermal model: the Debye function D3 per
call, and the quantities "heat_capacity_p" and "volume" of ThermalEos per
(V, T) or (P, T) pair, serially and on the worker pool, with the pool's
speed-up over one worker; each against the NumPy code a user would write
instead, measured side by side in the same run.

Not a test: run it by hand,

    python bench/thermal_throughput.py [--pairs 20000] [--repeats 5] [--long]

With the defaults it takes about two minutes on 8 cores; --long is the long
form, --pairs 100000 (five minutes or more on 8 cores: the volume inversion of
10^5 pairs takes seconds per round on each side, NumPy's the longer). It says
on stderr what it is measuring as it goes.

It prints
  * D3 in nanoseconds per call in each of its regimes (bench/d3_cost.cpp,
    compiled here with the project's flags), against a vectorised 64-point
    Gauss-Legendre D3 in NumPy per element and scipy.integrate.quad per call;
  * microseconds per pair of "heat_capacity_p" and "volume" on the serial path
    (2047 pairs) and on the pool (--pairs pairs, all CPUs), against NumPy
    vectorised over the same pairs (the same central differences, and a
    vectorised Newton iteration for the volume);
  * the pool's speed-up at --pairs pairs over one worker, and its efficiency
    (speed-up / CPUs). The one-worker time is measured per pair in a child
    process whose CPU affinity is one CPU before the pool is first made (the
    pool sizes itself by the affinity), on --baseline-pairs pairs: a single
    worker costs the same per pair at any size, and 10^5 volume solves on one
    CPU take about a minute;
  * the cost of failures: one evaluate_array call over --failing-pairs pairs
    that all fail (a linear thermal pressure at a negative volume, each
    pair's exception built on the worker that evaluated it) against as many
    evaluate_scalar calls raising the same failure, caught in Python, and
    the ratio of the two (the goal is at most 3). --only-failures prints this
    alone;
  * the cost of failures near the singular point of the multi-oscillator
    model: over BM3 (K0' = 4, t = 0.5), the thermal pressure at 1.6665 V0 and
    1000 K, just past the isotherm's spinodal, where the Gruneisen integral
    ends with ConvergenceFailed once it has made its bound of evaluations.
    One failing scalar call, and one element of a failing array of
    --spinodal-pairs pairs on the pool, each as a multiple of the regular
    state 1.3 V0 of the same model measured the same way in the same run (the
    goal is at most 300). --only-spinodal prints this alone.

Timings are medians of --repeats runs, interleaving the native and NumPy
sides; other work on the machine shows up as spread, so the figures are
indicative. The CPU count is printed with them.
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import textwrap
import time

import numpy as np

import _timing
from quandorix._vantor import RtEos, ThermalEos

ROOT = pathlib.Path(__file__).resolve().parent.parent

# MgO: V0 in J/bar (so that energy / volume / 10^4 is GPa), K0 in GPa.
V0, K0, K0_PRIME = 1.1248, 160.2, 3.99
TR, THETA0, GAMMA0, Q, N = 300.0, 773.0, 1.524, 1.65, 2.0
R = 8.31446261815324
CVMAX = (3.0 * N) * R
SERIAL_PAIRS = 2047


def model():
    return ThermalEos.mie_gruneisen_debye(RtEos.bm3(V0, K0, K0_PRIME), TR, THETA0, GAMMA0, Q, N)


def volume_pairs(n, seed=1):
    rng = np.random.default_rng(seed)
    return rng.uniform(0.8 * V0, V0, n), rng.uniform(500.0, 3000.0, n)


def pressure_pairs(n, seed=2):
    rng = np.random.default_rng(seed)
    return rng.uniform(0.0, 100.0, n), rng.uniform(500.0, 3000.0, n)


# ---- NumPy: the model as a user would vectorise it ------------------------------------

GL_NODES, GL_WEIGHTS = np.polynomial.legendre.leggauss(64)


def d3_numpy(u):
    """D3(u) = 3/u^3 * integral_0^u t^3/(e^t - 1) dt, by 64-point Gauss-Legendre
    on [0, u] for every element at once."""
    u = np.asarray(u, dtype=np.float64)
    t = 0.5 * u[..., None] * (GL_NODES + 1.0)
    integral = 0.5 * u * np.sum(GL_WEIGHTS * t**3 / np.expm1(t), axis=-1)
    return 3.0 * integral / u**3


def cold_pressure(v):
    f = 0.5 * ((V0 / v) ** (2.0 / 3.0) - 1.0)
    return 3.0 * K0 * f * (1.0 + 2.0 * f) ** 2.5 * (1.0 + 1.5 * (K0_PRIME - 4.0) * f)


def theta_gamma(v):
    x = v / V0
    return THETA0 * np.exp(-(GAMMA0 / Q) * (x**Q - 1.0)), GAMMA0 * x**Q


def energy(v, t):
    theta, _ = theta_gamma(v)
    return t * CVMAX * d3_numpy(theta / t)


def pressure_numpy(v, t):
    _, gamma = theta_gamma(v)
    return cold_pressure(v) + gamma * (energy(v, t) - energy(v, np.full_like(v, TR))) / v / 1e4


def heat_capacity_p_numpy(v, t):
    dt = 1e-5 * t
    cv = (energy(v, t + dt) - energy(v, t - dt)) / (2.0 * dt)
    dv = 1e-6 * v
    k = -v * (pressure_numpy(v + dv, t) - pressure_numpy(v - dv, t)) / (2.0 * dv)
    alpha = (pressure_numpy(v, t + dt) - pressure_numpy(v, t - dt)) / (2.0 * dt) / k
    return cv + t * v * alpha * alpha * k * 1e4


def volume_numpy(p, t, iterations=12):
    """Newton's method on every pair at once from a Murnaghan guess, dP/dV by
    a central difference."""
    v = V0 * (1.0 + K0_PRIME * p / K0) ** (-1.0 / K0_PRIME)
    for _ in range(iterations):
        dv = 1e-6 * v
        slope = (pressure_numpy(v + dv, t) - pressure_numpy(v - dv, t)) / (2.0 * dv)
        v = v - (pressure_numpy(v, t) - p) / slope
    return v


# ---- timing ----------------------------------------------------------------------------


def seconds(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def interleaved_medians(calls, repeats):
    """Median wall time of each call, the calls taking turns."""
    times = {name: [] for name in calls}
    for _ in range(repeats):
        for name, call in calls.items():
            times[name].append(seconds(call))
    return {name: statistics.median(values) for name, values in times.items()}


def build_d3_cost():
    out = pathlib.Path(tempfile.gettempdir()) / f"quandorix_d3_cost_{os.getuid()}"
    sources = [ROOT / "bench" / "d3_cost.cpp", ROOT / "core/src/thermal/debye_function.cpp"]
    subprocess.run(
        ["g++", "-std=c++23", "-O3", "-ffp-contract=off", "-fno-fast-math",
         f"-I{ROOT / 'core/src'}", *map(str, sources), "-o", str(out)],
        check=True,
    )
    return out


def d3_section(repeats):
    import scipy.integrate

    arguments = ["0.0005", "0.5", "2", "5", "10", "50", "149", "200"]
    _timing.progress("D3: compiling bench/d3_cost.cpp and timing it")
    executable = build_d3_cost()
    run = subprocess.run([str(executable), "20000", str(max(repeats, 3)), *arguments],
                         capture_output=True, text=True, check=True)
    native = json.loads(run.stdout)
    print("D3 per call (ns): native quadrature | NumPy 64-point Gauss-Legendre per element "
          "(10^5 at once) | scipy.integrate.quad per call")
    print(f"{'x':>8} {'native':>10} {'numpy':>10} {'quad':>10} {'numpy/native':>13} {'quad/native':>12}")
    for x in arguments:
        _timing.progress(f"D3 at x = {x}: NumPy and scipy.integrate.quad")
        u = np.full(100_000, float(x))
        reference = d3_numpy(u[:1])[0]
        integrand = lambda s: s**3 / np.expm1(s) if s > 0.0 else 0.0  # noqa: E731
        quad_value = 3.0 / float(x) ** 3 * scipy.integrate.quad(integrand, 0.0, float(x))[0]
        assert abs(native[x]["d3"] - quad_value) <= 1e-12 * quad_value, (x, native[x], quad_value)
        numpy_ns = statistics.median(seconds(lambda: d3_numpy(u)) for _ in range(3)) / u.size * 1e9
        quad_calls = 200
        quad_ns = seconds(lambda: [scipy.integrate.quad(integrand, 0.0, float(x)) for _ in range(quad_calls)])
        quad_ns = quad_ns / quad_calls * 1e9
        ns = native[x]["ns_per_call"]
        agrees = "" if abs(reference - quad_value) <= 1e-10 * quad_value else "  (64-point GL inexact here)"
        print(f"{x:>8} {ns:10.1f} {numpy_ns:10.1f} {quad_ns:10.1f} {numpy_ns / ns:13.2f} "
              f"{quad_ns / ns:12.2f}{agrees}")


# The one-worker baseline: a child whose affinity is one CPU before the pool
# exists prints seconds per pair of each quantity.
ONE_WORKER = textwrap.dedent(
    """
    import json, os, sys, time
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    sys.path.insert(0, sys.argv[1])
    import thermal_throughput as bench
    n = int(sys.argv[2])
    m = bench.model()
    v, t = bench.volume_pairs(n)
    p, tp = bench.pressure_pairs(n)
    out = {}
    for name, (a, b) in {"heat_capacity_p": (v, t), "volume": (p, tp)}.items():
        start = time.perf_counter()
        m.evaluate_array(name, a, b)
        out[name] = (time.perf_counter() - start) / n
    print(json.dumps(out))
    """
)


def quantity_section(pairs, baseline_pairs, repeats):
    m = model()
    cpus = len(os.sched_getaffinity(0))
    inputs = {
        "heat_capacity_p": (volume_pairs, heat_capacity_p_numpy),
        "volume": (pressure_pairs, volume_numpy),
    }
    print(f"\nPer pair (us), MgO Mie-Gruneisen-Debye, T in [500, 3000] K; {cpus} CPUs")
    print(f"{'quantity':>16} {'path':>9} {'pairs':>7} {'native':>9} {'numpy':>9} {'numpy/native':>13}")
    serial_per_pair = {}
    for name, (pairs_of, numpy_of) in inputs.items():
        for path, n in (("serial", SERIAL_PAIRS), ("parallel", pairs)):
            _timing.progress(f"{name}, {path}, {n} pairs: native and NumPy, {repeats} rounds")
            a, b = pairs_of(n)
            native = m.evaluate_array(name, a, b)
            assert np.allclose(numpy_of(a, b), native, rtol=1e-8, atol=0.0), name
            medians = interleaved_medians(
                {"native": lambda: m.evaluate_array(name, a, b), "numpy": lambda: numpy_of(a, b)},
                repeats,
            )
            if path == "serial":
                serial_per_pair[name] = medians["native"] / n
            print(f"{name:>16} {path:>9} {n:7d} {medians['native'] / n * 1e6:9.2f} "
                  f"{medians['numpy'] / n * 1e6:9.2f} {medians['numpy'] / medians['native']:13.2f}")

    print(f"\nPool speed-up at {pairs} pairs over one worker ({baseline_pairs} pairs on one CPU)")
    per_pair_all = {}
    for name, (pairs_of, _) in inputs.items():
        _timing.progress(f"{name}, {pairs} pairs on {cpus} workers, {repeats} rounds")
        a, b = pairs_of(pairs)
        per_pair_all[name] = interleaved_medians({name: lambda: m.evaluate_array(name, a, b)}, repeats)[name] / pairs
    _timing.progress(f"one worker: {baseline_pairs} pairs on one CPU, in a child process")
    child = subprocess.run(
        [sys.executable, "-c", ONE_WORKER, str(ROOT / "bench"), str(baseline_pairs)],
        capture_output=True, text=True, check=True,
    )
    per_pair_one = json.loads(child.stdout)
    print("(and over the serial path, one thread doing the same element work, timed above)")
    print(f"{'quantity':>16} {'1 worker us':>12} {f'{cpus} workers us':>14} {'speed-up':>9} "
          f"{'efficiency':>11} {'vs serial':>10} {'efficiency':>11}")
    for name in inputs:
        speedup = per_pair_one[name] / per_pair_all[name]
        over_serial = serial_per_pair[name] / per_pair_all[name]
        print(f"{name:>16} {per_pair_one[name] * 1e6:12.2f} {per_pair_all[name] * 1e6:14.2f} "
              f"{speedup:9.2f} {speedup / cpus:10.0%} {over_serial:10.2f} {over_serial / cpus:10.0%}")


def failure_section(pairs, repeats):
    from quandorix import errors

    m = ThermalEos.linear_thermal_pressure(RtEos.bm3(V0, K0, K0_PRIME), TR, 0.0045)
    volumes = np.full(pairs, -1.0)
    temperatures = np.linspace(500.0, 3000.0, pairs)

    def array_call():
        try:
            m.evaluate_array("pressure", volumes, temperatures)
        except errors.EosValidationError as raised:
            assert raised.field == "volume"
        else:
            raise AssertionError("nothing raised")

    def scalar_calls():
        for t in temperatures.tolist():
            try:
                m.evaluate_scalar("pressure", -1.0, t)
            except errors.EosValidationError:
                pass

    _timing.progress(f"failing pairs: one array call and {pairs} scalar raises, {repeats} rounds")
    medians = interleaved_medians({"array": array_call, "scalar": scalar_calls}, repeats)
    cpus = len(os.sched_getaffinity(0))
    print(f"\nFailing pairs: linear thermal pressure at V = -1, {pairs} pairs; {cpus} CPUs")
    print(f"{'evaluate_array s':>17} {'scalar raises s':>16} {'array/scalar':>13} "
          f"{'us per failing pair':>20}")
    print(f"{medians['array']:17.4f} {medians['scalar']:16.4f} "
          f"{medians['array'] / medians['scalar']:13.2f} {medians['array'] / pairs * 1e6:20.2f}")


def spinodal_section(pairs, repeats):
    from quandorix import errors

    isotherm = RtEos.bm3(11.248, 160.2, 4.0)
    m = ThermalEos.multi_oscillator_gruneisen(isotherm, 300.0, 500.0, 3.0, 600.0, 3.0, 0.0, 0.5,
                                              0.0, 0.0, 0.0, 0.0, n=2.0)
    failing, regular, temperature = 11.248 * 1.6665, 11.248 * 1.3, 1000.0

    def converges(evaluate, volume, temperatures):
        try:
            evaluate("thermal_pressure", volume, temperatures)
        except errors.EosNumericalError as raised:
            assert raised.code == "eos.convergence_failed"
            return False
        return True

    def scalar(volume):
        return converges(m.evaluate_scalar, volume, temperature)

    def array(volume):
        return converges(m.evaluate_array, np.full(pairs, volume), np.full(pairs, temperature))

    _timing.progress(f"near the singular point: scalar calls and arrays of {pairs} pairs, "
                     f"{repeats} rounds")
    assert not scalar(failing) and scalar(regular)
    # Enough calls per round for about 0.2 s of each kind.
    per_call = {volume: seconds(lambda v=volume: scalar(v)) for volume in (failing, regular)}
    calls = {volume: max(1, int(0.2 / per_call[volume])) for volume in per_call}
    scalar_medians = interleaved_medians(
        {volume: lambda v=volume: [scalar(v) for _ in range(calls[v])] for volume in calls},
        repeats)
    scalar_cost = {volume: scalar_medians[volume] / calls[volume] for volume in calls}
    array_medians = interleaved_medians({volume: lambda v=volume: array(v)
                                         for volume in (failing, regular)}, repeats)
    array_cost = {volume: array_medians[volume] / pairs for volume in array_medians}

    cpus = len(os.sched_getaffinity(0))
    print(f"\nNear the singular point: multi-oscillator over BM3 (K0' = 4), t = 0.5, 1000 K; "
          f"failing 1.6665 V0 against regular 1.3 V0; arrays of {pairs} pairs; {cpus} CPUs")
    print(f"{'':>16} {'failing us':>12} {'regular us':>12} {'failing/regular':>16}")
    for name, cost in (("scalar call", scalar_cost), ("array element", array_cost)):
        print(f"{name:>16} {cost[failing] * 1e6:12.1f} {cost[regular] * 1e6:12.2f} "
              f"{cost[failing] / cost[regular]:16.0f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pairs", type=int, default=20_000,
                        help="pairs of the parallel runs and of the speed-up")
    parser.add_argument("--baseline-pairs", type=int, default=10_000,
                        help="pairs of the one-worker baseline")
    parser.add_argument("--failing-pairs", type=int, default=100_000)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--skip-d3", action="store_true")
    parser.add_argument("--spinodal-pairs", type=int, default=4096)
    parser.add_argument("--only-failures", action="store_true")
    parser.add_argument("--only-spinodal", action="store_true")
    args = _timing.parse_arguments(parser, {"pairs": 100_000})
    print(f"{len(os.sched_getaffinity(0))} CPUs available, {os.cpu_count()} in the machine")
    if args.only_spinodal:
        spinodal_section(args.spinodal_pairs, args.repeats)
        return
    if not args.only_failures:
        if not args.skip_d3:
            d3_section(args.repeats)
        quantity_section(args.pairs, args.baseline_pairs, args.repeats)
    failure_section(args.failing_pairs, args.repeats)
    spinodal_section(args.spinodal_pairs, args.repeats)


if __name__ == "__main__":
    main()
