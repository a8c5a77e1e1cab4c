#!/usr/bin/env bash
# Builds and installs the package, showing the build as it goes, then runs
# the demonstration.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
build_package --show-build
python examples/demo.py
