"""Shared set-up of the tests of the public models."""

import pathlib
import sys

# With --import-mode=importlib the test modules are not importable from one
# another; a support module beside them (float_bits) is, from here.
_here = str(pathlib.Path(__file__).resolve().parent)
if _here not in sys.path:
    sys.path.insert(0, _here)
