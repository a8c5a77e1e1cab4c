"""Interpreter shutdown: daemon threads inside parallel array calls when the
program exits, and exceptions built while the interpreter is finalising.

Each case runs a fresh interpreter in a subprocess, since only the end of a
process shows the fault."""

import subprocess
import sys
import textwrap

import pytest

# The daemon threads call the parallel path over and over (5e6 elements are
# far above the threshold), so at exit one is inside a call, either waiting
# on the pool detached or re-attaching.
DAEMONS = """
import sys, threading, time
import numpy as np
from quandorix._vantor import RtEos
model = RtEos.bm3(1.0, 100.0, 4.0)
volumes = np.full(5_000_000, 0.9)
{prepare}
def spin():
    while True:
        {call}
for _ in range({threads}):
    threading.Thread(target=spin, daemon=True).start()
time.sleep(0.5)
{finish}
"""

FAILING_CALL = """try:
            model.pressure_array(volumes)
        except Exception as error:
            assert type(error).__name__ == "EosValidationError", error"""


def run_python(source, timeout=60):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(source)], capture_output=True,
                          text=True, timeout=timeout)


@pytest.mark.parametrize(
    "prepare, call, threads, finish, status",
    [
        # The reported program.
        ("", "model.pressure_array(volumes)", 1, "", 0),
        # Every call fails (one element below zero): the exception is built
        # and raised after re-attaching.
        ("volumes[2_500_000] = -1.0", FAILING_CALL, 1, "", 0),
        # Several threads; the program's own exit status is kept.
        ("", "model.pressure_array(volumes)", 6, "sys.exit(3)", 3),
        ("volumes[::1000] = -1.0", FAILING_CALL, 4, "raise SystemExit(5)", 5),
    ],
    ids=["reported", "failing-input", "threads-exit-status", "threads-failing-exit-status"],
)
def test_exit_with_daemon_threads_in_parallel_calls(prepare, call, threads, finish, status):
    for _ in range(3):
        done = run_python(DAEMONS.format(prepare=prepare, call=call, threads=threads,
                                         finish=finish))
        assert "terminate called" not in done.stderr
        assert done.stderr == ""
        assert done.returncode == status


def test_exception_built_while_finalising_is_the_internal_fault():
    # __del__ of a module global runs while the interpreter finalises, when
    # sys.meta_path is already None. What it needs is bound beforehand.
    done = run_python("""
        import os
        from quandorix._vantor import RtEos

        class Holder:
            def __del__(self, write=os.write, RtEos=RtEos):
                try:
                    RtEos.bm2(-1.0, 1.0)
                except BaseException as error:
                    kind = type(error)
                    write(1, f"{kind.__module__}.{kind.__qualname__}|"
                             f"{issubclass(kind, RuntimeError)}|{error}\\n".encode())

        holder = Holder()
        """)
    message = ("invalid parameter V0: must be positive and finite (could not construct "
               "quandorix.errors.EosValidationError: the interpreter is finalizing)")
    assert done.returncode == 0
    assert done.stdout == f"quandorix._vantor.InternalFault|True|{message}\n"
    assert done.stderr == f"quandorix._vantor: internal fault: {message}\n"


def test_exceptions_before_finalising_are_unchanged():
    # An atexit handler runs before finalisation: the import still works.
    done = run_python("""
        import atexit
        from quandorix._vantor import RtEos

        def at_exit():
            try:
                RtEos.bm2(-1.0, 1.0)
            except Exception as error:
                print(type(error).__module__, type(error).__name__)

        atexit.register(at_exit)
        """)
    assert (done.returncode, done.stdout, done.stderr) == (0, "quandorix.errors EosValidationError\n", "")
