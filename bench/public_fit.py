"""The public fit against the native one it runs, and its Monte Carlo refits
on all cores against the same refits one after another.

Not a test: run it by hand,

    python bench/public_fit.py [--repeats 9] [--fits 300] [--samples 64] [--long]

With the defaults it takes about fifteen seconds on 8 cores; --long is the
long form, --repeats 15 --fits 1000 --samples 256 (about forty seconds). It
says on stderr what it is measuring as it goes.

Part 1 fits the published quartz table (22 P-V points, BM3, the demo's start
and bounds) with `quandorix.fit` and with `fit_rt_eos_native` on the same
numbers, interleaved (native, public, native, ...) for --repeats rounds of
--fits fits each. The public fit's model is in "J/bar" (the table's numbers
as they are, no conversion) or in "A3" (it converts the volumes, their sigmas
and V0 at every call; its native twin gets them converted once, beforehand).
Printed: microseconds per fit of each, the difference (what the public layer
adds per fit), their ratio public / native (the goal is at most 1.1), and
whether the two fits agree bit for bit (x, cost, covariance, predicted
pressures).

Part 2 fits 32 P-V-T points of an MgO-like Mie-Gruneisen-Debye model over
BM3 (four temperatures, eight volumes each, errors in P and V, the true
volumes fitted as latent coordinates; four parameters: V0, K0, gamma0, q),
then runs `FitResult.monte_carlo` with --samples refits on all cores and with
threads=1, interleaved for --repeats rounds (at most 5 here: each one-thread
round takes seconds). Printed: the milliseconds of one refit, the wall times
of both runs, the speed-up and its goal of 0.6 times the core count, and
whether both runs give the same refits bit for bit.

Timings on a shared machine are noisy: the medians of interleaved rounds are
the figures to quote, with the core count printed at the top.
"""

import argparse
import os
import pathlib

import _timing

_timing.single_threaded_blas()
import numpy as np  # noqa: E402 (after the thread count is set)

from quandorix import BM3, MieGruneisenDebye, fit  # noqa: E402
from quandorix._vantor import RtEos, fit_rt_eos_native  # noqa: E402
from quandorix.units import to_jbar  # noqa: E402

DATA = pathlib.Path(__file__).resolve().parent.parent / "extension/tests/data/quartz_angel1997.csv"
START = {"V0": 112.0, "K0": 30.0, "K0_prime": 5.0}
BOUNDS = {"V0": (50.0, 200.0), "K0": (1.0, 500.0), "K0_prime": (-10.0, 20.0)}
NAMES = ["V0", "K0", "K0_prime"]


def same_fit(public, native):
    return all(np.asarray(getattr(public.native, field)).tobytes()
               == np.asarray(getattr(native, field)).tobytes()
               for field in ("x", "cost", "parameter_covariance", "predicted_pressure"))


def batch(call, count):
    def run():
        for _ in range(count):
            result = call()
        return result
    return run


def part_one(repeats, fits):
    p, v, sp, sv = (np.ascontiguousarray(column)
                    for column in np.loadtxt(DATA, delimiter=",").T)
    print(f"quartz table, {p.size} points, BM3: µs per fit, medians of {repeats} rounds of "
          f"{fits} fits")
    print(f"{'problem':34s} {'native':>9s} {'public':>9s} {'added':>7s} {'ratio':>7s} "
          f"{'goal':>6s} {'same bits':>10s}")
    for unit in ("J/bar", "A3"):
        model = BM3(**START, volume_unit=unit)
        start = np.array([to_jbar(START["V0"], unit), START["K0"], START["K0_prime"]])
        lower = np.array([to_jbar(BOUNDS[name][0], unit) if name == "V0" else BOUNDS[name][0]
                          for name in NAMES])
        upper = np.array([to_jbar(BOUNDS[name][1], unit) if name == "V0" else BOUNDS[name][1]
                          for name in NAMES])
        native_model = RtEos.bm3(*start)
        v_native = to_jbar(v, unit)
        for label, volume_sigma in (("errors in P", None), ("errors in P and V", sv)):
            sv_native = None if volume_sigma is None else to_jbar(volume_sigma, unit)
            name = f"{label}, model in {unit}"
            _timing.progress(f"quartz, {name}: native and public, {repeats} rounds")

            def native():
                return fit_rt_eos_native(native_model, NAMES, start, lower, upper, p, v_native,
                                         sp, volume_sigma=sv_native)

            def public():
                return fit(model, pressure=p, volume=v, pressure_sigma=sp,
                           volume_sigma=volume_sigma, bounds=BOUNDS)

            tn, tp, native_result, public_result = _timing.interleaved_medians(
                batch(native, fits), batch(public, fits), repeats)
            same = "yes" if same_fit(public_result, native_result) else "NO"
            print(f"{name:34s} {tn / fits * 1e6:9.2f} {tp / fits * 1e6:9.2f} "
                  f"{(tp - tn) / fits * 1e6:7.2f} {tp / tn:7.3f} {'<= 1.1':>6s} {same:>10s}")


