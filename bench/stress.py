"""The module under load and faults: threads, forks and up to a million
calls of every entry point.

Not a test: run it by hand,

    python bench/stress.py [--seconds 20] [--threads 32] [--calls 1000000]
                           [--case-seconds 1] [--forks 20]
                           [--phases threads,fork,leaks] [--long]

With the defaults it takes about three minutes on 8 cores, and says on stderr
what it is doing as it goes (each phase and each leaks case as it starts, and
the threads phase every few seconds). --long is the long form, --seconds 30
--case-seconds inf: every leaks case then makes its full --calls calls, which
takes ten minutes or more, the fits being the slowest at tens of microseconds
a call.

Three phases, each in a child process of its own, so that a crash (a signal,
an abort) or a hang of a phase is seen and counted instead of ending the run:

  threads  32 Python threads for a fixed time, each picking tasks at random:
           every array method on inputs far above its parallel threshold, the
           native EOS fits and fit_least_squares on large problems, each with
           and without failing elements; every outcome (result bits, or the
           exception's class, message, code, operation and field) is compared
           with the outcome of the same task run serially before the threads
           start.
  fork     while 8 threads keep the worker pool busy, forked children run the
           parallel tasks and compare them with the serial outcomes, and so do
           the workers of a multiprocessing pool started with "fork".
  leaks    every entry point (discovered from the module: every function, static
           constructor, method, getter and repr) called --calls times with
           arguments it accepts and --calls times with arguments it refuses;
           resident memory (RSS), gc.get_objects() and sys.getallocatedblocks()
           before and after, and the growth per 10^6 calls.

It prints the figures: calls made, crashes, hangs, mismatches, and per entry
point the growth of RSS (KiB), objects and blocks per 10^6 calls (a few
blocks and one or two pages are the measurement's own: a leak of one block per
call shows as 10^6). An entry point whose case ends at --case-seconds makes
fewer calls (the calls column says how many), and its growth is scaled up
from those: the measurement's own page or block is magnified as much, so a
large figure there is to be confirmed with more calls (--long, or a larger
--case-seconds with --phases leaks). An entry
point without a row in CALLS is listed as uncovered. The machine is shared, so
the phase times are not comparable between runs; only the counts are figures.
"""

import argparse
import gc
import importlib.util
import json
import math
import multiprocessing
import os
import random
import signal
import subprocess
import sys
import threading
import time
import warnings

import numpy as np

import _timing
import quandorix._vantor as native

# Forking a process that runs threads is what the fork phase is about.
warnings.filterwarnings("ignore", message=".*use of fork\\(\\) may lead to deadlocks")

PAGE = os.sysconf("SC_PAGE_SIZE")


