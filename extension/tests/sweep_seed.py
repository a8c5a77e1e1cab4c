"""The seed of the hostile sweep's examples (test_hostile_sweep.py).

By default the sweep draws the same examples on every run, those of seed 0,
so that the outcome of the test command depends only on the code and its
dependencies (the examples depend on the version of hypothesis too, which
tools/setup.sh pins). QUANDORIX_SWEEP_SEED chooses others:

- ``random``: a fresh seed, printed at the end of the run;
- an integer N: the examples of seed N, so that a random sweep's failure can
  be replayed.

The seed is resolved once per process, so that the sweep and the line that
reports it see the same one.
"""

import os
import random

DEFAULT_SEED = 0


def _resolve():
    text = os.environ.get("QUANDORIX_SWEEP_SEED", "").strip()
    if not text:
        return DEFAULT_SEED, False
    if text == "random":
        return random.SystemRandom().getrandbits(64), True
    try:
        return int(text), True
    except ValueError:
        raise ValueError(
            f"QUANDORIX_SWEEP_SEED must be 'random' or an integer, not {text!r}") from None


# CHOSEN: the seed was asked for through the environment.
SEED, CHOSEN = _resolve()