def thermal_fit():
    """32 points of MgO at 300, 1000, 1700 and 2400 K, seeded errors of
    0.1 GPa and 0.005 cm3/mol, fitted from a start off the truth."""
    truth = MieGruneisenDebye(BM3(V0=11.248, K0=160.2, K0_prime=3.99, volume_unit="cm3/mol"),
                              Tr=300.0, theta0=773.0, gamma0=1.524, q=1.65, n=2.0)
    rng = np.random.default_rng(20240611)
    temperature = np.repeat([300.0, 1000.0, 1700.0, 2400.0], 8)
    volume = np.tile(np.linspace(9.4, 11.3, 8), 4)
    pressure = truth.pressure(volume, temperature) + rng.normal(0.0, 0.1, 32)
    volume = volume + rng.normal(0.0, 0.005, 32)
    start = truth.with_parameters(gamma0=1.3, q=1.2, **{"rt_eos.V0": 11.2, "rt_eos.K0": 150.0})
    return fit(start, pressure=pressure, volume=volume, temperature=temperature,
               pressure_sigma=0.1, volume_sigma=0.005,
               vary=["rt_eos.V0", "rt_eos.K0", "gamma0", "q"])


def part_two(repeats, samples):
    cores = os.cpu_count()
    result = thermal_fit()
    rounds = min(repeats, 5)
    print(f"\nMonte Carlo refits of a P-V-T fit (MieGruneisenDebye over BM3, 32 points, four "
          f"parameters, errors in P and V): {samples} refits, medians of {rounds} rounds")
    _timing.progress(f"Monte Carlo: {samples} refits on {cores} threads and on one, "
                     f"{rounds} rounds")
    t_all, t_one, on_all, on_one = _timing.interleaved_medians(
        lambda: result.monte_carlo(samples, seed=1, progress=False),
        lambda: result.monte_carlo(samples, seed=1, threads=1, progress=False), rounds)
    same = (on_all.samples.tobytes() == on_one.samples.tobytes()
            and on_all.failures == on_one.failures)
    print(f"{'ms per refit':>13s} {f'{cores} threads s':>13s} {'1 thread s':>11s} "
          f"{'speed-up':>9s} {'goal':>7s} {'failures':>9s} {'same results':>13s}")
    print(f"{t_one / samples * 1e3:13.1f} {t_all:13.3f} {t_one:11.3f} {t_one / t_all:9.2f} "
          f"{f'>= {0.6 * cores:.1f}':>7s} {on_all.failures:9d} {'yes' if same else 'NO':>13s}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeats", type=int, default=9, help="interleaved rounds")
    parser.add_argument("--fits", type=int, default=300, help="quartz fits per round (part 1)")
    parser.add_argument("--samples", type=int, default=64,
                        help="Monte Carlo refits per run (part 2)")
    args = _timing.parse_arguments(parser, {"repeats": 15, "fits": 1000, "samples": 256})
    _timing.print_header(args.repeats)
    part_one(args.repeats, args.fits)
    part_two(args.repeats, args.samples)


if __name__ == "__main__":
    main()
