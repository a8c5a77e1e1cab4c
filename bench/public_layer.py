"""What the public models (python/quandorix/) cost over the native methods
of quandorix._vantor that they call.

Not a test: run it by hand, inside .venv,

    python bench/public_layer.py [--repeats 31] [--sample-ms 20] [--volumes 1000000]
                                 [--pairs 100000] [--long]

With the defaults it takes about 1.5 minutes on 8 cores; --long is the long
form, --repeats 101 (steadier medians, about 5 minutes). It says on stderr what
it is measuring as it goes.

Each row times one call through the public layer against the native call
it makes, on the same values (a volume in cm^3/mol against the native call
at that volume in J/bar):

* scalars: BM3.pressure(1.0) against RtEos.pressure_scalar(1.0), bound 4;
  MieGruneisenDebye.thermal_pressure(1.0, 1000.0) against
  ThermalEos.evaluate_scalar("thermal_pressure", 1.0, 1000.0), bound 4;
  for information, a Python int volume, a volume in cm^3/mol, and a thermal
  model whose native call is cheap (LinearThermalPressure), where what the
  layer adds is seen on its own;
* arrays: BM3.pressure of --volumes float64 volumes against pressure_array
  of the same array, bound 1.1; MieGruneisenDebye.pressure of --pairs
  (V, T) pairs against evaluate_array("pressure", ...) on the same arrays,
  bound 1.1; a (1000, 1) volume column by a (1, 100) temperature row
  against evaluate_array on the np.broadcast_to views of the (1000, 100)
  shape, which is what the layer passes on, bound 1.1; for information the
  same against materialised C-ordered (1000, 100) arrays, and the volumes in
  cm^3/mol (the layer divides them by 10 first).

Before a row is timed its two results are checked to be the same bits.

Timing: a sample is one timeit loop of a row's statement (the garbage
collector off), repeated inside the loop so that the native statement takes
about --sample-ms; timeit's empty loop of as many iterations (its least
of five) is subtracted. Each round times the layer and the native statement
back to back, in alternating order, for --repeats rounds. The times are the
medians per call; the ratio is the median of the rounds' layer / native
ratios, and q1-q3 are its quartiles, so a machine busy with other work shows
as a wide spread rather than a wrong figure: rerun then. The large arrays run
on the native worker pool, whose threads share the machine with whatever else
runs.

The rows are a list of row functions (ROWS): each takes the parsed
arguments and returns a Row, the case's label, the two statements, the
namespace they run in and the bound (None: for information). A new case is
one more function in that list.
"""

import argparse
import dataclasses
import statistics
import timeit
from collections.abc import Callable
from typing import Any

import numpy as np

import _timing
from quandorix import BM3, LinearThermalPressure, MieGruneisenDebye

SEED = 20261217
# MgO in J/bar per mole (V0 = 11.248 cm^3/mol).
ISOTHERM = dict(V0=1.1248, K0=160.2, K0_prime=3.99)
MGD = dict(Tr=300.0, theta0=773.0, gamma0=1.524, q=1.65, n=2.0)
# Compression to 0.8 V0 and a little expansion, 300 K to 2000 K.
VOLUME_RANGE = (0.9, 1.15)
TEMPERATURE_RANGE = (300.0, 2000.0)
GRID = (1000, 100)


def same_bits(a, b) -> bool:
    """Floats or arrays of the same type, shape and bits."""
    if type(a) is not type(b):
        return False
    a, b = np.asarray(a), np.asarray(b)
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


@dataclasses.dataclass(frozen=True)
class Row:
    """One line of the table."""

    case: str
    layer: str                  # a statement calling the public layer
    native: str                 # the native call(s) it makes, on the same values
    namespace: dict[str, Any]   # the names both statements use
    bound: float | None         # the largest ratio layer / native allowed; None: information
    # Whether the two results are the same; by default the same bits.
    same: Callable[[Any, Any], bool] = same_bits


def bm3(volume_unit="J/bar"):
    if volume_unit == "cm3/mol":
        return BM3(**{**ISOTHERM, "V0": ISOTHERM["V0"] * 10}, volume_unit="cm3/mol")
    return BM3(**ISOTHERM)