def load_catalogue():
    """The entry points and accepted arguments the hostile-input sweep uses."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "extension",
                        "tests", "entry_point_catalogue.py")
    spec = importlib.util.spec_from_file_location("entry_point_catalogue", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


catalogue = load_catalogue()


def rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE


# ---- outcomes -----------------------------------------------------------------------------


def outcome(call):
    """What a call did, as a comparable value: result bits or the failure."""
    try:
        value = call()
    except Exception as error:
        return ("raised", type(error).__qualname__, str(error), getattr(error, "code", None),
                getattr(error, "operation", None), getattr(error, "field", None))
    if isinstance(value, np.ndarray):
        return ("array", value.shape, np.ascontiguousarray(value).tobytes())
    if type(value).__name__ == "LeastSquaresResult":
        return ("fit", value.x.tobytes(), value.fun.tobytes(), value.cost, value.optimality,
                value.nfev, value.njev, value.status, value.message,
                None if value.predicted_pressure is None else value.predicted_pressure.tobytes())
    return ("value", repr(value))


# ---- models and inputs --------------------------------------------------------------------

BM3 = native.RtEos.bm3(10.0, 160.0, 4.0)
VINET = native.RtEos.vinet(10.0, 160.0, 4.0)
HOLZAPFEL = native.RtEos.holzapfel(10.0, 160.0, 4.0, 1.0, 10.0)
HUGONIOT = native.HugoniotEos.linear_us_up(10.0, 2.7, 5.35, 1.34, 0.0)
THERMAL = getattr(native, "ThermalEos", None)


def thermal_model():
    if THERMAL is None:
        return None
    return THERMAL.mie_gruneisen_debye(VINET, 300.0, 773.0, 1.524, 1.65, 2.0)


MGD = thermal_model()
# A closed-form thermal pressure for the million-call rows, whose cost is the
# binding's rather than the model's.
LINEAR = None if THERMAL is None else THERMAL.linear_thermal_pressure(VINET, 300.0, 0.0045)


def with_failures(values, indices, bad):
    values = values.copy()
    values[list(indices)] = bad
    return values


def large_inputs(n, low, high, seed):
    rng = np.random.default_rng(seed)
    return rng.uniform(low, high, n)


def linear_problem(n_parameters, n_residuals, seed, fail_after=None):
    """A least-squares problem with a known solution; with fail_after, the
    residual function raises on that evaluation."""
    rng = np.random.default_rng(seed)
    a = rng.normal(size=(n_residuals, n_parameters))
    b = a @ rng.uniform(-1.0, 1.0, n_parameters) + 0.01 * rng.normal(size=n_residuals)

    def residual(x):
        if fail_after is not None:
            residual.calls += 1
            if residual.calls > fail_after:
                raise ValueError("residual refused")
        return np.sin(a @ x) - np.sin(b)

    residual.calls = 0
    return residual


def fit_task(n_parameters, n_residuals, seed, fail_after=None):
    def run():
        # A fresh residual each time: its evaluation count is part of the problem.
        residual = linear_problem(n_parameters, n_residuals, seed, fail_after)
        x0 = np.zeros(n_parameters)
        return native.fit_least_squares(residual, x0, x0 - 2.0, x0 + 2.0, loss="soft_l1",
                                        max_nfev=200)

    return run


def structured_fit_task(points, seed, poison=False):
    rng = np.random.default_rng(seed)
    truth = rng.uniform(1.0, 2.0, points)

    def residual(x):
        scale, latent = x[0], x[1:]
        if poison and latent[points // 2] > 0.5 * truth[points // 2] + 0.2:
            return np.full(2 * points, math.nan)
        return np.concatenate([latent - truth, scale * latent - 1.5 * truth])

    def run():
        x0 = np.concatenate([[1.0], np.ones(points)])
        return native.fit_least_squares(residual, x0, x0 - 10.0, x0 + 10.0, max_nfev=100,
                                        global_parameter_count=1, point_count=points,
                                        latent_coordinate_count=1)

    return run


def native_rt_fit_task(n, failing):
    if not hasattr(native, "fit_rt_eos_native"):
        return None
    volume = np.linspace(6.5, 10.0, n)
    pressure = BM3.pressure_array(volume)
    if failing:
        volume = with_failures(volume, [n // 3], -1.0)

    def run():
        return native.fit_rt_eos_native(
            VINET, ["V0", "K0", "K0_prime"], np.array([10.0, 150.0, 4.5]),
            np.array([5.0, 50.0, 1.0]), np.array([20.0, 400.0, 10.0]), pressure, volume,
            np.full(n, 0.1))

    return run


def native_thermal_fit_task(n, failing, model=MGD, names=("theta0", "gamma0"),
                            initial=(700.0, 1.4)):
    if not hasattr(native, "fit_thermal_eos_native") or model is None:
        return None
    volume = np.linspace(7.0, 10.0, n)
    temperature = np.linspace(300.0, 2000.0, n)
    pressure = model.evaluate_array("pressure", volume, temperature)
    if failing:
        temperature = with_failures(temperature, [n // 2], -5.0)
    initial = np.array(initial)

    def run():
        return native.fit_thermal_eos_native(
            model, list(names), initial * 0.9, initial * 0.5, initial * 2.0, pressure, volume,
            temperature, np.full(n, 0.1))

    return run


def stress_tasks():
    """(name, call) of the load phases: every array method far above its
    threshold, clean and with failing elements, and the fits."""
    volumes = large_inputs(200_000, 6.0, 11.0, 1)
    pressures = large_inputs(20_000, -2.0, 300.0, 2)
    tasks = []
    for label, model in (("bm3", BM3), ("vinet", VINET), ("holzapfel", HOLZAPFEL)):
        for failing in (False, True):
            v = with_failures(volumes, [150_000, 70_000, 199_999], -1.0) if failing else volumes
            p = with_failures(pressures, [15_000, 600], math.nan) if failing else pressures
            tag = f"{label}{'-failing' if failing else ''}"
            tasks += [
                (f"pressure_array {tag}", lambda m=model, v=v: m.pressure_array(v)),
                (f"bulk_modulus_array {tag}", lambda m=model, v=v: m.bulk_modulus_array(v)),
                (f"volume_array {tag}", lambda m=model, p=p: m.volume_array(p)),
                (f"bulk_modulus_derivative_array {tag}",
                 lambda m=model, v=v: m.bulk_modulus_derivative_array(v, 1e-3)),
            ]
    for quantity in ("pressure", "shock_velocity", "particle_velocity", "volume"):
        values = large_inputs(200_000, 6.5, 10.0, 3)
        for failing in (False, True):
            v = with_failures(values, [100_001], math.inf) if failing else values
            tasks.append((f"hugoniot {quantity}{'-failing' if failing else ''}",
                          lambda q=quantity, v=v: HUGONIOT.evaluate_array(q, v)))
    if MGD is not None:
        first = large_inputs(5_000, 7.0, 10.5, 4)
        second = large_inputs(5_000, 300.0, 2500.0, 5)
        for failing in (False, True):
            t = with_failures(second, [4_000, 2_500], -1.0) if failing else second
            tag = "-failing" if failing else ""
            for quantity in ("pressure", "bulk_modulus", "thermal_pressure", "heat_capacity_p"):
                tasks.append((f"thermal {quantity}{tag}",
                              lambda q=quantity, t=t: MGD.evaluate_array(q, first, t)))
            tasks.append((f"thermal volume{tag}",
                           lambda t=t: MGD.evaluate_array("volume", first * 10.0, t)))
            tasks.append((f"thermal dac{tag}", lambda t=t: MGD.volume_with_dac_confinement_array(
                first * 10.0, t, 0.3)))
    tasks += [
        ("fit_least_squares dense", fit_task(40, 400, 6)),
        ("fit_least_squares dense-failing", fit_task(40, 400, 6, fail_after=25)),
        ("fit_least_squares structured", structured_fit_task(2_000, 7)),
        ("fit_least_squares structured-failing", structured_fit_task(2_000, 7, poison=True)),
    ]
    for failing in (False, True):
        tag = "-failing" if failing else ""
        for name, task in ((f"fit_rt_eos_native{tag}", native_rt_fit_task(5_000, failing)),
                           (f"fit_thermal_eos_native{tag}",
                            native_thermal_fit_task(2_000, failing))):
            if task is not None:
                tasks.append((name, task))
    return tasks


# ---- phase: threads ---------------------------------------------------------------------------


def phase_threads(arguments):
    tasks = stress_tasks()
    _timing.progress(f"threads: the serial outcome of each of {len(tasks)} tasks")
    expected = [outcome(call) for _, call in tasks]
    failing = sum(1 for e in expected if e[0] == "raised")
    calls = [0] * arguments.threads
    mismatches = []
    stop = time.monotonic() + arguments.seconds
    start = threading.Barrier(arguments.threads)

    def work(slot):
        rng = random.Random(slot)
        start.wait()
        while time.monotonic() < stop:
            index = rng.randrange(len(tasks))
            if outcome(tasks[index][1]) != expected[index]:
                mismatches.append(tasks[index][0])
            calls[slot] += 1

    threads = [threading.Thread(target=work, args=(slot,)) for slot in range(arguments.threads)]
    _timing.progress(f"threads: {arguments.threads} threads for {arguments.seconds:g} s")
    for thread in threads:
        thread.start()
    while (left := stop - time.monotonic()) > 0:
        time.sleep(min(5.0, left))
        _timing.progress(f"threads: {max(0.0, stop - time.monotonic()):.0f} s left, "
                         f"{sum(calls)} calls, {len(mismatches)} mismatches")
    for thread in threads:
        thread.join()
    return {"tasks": len(tasks), "failing tasks": failing, "calls": sum(calls),
            "mismatches": len(mismatches), "mismatched": sorted(set(mismatches))}


# ---- phase: fork ------------------------------------------------------------------------------


# What the multiprocessing workers inherit from the fork phase.
FORK_TASKS = []
EXPECTED_FOR_WORKERS = []


def run_task_in_worker(index):
    return outcome(FORK_TASKS[index][1]) == EXPECTED_FOR_WORKERS[index]


def phase_fork(arguments):
    tasks = [(name, call) for name, call in stress_tasks() if not name.startswith("fit_")]
    _timing.progress(f"fork: the serial outcome of each of {len(tasks)} tasks")
    expected = [outcome(call) for _, call in tasks]
    FORK_TASKS[:] = tasks
    EXPECTED_FOR_WORKERS[:] = expected
    busy = threading.Event()
    stop = threading.Event()

    def keep_pool_busy(slot):
        rng = random.Random(slot)
        while not stop.is_set():
            outcome(tasks[rng.randrange(len(tasks))][1])
            busy.set()

    threads = [threading.Thread(target=keep_pool_busy, args=(slot,), daemon=True)
               for slot in range(8)]
    for thread in threads:
        thread.start()
    busy.wait()
    _timing.progress(f"fork: {arguments.forks} children forked while 8 threads keep the pool busy")
    children = crashes = hangs = mismatches = calls = 0
    for child in range(arguments.forks):
        pid = os.fork()
        if pid == 0:
            # The child: only this thread exists; the pool must still work.
            bad = 0
            for index in random.Random(child).sample(range(len(tasks)), 6):
                bad += outcome(tasks[index][1]) != expected[index]
            os._exit(bad)
        children += 1
        calls += 6
        deadline = time.monotonic() + 120
        while True:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            if time.monotonic() > deadline:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                hangs += 1
                status = None
                break
            time.sleep(0.01)
        if status is not None:
            if os.WIFSIGNALED(status):
                crashes += 1
            else:
                mismatches += os.WEXITSTATUS(status)
    context = multiprocessing.get_context("fork")
    pool_calls = 0
    _timing.progress(f"fork: {4 * len(tasks)} tasks on the 4 workers of a multiprocessing pool")
    with context.Pool(4) as pool:
        indices = [i % len(tasks) for i in range(4 * len(tasks))]
        result = pool.map_async(run_task_in_worker, indices)
        try:
            same = result.get(timeout=600)
            pool_calls = len(same)
            mismatches += same.count(False)
        except multiprocessing.TimeoutError:
            hangs += 1
    stop.set()
    return {"forked children": children, "calls": calls + pool_calls,
            "pool worker calls": pool_calls, "crashes": crashes, "hangs": hangs,
            "mismatches": mismatches}


# ---- phase: leaks -----------------------------------------------------------------------------


def small_fit(x0=0.3):
    return native.fit_least_squares(lambda x: np.array([x[0] - 0.5, 2.0 * (x[0] - 0.5)]),
                                    np.array([x0]), np.array([-1.0]), np.array([1.0]))


def failing_fit():
    def residual(x):
        raise ValueError("refused")

    return native.fit_least_squares(residual, np.array([0.3]), np.array([-1.0]),
                                    np.array([1.0]))


RESULT = small_fit()
STRUCTURED_RESULT = native.fit_least_squares(
    lambda x: np.array([x[1] - 1.0, x[0] * x[1] - 2.0]), np.array([1.0, 1.0]),
    np.array([-5.0, -5.0]), np.array([5.0, 5.0]), global_parameter_count=1, point_count=1,
    latent_coordinate_count=1)
# A fit whose Jacobian holds infinities: its covariance read fails.
OVERFLOWING_RESULT = native.fit_least_squares(lambda x: np.array([1e200, 1e200]) * (1 + x),
                                              np.array([0.3]), np.array([-1.0]),
                                              np.array([1.0]))
PROPAGATION = native.linear_uncertainty(np.eye(2), np.eye(2), np.ones(2), True)
SUMMARY = native.monte_carlo_summary(np.arange(20.0).reshape(10, 2), 0.9, True)
V3 = np.array([8.0, 9.0, 10.0])
BAD3 = np.array([8.0, -1.0, 10.0])

def calls_table():
    """entry point -> (accepted call, refused call or None)."""
    rt = native.RtEos
    table = {}
    for name, good in catalogue.GOOD_RT_PARAMETERS.items():
        bad = (-1.0,) + good[1:]
        table[f"RtEos.{name}"] = (lambda n=name, g=good: getattr(rt, n)(*g),
                                  lambda n=name, b=bad: getattr(rt, n)(*b))
    table.update({
        "RtEos.pressure_scalar": (lambda: BM3.pressure_scalar(9.0),
                                  lambda: BM3.pressure_scalar(-1.0)),
        "RtEos.bulk_modulus_scalar": (lambda: BM3.bulk_modulus_scalar(9.0),
                                      lambda: BM3.bulk_modulus_scalar(math.nan)),
        "RtEos.bulk_modulus_derivative_scalar": (
            lambda: HOLZAPFEL.bulk_modulus_derivative_scalar(9.0, 1e-3),
            lambda: BM3.bulk_modulus_derivative_scalar(9.0, 1e-3)),
        "RtEos.volume_scalar": (lambda: BM3.volume_scalar(10.0),
                                lambda: BM3.volume_scalar(-1e9)),
        "RtEos.pressure_array": (lambda: BM3.pressure_array(V3), lambda: BM3.pressure_array(BAD3)),
        "RtEos.bulk_modulus_array": (lambda: BM3.bulk_modulus_array(V3),
                                     lambda: BM3.bulk_modulus_array(BAD3)),
        "RtEos.bulk_modulus_derivative_array": (
            lambda: HOLZAPFEL.bulk_modulus_derivative_array(V3, 1e-3),
            lambda: HOLZAPFEL.bulk_modulus_derivative_array(BAD3, 1e-3)),
        "RtEos.volume_array": (lambda: BM3.volume_array(V3), lambda: BM3.volume_array(-BAD3 * 1e9)),
        "RtEos.model_name": (lambda: BM3.model_name, None),
        "RtEos.reference_volume": (lambda: BM3.reference_volume, None),
        "RtEos.__repr__": (lambda: repr(BM3), None),
        "HugoniotEos.linear_us_up": (lambda: native.HugoniotEos.linear_us_up(10.0, 2.7, 5.35, 1.34,
                                                                             0.0),
                                     lambda: native.HugoniotEos.linear_us_up(10.0, -2.7, 5.35,
                                                                             1.34, 0.0)),
        "HugoniotEos.evaluate_scalar": (lambda: HUGONIOT.evaluate_scalar("pressure", 9.0),
                                        lambda: HUGONIOT.evaluate_scalar("Pressure", 9.0)),
        "HugoniotEos.evaluate_array": (lambda: HUGONIOT.evaluate_array("pressure", V3),
                                       lambda: HUGONIOT.evaluate_array("pressure", BAD3)),
        "HugoniotEos.__repr__": (lambda: repr(HUGONIOT), None),
        "fit_least_squares": (small_fit, failing_fit),
        "linear_uncertainty": (
            lambda: native.linear_uncertainty(np.eye(2), np.eye(2), np.ones(2), True),
            lambda: native.linear_uncertainty(np.eye(2), np.eye(2), -np.ones(2))),
        "monte_carlo_summary": (lambda: native.monte_carlo_summary(np.arange(20.0).reshape(10, 2),
                                                                   0.9, True),
                                lambda: native.monte_carlo_summary(np.ones((1, 2)), 0.9)),
        "holzapfel_derivative_analytical": (
            lambda: native.holzapfel_derivative_analytical(1.0, 0.9, 120.0, 100.0, 1.0, 1.0),
            lambda: native.holzapfel_derivative_analytical(1.0, 1.0, 0.0, 100.0, 1.0, 1.0)),
        "LeastSquaresResult.parameter_covariance": (
            lambda: RESULT.parameter_covariance, lambda: OVERFLOWING_RESULT.parameter_covariance),
        "LeastSquaresResult.jac": (lambda: STRUCTURED_RESULT.jac, None),
    })
    for cls, obj in (("LeastSquaresResult", RESULT), ("MonteCarloSummary", SUMMARY),
                     ("LinearPropagation", PROPAGATION)):
        for member, raw in vars(type(obj)).items():
            if type(raw).__name__ == "getset_descriptor" and f"{cls}.{member}" not in table:
                table[f"{cls}.{member}"] = (lambda o=obj, m=member: getattr(o, m), None)
    if LINEAR is not None:
        for name in catalogue.thermal_constructors():
            isotherm, arguments = catalogue.GOOD_THERMAL_ARGUMENTS[name]
            good = (catalogue.good_rt(isotherm),) + arguments
            bad = (good[0], -300.0) + good[2:]
            table[f"ThermalEos.{name}"] = (lambda n=name, g=good: getattr(THERMAL, n)(*g),
                                           lambda n=name, b=bad: getattr(THERMAL, n)(*b))
        table.update({
            "ThermalEos.model_name": (lambda: LINEAR.model_name, None),
            "ThermalEos.__repr__": (lambda: repr(LINEAR), None),
            "ThermalEos.evaluate_scalar": (
                lambda: LINEAR.evaluate_scalar("pressure", 9.0, 1000.0),
                lambda: LINEAR.evaluate_scalar("pressure", 9.0, -1.0)),
            "ThermalEos.evaluate_array": (
                lambda: LINEAR.evaluate_array("pressure", V3, V3 * 100.0),
                lambda: LINEAR.evaluate_array("pressure", V3, BAD3 * 100.0)),
            "ThermalEos.volume_with_dac_confinement_scalar": (
                lambda: LINEAR.volume_with_dac_confinement_scalar(10.0, 1000.0, 0.3),
                lambda: LINEAR.volume_with_dac_confinement_scalar(10.0, 1000.0, 1.0)),
            "ThermalEos.volume_with_dac_confinement_array": (
                lambda: LINEAR.volume_with_dac_confinement_array(V3, V3 * 100.0, 0.3),
                lambda: LINEAR.volume_with_dac_confinement_array(V3, BAD3 * 100.0, 0.3)),
        })
    table_fits = (
        ("fit_rt_eos_native", lambda failing: native_rt_fit_task(20, failing)),
        ("fit_thermal_eos_native", lambda failing: native_thermal_fit_task(
            20, failing, LINEAR, ("rt_eos.V0", "rt_eos.K0"), (10.0, 160.0))))
    for name, builder in table_fits:
        good, bad = builder(False), builder(True)
        if good is not None:
            table[name] = (good, bad)
    return table


def measure(call, count, seconds):
    """(calls, RSS bytes, objects, blocks): the growth over count calls (fewer
    when seconds run out first), after a warm-up of a tenth as many."""
    def repeat(n, deadline):
        done = 0
        while done < n and time.monotonic() < deadline:
            for _ in range(min(1000, n - done)):
                try:
                    call()
                except Exception:
                    pass
            done += min(1000, n - done)
        return done

    repeat(max(1000, count // 10), time.monotonic() + seconds / 10)
    gc.collect()
    before = (rss_bytes(), len(gc.get_objects()), sys.getallocatedblocks())
    calls = repeat(count, time.monotonic() + seconds)
    gc.collect()
    after = (rss_bytes(), len(gc.get_objects()), sys.getallocatedblocks())
    return (calls,) + tuple(a - b for a, b in zip(after, before))


def phase_leaks(arguments):
    table = calls_table()
    rows, calls = [], 0
    for entry in catalogue.discovered_entry_points():
        if entry not in table:
            rows.append({"entry": entry, "uncovered": True})
            continue
        for label, call in zip(("accepted", "refused"), table[entry]):
            if call is None:
                continue
            _timing.progress(f"leaks: {entry}, {label}, up to {arguments.calls} calls or "
                             f"{arguments.case_seconds:g} s")
            started = time.monotonic()
            made, rss, objects, blocks = measure(call, arguments.calls, arguments.case_seconds)
            calls += made
            scale = 1e6 / made
            rows.append({"entry": entry, "case": label, "calls": made,
                         "rss KiB per 1e6": rss / 1024 * scale,
                         "objects per 1e6": objects * scale, "blocks per 1e6": blocks * scale,
                         "seconds": time.monotonic() - started})
    return {"calls": calls, "rows": rows}


# ---- the parent ---------------------------------------------------------------------------------

PHASES = {"threads": phase_threads, "fork": phase_fork, "leaks": phase_leaks}


def run_phase(name, arguments, timeout):
    command = [sys.executable, os.path.abspath(__file__), "--phase", name,
               "--seconds", str(arguments.seconds), "--threads", str(arguments.threads),
               "--calls", str(arguments.calls), "--forks", str(arguments.forks),
               "--case-seconds", str(arguments.case_seconds)]
    _timing.progress(f"phase {name}, in a child process")
    try:
        # The child's stderr is this one's: its progress lines, and what a
        # crash prints, show as they come.
        done = subprocess.run(command, stdout=subprocess.PIPE, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return {"hangs": 1}
    figures = None
    for line in done.stdout.splitlines():
        if line.startswith("{"):
            figures = json.loads(line)
    if done.returncode != 0 or figures is None:
        return {"crashes": 1, "returncode": done.returncode}
    return figures


def print_report(results):
    total_calls = sum(r.get("calls", 0) for r in results.values())
    crashes = sum(r.get("crashes", 0) for r in results.values())
    hangs = sum(r.get("hangs", 0) for r in results.values())
    mismatches = sum(r.get("mismatches", 0) for r in results.values())
    print(f"cores: {os.cpu_count()} (affinity {len(os.sched_getaffinity(0))})")
    for name, figures in results.items():
        summary = {k: v for k, v in figures.items() if k != "rows"}
        print(f"phase {name}: {json.dumps(summary)}")
    leaks = results.get("leaks", {})
    if "rows" in leaks:
        print(f"{'entry point':50s} {'case':9s} {'calls':>8s} {'RSS KiB':>9s} {'objects':>9s} "
              f"{'blocks':>9s}   (growth per 10^6 calls)")
        worst = 0.0
        for row in leaks["rows"]:
            if row.get("uncovered"):
                print(f"{row['entry']:50s} uncovered")
                continue
            worst = max(worst, row["rss KiB per 1e6"])
            print(f"{row['entry']:50s} {row['case']:9s} {row['calls']:8d} "
                  f"{row['rss KiB per 1e6']:9.0f} "
                  f"{row['objects per 1e6']:9.0f} {row['blocks per 1e6']:9.0f}")
        print(f"largest RSS growth per 10^6 calls: {worst:.0f} KiB")
    print(f"calls made: {total_calls}, crashes: {crashes}, hangs: {hangs}, "
          f"mismatches: {mismatches}")
    return crashes + hangs + mismatches


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=20.0, help="time of the threads phase")
    parser.add_argument("--threads", type=int, default=32)
    parser.add_argument("--calls", type=int, default=1_000_000,
                        help="calls per entry point and case in the leaks phase")
    parser.add_argument("--case-seconds", type=float, default=1.0,
                        help="time limit of each case in the leaks phase (fewer calls then)")
    parser.add_argument("--forks", type=int, default=20, help="children forked in the fork phase")
    parser.add_argument("--phases", default="threads,fork,leaks")
    parser.add_argument("--phase", help=argparse.SUPPRESS)
    arguments = _timing.parse_arguments(parser, {"seconds": 30.0, "case_seconds": math.inf})
    if arguments.phase:
        print(json.dumps(PHASES[arguments.phase](arguments)), flush=True)
        return 0
    results = {}
    for name in arguments.phases.split(","):
        timeout = {"threads": arguments.seconds * 4 + 600, "fork": 1800,
                   "leaks": 24 * 3600}[name]
        results[name] = run_phase(name, arguments, timeout)
    return 1 if print_report(results) else 0


if __name__ == "__main__":
    sys.exit(main())
