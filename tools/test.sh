#!/usr/bin/env bash
# Builds everything and runs every test: the C++ unit tests under CTest, then
# the Python tests under pytest against the installed package. Then the same
# again against a second build with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the run.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

jobs=$(nproc)
cmake -S . -B build/tests -G Ninja -DQUANDORIX_BUILD_TESTS=ON -DQUANDORIX_BUILD_EXTENSION=ON >/dev/null
cmake --build build/tests -j "$jobs"
ctest --test-dir build/tests --output-on-failure -j "$jobs"

build_package
python -m pytest -q -p no:cacheprovider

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
