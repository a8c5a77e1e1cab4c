"""Per-element cost of the ThermalEos array methods for every thermal model,
and the parallel speed-up of the worker pool at 10^5 pairs.

Not a test: run it by hand, preferably on an otherwise idle machine,

    python bench/thermal_models.py [--pairs 100000] [--repeats 3] [--long]

With the defaults it takes about two minutes on 8 cores; --long is the long
form, --repeats 9 (steadier medians, about three times as long). It says on
stderr what it is measuring as it goes.

It prints, for every model whose constructor is built:
  * the serial cost per element of "pressure", "volume" and "heat_capacity_p"
    ("-" where the model does not answer it), measured in a child process whose
    CPU affinity is one CPU before the pool is first made (the pool sizes
    itself by the affinity), as the median of several runs;
  * the speed-up of "pressure" at --pairs pairs on all CPUs over that one-CPU
    child, and the parallel efficiency (speed-up / CPUs);
  * the work inflation of the parallel run: the CPU seconds all its threads
    used over those of the one-CPU run. On a machine shared with other work
    the wall-clock speed-up measures the CPUs left free as much as the pool;
    the inflation does not depend on them, and 1/inflation bounds the
    efficiency the pool can reach on an idle machine.
For scale, the serial table ends with the NumPy cost per element of the
cheapest total pressure, BM3 plus alpha_KT*(T - Tr) written as a vectorised
expression, and its ratio to the native LinearThermalPressure "pressure".
Runs of the two sides are interleaved and medians taken, since other work on
the machine makes single timings noisy. Volumes lie in 0.85..1.1 V0 and
temperatures in 500..2500; the "volume" targets are the pressures of those
states, so every element inverts a pressure the model can reach.
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time

import numpy as np

import _timing
from quandorix._vantor import RtEos, ThermalEos

V0, K0, K0_PRIME = 1.1248, 160.2, 3.99

# name -> (constructor, arguments after the isotherm)
MODELS = {
    "AsymptoticPowerLawMieGruneisenDebye": (
        "asymptotic_power_law_mie_gruneisen_debye", (300.0, 773.0, 1.524, 0.2, 1.5, 2.0)),
    "Dewaele2006": (
        "dewaele_2006", (300.0, 800.0, 1.5, 0.8, 2.0, 2e-5, 3.0, 3e-5, 1.5, 2.0)),
    "DorogokupetsOganov2007": (
        "dorogokupets_oganov_2007",
        (300.0, 700.0, 1.5, 1.5, 300.0, 2.5, 1.5, 600.0, 1.5, 900.0, 1.5, 1.5, 0.5, 2.5, 10.0,
         5.0, 20.0, 1.5, 30000.0, 5.0, 2.0)),
    "LinearThermalPressure": ("linear_thermal_pressure", (300.0, 0.005)),
    "DebyeQuadraticThermalPressure": (
        "debye_quadratic_thermal_pressure", (300.0, 773.0, 1.524, 1.65, 2.0, 1e-7, 1.0)),
    "LogVolumeThermalPressure": ("log_volume_thermal_pressure", (300.0, 0.004, 0.0025)),
    "SecondOrderTaylorThermalPressure": (
        "second_order_taylor_thermal_pressure", (300.0, 0.02, 0.1, 2.0, 0.004, 5.0, 1e-7, 0.001)),
    "MieGruneisenDebye": ("mie_gruneisen_debye", (300.0, 773.0, 1.524, 1.65, 2.0)),
    "MieGruneisenEinstein": ("mie_gruneisen_einstein", (300.0, 600.0, 1.5, 1.2, 2.0)),
    "HollandPowellThermalPressure": ("holland_powell_thermal_pressure", (300.0, 500.0, 3e-5, 2.0)),
    "ThermalModifiedTait": ("thermal_modified_tait", (300.0, 500.0, 3e-5, 2.0)),
    "MultiOscillatorGruneisenThermalEOS": (
        "multi_oscillator_gruneisen",
        (300.0, 350.0, 3.0, 750.0, 2.0, 0.05, 1.0, 8.0, 3.0, 1.5, 15.0, 0.3, 500.0, 2.0, 0.5,
         900.0, 1.5, 0.5, 2.0)),
    "ThermalReferenceStateEOS": ("thermal_reference_state", (300.0, 3e-5, -0.01)),
}
QUANTITIES = ("pressure", "volume", "heat_capacity_p")
# Enough elements for about 0.2 s of serial work per run, at least 2048 so
# that the serial and parallel paths are the ones measured.
SERIAL_BUDGET = 0.2


def build(name):
    constructor, arguments = MODELS[name]
    if not hasattr(ThermalEos, constructor):
        return None
    if name == "ThermalModifiedTait":
        isotherm = RtEos.modified_tait(V0, K0, K0_PRIME, -0.025)
    else:
        isotherm = RtEos.bm3(V0, K0, K0_PRIME)
    return getattr(ThermalEos, constructor)(isotherm, *arguments)


def states(n, seed=1):
    rng = np.random.default_rng(seed)
    return rng.uniform(0.85 * V0, 1.1 * V0, n), rng.uniform(500.0, 2500.0, n)


def inputs(model, quantity, n):
    v, t = states(n)
    if quantity == "volume":
        return model.evaluate_array("pressure", v, t), t
    return v, t


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def timed(model, quantity, first, second, cpu=None):
    start, start_cpu = time.perf_counter(), cpu_seconds()
    model.evaluate_array(quantity, first, second)
    if cpu is not None:
        cpu.append(cpu_seconds() - start_cpu)
    return time.perf_counter() - start


def answers(model, quantity):
    try:
        model.evaluate_scalar(quantity, 1.0, 1000.0)
    except Exception as error:  # noqa: BLE001 - the refusal is the answer
        return type(error).__name__ != "UnsupportedOperationError"
    return True


def serial_costs(repeats):
    """Per-element seconds of every (model, quantity), on the calling process."""
    costs = {}
    for name in MODELS:
        model = build(name)
        if model is None:
            continue
        for quantity in QUANTITIES:
            if not answers(model, quantity):
                continue
            _timing.progress(f"one CPU: {name} {quantity!r}, serial cost per element")
            probe_first, probe_second = inputs(model, quantity, 2048)
            per = timed(model, quantity, probe_first, probe_second) / 2048
            n = max(2048, min(200000, int(SERIAL_BUDGET / max(per, 1e-9))))
            first, second = inputs(model, quantity, n)
            runs = [timed(model, quantity, first, second) / n for _ in range(repeats)]
            costs[f"{name}/{quantity}"] = statistics.median(runs)
    return costs


def pressure_times(pairs, repeats):
    """(wall seconds, CPU seconds) of each run of "pressure" per model."""
    times = {}
    for name in MODELS:
        model = build(name)
        if model is None:
            continue
        first, second = inputs(model, "pressure", pairs)
        cpu = []
        wall = [timed(model, "pressure", first, second, cpu) for _ in range(repeats)]
        times[name] = [wall, cpu]
    return times


def numpy_linear_pressure(v, t, alpha_kt=0.005, tr=300.0):
    # Eulerian strain f = ((V0/V)^(2/3) - 1)/2.
    f = 0.5 * ((V0 / v) ** (2.0 / 3.0) - 1.0)
    cold = 3.0 * K0 * f * (1.0 + 2.0 * f) ** 2.5 * (1.0 + 1.5 * (K0_PRIME - 4.0) * f)
    return cold + alpha_kt * (t - tr)


def numpy_cost(repeats, n=100000):
    _timing.progress("one CPU: the NumPy linear thermal pressure")
    v, t = states(n)
    native = build("LinearThermalPressure").evaluate_array("pressure", v, t)
    assert np.allclose(numpy_linear_pressure(v, t), native, rtol=1e-12, atol=1e-12)
    runs = []
    for _ in range(repeats):
        start = time.perf_counter()
        numpy_linear_pressure(v, t)
        runs.append((time.perf_counter() - start) / n)
    return statistics.median(runs)


def child(arguments):
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    costs = serial_costs(arguments.repeats) if arguments.costs else {}
    numpy = numpy_cost(arguments.repeats) if arguments.costs else 0.0
    _timing.progress(f"one CPU: \"pressure\" of every model at {arguments.pairs} pairs, "
                     f"{arguments.repeats} runs each")
    result = {"costs": costs, "numpy": numpy,
              "pressure": pressure_times(arguments.pairs, arguments.repeats)}
    print(json.dumps(result))


def run_child(arguments, costs):
    command = [sys.executable, __file__, "--child", "--pairs", str(arguments.pairs),
               "--repeats", str(1 if not costs else arguments.repeats)]
    if costs:
        command.append("--costs")
    output = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout
    return json.loads(output)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pairs", type=int, default=100000,
                        help="pairs of the parallel \"pressure\" runs")
    parser.add_argument("--repeats", type=int, default=3, help="runs per median")
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--costs", action="store_true", help=argparse.SUPPRESS)
    arguments = _timing.parse_arguments(parser, {"repeats": 9})
    if arguments.child:
        child(arguments)
        return

    cpus = len(os.sched_getaffinity(0))
    _timing.progress("one-CPU child: serial costs and \"pressure\" runs")
    first = run_child(arguments, costs=True)
    costs = first["costs"]
    serial = {name: [list(w), list(c)] for name, (w, c) in first["pressure"].items()}
    parallel = {name: [[], []] for name in serial}
    # Interleave one-CPU and all-CPU runs of the 10^5-pair pressure.
    for round_ in range(arguments.repeats):
        _timing.progress(f"round {round_ + 1} of {arguments.repeats}: \"pressure\" on all CPUs, "
                         "then in a one-CPU child")
        for name, (wall, cpu) in pressure_times(arguments.pairs, 1).items():
            parallel[name][0].extend(wall)
            parallel[name][1].extend(cpu)
        for name, (wall, cpu) in run_child(arguments, costs=False)["pressure"].items():
            serial[name][0].extend(wall)
            serial[name][1].extend(cpu)

    print(f"ThermalEos.evaluate_array: serial cost per element (one CPU, median of "
          f"{arguments.repeats}), in microseconds")
    print(f"{'model':38s}" + "".join(f"{q:>18s}" for q in QUANTITIES))
    for name in MODELS:
        if f"{name}/pressure" not in costs:
            print(f"{name:38s}  (constructor not built in this branch)")
            continue
        cells = []
        for quantity in QUANTITIES:
            cost = costs.get(f"{name}/{quantity}")
            cells.append(f"{cost * 1e6:18.3f}" if cost is not None else f"{'-':>18s}")
        print(f"{name:38s}" + "".join(cells))
    linear = costs.get("LinearThermalPressure/pressure")
    print(f"{'NumPy: BM3 + alpha_KT*(T - Tr)':38s}{first['numpy'] * 1e6:18.3f}"
          f"   (NumPy time / native LinearThermalPressure time: {first['numpy'] / linear:.2f})")

    print()
    with open("/proc/loadavg") as load:
        load_average = load.read().split()[0]
    print(f'"pressure" at {arguments.pairs} pairs: one CPU vs all {cpus} CPUs '
          f"(medians, runs interleaved; load average {load_average} from other work)")
    print(f"{'model':38s}{'1 CPU ms':>12s}{f'{cpus} CPUs ms':>12s}{'speed-up':>10s}"
          f"{'efficiency':>12s}{'inflation':>11s}")
    for name in serial:
        one = statistics.median(serial[name][0])
        many = statistics.median(parallel[name][0])
        inflation = statistics.median(parallel[name][1]) / statistics.median(serial[name][1])
        speed_up = one / many
        print(f"{name:38s}{one * 1e3:12.2f}{many * 1e3:12.2f}{speed_up:10.2f}"
              f"{speed_up / cpus:12.0%}{inflation:11.3f}")


if __name__ == "__main__":
    main()