def mgd():
    return MieGruneisenDebye(bm3(), **MGD)


def states(count):
    """`count` (V, T) pairs in J/bar and K, float64."""
    rng = np.random.default_rng(SEED)
    return rng.uniform(*VOLUME_RANGE, count), rng.uniform(*TEMPERATURE_RANGE, count)


# ---- the rows ----------------------------------------------------------------------

def scalar_bm3(args):
    model = bm3()
    return Row("BM3 pressure, float", "model.pressure(1.0)", "native.pressure_scalar(1.0)",
               {"model": model, "native": model.native}, 4.0)


def scalar_bm3_int(args):
    model = bm3()
    return Row("BM3 pressure, int", "model.pressure(1)", "native.pressure_scalar(1.0)",
               {"model": model, "native": model.native}, None)


def scalar_bm3_cm3(args):
    model = bm3("cm3/mol")
    return Row("BM3 pressure, float in cm3/mol", "model.pressure(10.0)",
               "native.pressure_scalar(1.0)", {"model": model, "native": model.native}, None)


def scalar_mgd(args):
    model = mgd()
    return Row("MGD thermal_pressure(1.0, 1000.0)", "model.thermal_pressure(1.0, 1000.0)",
               "native.evaluate_scalar('thermal_pressure', 1.0, 1000.0)",
               {"model": model, "native": model.native}, 4.0)


def scalar_linear(args):
    model = LinearThermalPressure(bm3(), Tr=300.0, alpha_KT=0.005)
    return Row("LinearThermalPressure pressure(1.0, 1000.0)", "model.pressure(1.0, 1000.0)",
               "native.evaluate_scalar('pressure', 1.0, 1000.0)",
               {"model": model, "native": model.native}, None)


def array_bm3(args):
    model = bm3()
    volumes, _ = states(args.volumes)
    return Row(f"BM3 pressure, {args.volumes:,} volumes", "model.pressure(volumes)",
               "native.pressure_array(volumes)",
               {"model": model, "native": model.native, "volumes": volumes}, 1.1)


def array_bm3_cm3(args):
    model = bm3("cm3/mol")
    volumes_cm3 = states(args.volumes)[0] * 10.0
    return Row(f"BM3 pressure, {args.volumes:,} volumes in cm3/mol",
               "model.pressure(volumes_cm3)", "native.pressure_array(volumes)",
               {"model": model, "native": model.native, "volumes_cm3": volumes_cm3,
                "volumes": volumes_cm3 / 10.0}, None)


def array_mgd(args):
    model = mgd()
    volumes, temperatures = states(args.pairs)
    return Row(f"MGD pressure, {args.pairs:,} (V, T) pairs", "model.pressure(v, t)",
               "native.evaluate_array('pressure', v, t)",
               {"model": model, "native": model.native, "v": volumes, "t": temperatures}, 1.1)


def broadcast_inputs():
    rows, columns = GRID
    volumes, temperatures = states(max(rows, columns))
    return volumes[:rows].reshape(rows, 1), temperatures[:columns].reshape(1, columns)


def broadcast_mgd(args):
    model = mgd()
    column, row = broadcast_inputs()
    return Row(f"MGD pressure, {GRID[0]} x 1 by 1 x {GRID[1]} (views)",
               "model.pressure(column, row)", "native.evaluate_array('pressure', v, t)",
               {"model": model, "native": model.native, "column": column, "row": row,
                "v": np.broadcast_to(column, GRID), "t": np.broadcast_to(row, GRID)}, 1.1)


def broadcast_mgd_materialised(args):
    model = mgd()
    column, row = broadcast_inputs()
    return Row(f"MGD pressure, {GRID[0]} x 1 by 1 x {GRID[1]} (materialised)",
               "model.pressure(column, row)", "native.evaluate_array('pressure', v, t)",
               {"model": model, "native": model.native, "column": column, "row": row,
                "v": np.ascontiguousarray(np.broadcast_to(column, GRID)),
                "t": np.ascontiguousarray(np.broadcast_to(row, GRID))}, None)


