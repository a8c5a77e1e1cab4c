#!/usr/bin/env bash
# Builds everything and runs every test: the C++ unit tests under CTest, then
# the Python tests under pytest against the installed package, and the tests
# of recorded bits once more with NumPy and OpenBLAS held to baseline code.
# Then the same again against a second build with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the run.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

jobs=$(nproc)
cmake -S . -B build/tests -G Ninja -DQUANDORIX_BUILD_TESTS=ON -DQUANDORIX_BUILD_EXTENSION=ON >/dev/null
cmake --build build/tests -j "$jobs"
ctest --test-dir build/tests --output-on-failure -j "$jobs"

build_package
python -m pytest -q -p no:cacheprovider

# ---- recorded bits on a baseline processor --------------------------------------
# The tests marked recorded_bits compare results with recorded bits or
# digests. Their inputs are made with IEEE arithmetic, the C library's
# functions and the module only, so they must pass on any processor: they run
# again in a child process with NumPy's dispatch lowered to its baseline (no
# AVX2, no AVX-512) and OpenBLAS on one thread of an old core type, which
# shows on a newer machine what the records give on one without them. NumPy
# reads its variable at import and at most warns (an ImportWarning) about a
# name it does not know; the filters keep such a warning from failing the run,
# before pytest starts and under its own filters.
echo "== recorded-bit tests, NumPy dispatch at its baseline, OpenBLAS Prescott on one thread"
lowered=(NPY_DISABLE_CPU_FEATURES="X86_V3 X86_V4 AVX512_ICL AVX512_SPR" OPENBLAS_CORETYPE=Prescott
  OPENBLAS_NUM_THREADS=1)
import_warning="ignore:During parsing environment variable:ImportWarning"
# A name NumPy does not know is skipped with that warning (other releases
# may name their targets otherwise): check that its float64 exp really runs the
# baseline code.
env "${lowered[@]}" python -W "$import_warning" -c '
from numpy.lib.introspect import opt_func_info
current = opt_func_info(func_name="^exp$", signature="float64")["exp"]["dd"]["current"]
print("NumPy float64 exp:", current)
raise SystemExit(not current.startswith("baseline"))' \
  || { echo "NumPy's dispatch is not at its baseline" >&2; exit 1; }
env "${lowered[@]}" python -W "$import_warning" -m pytest -q -p no:cacheprovider -m recorded_bits \
  -W "$import_warning"

# ---- sanitizer stage ----------------------------------------------------------
# The sanitized extension is never installed: it is staged beside a copy of
# the Python package, and PYTHONPATH puts that first, so the normal install in
# .venv stays as it is.
echo "== sanitizer build (address, undefined)"
sanitize_dir=build/sanitize
cmake -S . -B "$sanitize_dir" -G Ninja -DQUANDORIX_BUILD_TESTS=ON -DQUANDORIX_BUILD_EXTENSION=ON \
  -DQUANDORIX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$sanitize_dir" -j "$jobs"

stage="$sanitize_dir/stage"
rm -rf "$stage"
mkdir -p "$stage"
cp -r python/quandorix "$stage/"
cp "$sanitize_dir"/extension/_vantor.*.so "$stage/quandorix/"

# halt_on_error makes the first report end the process with a failure; leak
# detection is off, since the interpreter keeps much of what it allocates
# until exit (the binding tests embed one too).
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:abort_on_error=0:exitcode=86
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=87
# A forked child inherits ASan's allocator lock in whatever state another
# thread held it, so the pool's fork tests can hang there: they run in the
# plain build only.
fork_tests='WorkerPoolTest\.(ForkedChildGetsAWorkingPool|ForkWhileThePoolIsBusy|ChildPoolIsSizedByItsAffinity)'
ctest --test-dir "$sanitize_dir" --output-on-failure -j "$jobs" -E "$fork_tests"

# The interpreter itself is not instrumented, so the runtimes must be loaded
# before anything else in its process. pytest captures at the level of
# sys.stdout and sys.stderr only, so that a report, written to file
# descriptor 2 by a process that then ends, is shown.
asan_runtime=$(g++ -print-file-name=libasan.so)
ubsan_runtime=$(g++ -print-file-name=libubsan.so)
[ -f "$asan_runtime" ] && [ -f "$ubsan_runtime" ] || { echo "sanitizer runtimes not found" >&2; exit 1; }
export LD_PRELOAD="$asan_runtime:$ubsan_runtime" PYTHONPATH="$root/$stage"
# The tests must see the staged, sanitized module, not the installed one.
python -c "import quandorix._vantor as m, sys; sys.exit(not m.__file__.startswith('$root/$stage/'))" \
  || { echo "the sanitized extension is not the one imported" >&2; exit 1; }
python -m pytest -q -p no:cacheprovider --capture=sys
