#!/usr/bin/env bash
# Builds everything and runs every test: the C++ unit tests under CTest, then
# the Python tests under pytest against the installed package.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

jobs=$(nproc)
cmake -S . -B build/tests -G Ninja -DQUANDORIX_BUILD_TESTS=ON -DQUANDORIX_BUILD_EXTENSION=ON >/dev/null
cmake --build build/tests -j "$jobs"
ctest --test-dir build/tests --output-on-failure -j "$jobs"

build_package
python -m pytest -q -p no:cacheprovider