ROWS = [scalar_bm3, scalar_bm3_int, scalar_bm3_cm3, scalar_mgd, scalar_linear,
        array_bm3, array_bm3_cm3, array_mgd, broadcast_mgd, broadcast_mgd_materialised]


# ---- the measurement ---------------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class Figures:
    layer: float        # median seconds per call
    native: float
    ratio: float        # median of the rounds' layer / native
    quartiles: tuple[float, float]


def check(row):
    layer = eval(row.layer, row.namespace)  # noqa: S307 (the row's own statement)
    native = eval(row.native, row.namespace)  # noqa: S307
    if not row.same(layer, native):
        raise AssertionError(f"{row.case}: the layer and the native call differ")


def iterations(row, sample_seconds):
    """Calls per sample, so that the native statement takes sample_seconds."""
    timer = timeit.Timer(row.native, globals=row.namespace)
    number = 1
    while True:
        if min(timer.repeat(repeat=3, number=number)) >= sample_seconds or number >= 10**7:
            return number
        number *= 2


def measure(row, repeats, sample_seconds):
    check(row)
    number = iterations(row, sample_seconds)
    empty = min(timeit.Timer("pass").repeat(repeat=5, number=number))
    timers = {side: timeit.Timer(getattr(row, side), globals=row.namespace)
              for side in ("layer", "native")}
    times = {"layer": [], "native": []}
    for round_ in range(repeats):
        order = ("layer", "native") if round_ % 2 == 0 else ("native", "layer")
        for side in order:
            times[side].append(max(timers[side].timeit(number) - empty, 0.0) / number)
    ratios = [layer / native for layer, native in zip(times["layer"], times["native"])]
    q1, _, q3 = statistics.quantiles(ratios, n=4) if repeats > 1 else (ratios[0],) * 3
    return Figures(statistics.median(times["layer"]), statistics.median(times["native"]),
                   statistics.median(ratios), (q1, q3))


def duration(seconds):
    if seconds < 1e-6:
        return f"{seconds * 1e9:.1f} ns"
    if seconds < 1e-3:
        return f"{seconds * 1e6:.2f} us"
    return f"{seconds * 1e3:.2f} ms"


def print_table(measured):
    width = max(len(row.case) for row, _ in measured)
    print(f"{'case':{width}s} {'layer':>10s} {'native':>10s} {'ratio':>6s} {'q1-q3':>11s} "
          f"{'bound':>6s}")
    for row, figures in measured:
        bound = "-" if row.bound is None else f"{row.bound:g}"
        verdict = "" if row.bound is None else ("ok" if figures.ratio <= row.bound else "over")
        q1, q3 = figures.quartiles
        print(f"{row.case:{width}s} {duration(figures.layer):>10s} {duration(figures.native):>10s} "
              f"{figures.ratio:6.2f} {q1:5.2f}-{q3:<5.2f} {bound:>6s} {verdict}")


def main():
    parser = argparse.ArgumentParser(
        description="The public models against the native methods they call.")
    parser.add_argument("--repeats", type=int, default=31, help="interleaved rounds per row")
    parser.add_argument("--sample-ms", type=float, default=20.0,
                        help="least duration of one native sample, in ms (small calls repeat)")
    parser.add_argument("--volumes", type=int, default=1_000_000,
                        help="volumes of the BM3 array rows")
    parser.add_argument("--pairs", type=int, default=100_000,
                        help="(V, T) pairs of the Mie-Gruneisen-Debye array row")
    args = _timing.parse_arguments(parser, {"repeats": 101})

    _timing.print_header(args.repeats)
    print("ratio = layer / native per call (bound: the largest allowed; - for information); "
          "q1-q3: quartiles of the rounds' ratios; the results of each row are the same bits\n")
    measured = []
    for make in ROWS:
        row = make(args)
        _timing.progress(f"{row.case}: {row.layer} against {row.native}")
        measured.append((row, measure(row, args.repeats, args.sample_ms * 1e-3)))
    print_table(measured)
    over = [row.case for row, figures in measured
            if row.bound is not None and figures.ratio > row.bound]
    print(f"\n{'all bounds kept' if not over else 'over the bound: ' + ', '.join(over)}")


if __name__ == "__main__":
    main()
