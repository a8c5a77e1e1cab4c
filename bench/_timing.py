"""What the bench scripts share: one BLAS thread, the interleaved timing
rounds and their medians, the child process a memory figure is measured in,
the core-count header, the progress lines on stderr, and the --long flag that
asks for the long form of a run.

Timings on a shared machine are noisy: the medians of interleaved rounds are
the figures to quote.
"""

import os
import statistics
import subprocess
import sys
import time


def single_threaded_blas():
    """The native solvers are single-threaded: give SciPy's BLAS one thread
    too, so that a ratio compares algorithms rather than thread counts on a
    shared machine. Call before NumPy is first imported."""
    for variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
        os.environ.setdefault(variable, "1")


def progress(message):
    """One line on stderr saying what is being measured now, so that a long
    run shows where it is; the figures themselves go to stdout."""
    print(f"... {message}", file=sys.stderr, flush=True)


def parse_arguments(parser, long_form):
    """The parsed arguments, where --long swaps the defaults for those of the
    long form (a dict of argument destinations to values); an argument given
    explicitly keeps its value either way. The defaults end within a few
    minutes; the long form gives steadier or larger figures of the same kind."""
    flags = " ".join(f"--{name.replace('_', '-')} {value}" for name, value in long_form.items())
    parser.add_argument("--long", action="store_true",
                        help=f"the long form: the defaults become {flags}")
    known, _ = parser.parse_known_args()
    if known.long:
        parser.set_defaults(**long_form)
    return parser.parse_args()


def timed(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def interleaved_medians(native, reference, repeats):
    """Runs native, reference, native, ... for `repeats` rounds; returns the
    median seconds of each and the results of the last round."""
    native_times, reference_times = [], []
    for _ in range(repeats):
        t, native_result = timed(native)
        native_times.append(t)
        t, reference_result = timed(reference)
        reference_times.append(t)
    return (statistics.median(native_times), statistics.median(reference_times),
            native_result, reference_result)


def child_output(script, *arguments):
    """The whitespace-separated words a fresh interpreter running `script`
    with `arguments` printed."""
    return subprocess.run([sys.executable, "-c", script, *map(str, arguments)], check=True,
                          capture_output=True, text=True).stdout.split()


def print_header(repeats):
    print(f"cores: {os.cpu_count()} (affinity {len(os.sched_getaffinity(0))}); "
          f"medians of {repeats} interleaved rounds\n")
