#!/usr/bin/env bash
# Builds and installs the package, then runs the demonstration.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
build_package
python examples/demo.py
