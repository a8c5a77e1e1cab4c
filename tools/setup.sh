# Sourced by the test and demo scripts: installs what a fresh machine lacks and
# activates the project's virtual environment in .venv. Each step says on a
# line of its own, opening with "==", what it is doing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

need_apt=()
command -v g++ >/dev/null || need_apt+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need_apt+=(libgtest-dev)
if [ ${#need_apt[@]} -gt 0 ]; then
  echo "== installing ${need_apt[*]} with apt-get"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need_apt[@]}" >/dev/null
fi

# The newest CPython 3.13 or later on the machine.
find_python() {
  local best="" best_version=0 candidate version
  for candidate in python3.15 python3.14 python3.13 python3 \
      /root/.pyenv/versions/3.1[3-9]*/bin/python3 /usr/local/bin/python3.1[3-9] /usr/bin/python3.1[3-9]; do
    command -v "$candidate" >/dev/null 2>&1 || [ -x "$candidate" ] || continue
    version=$("$candidate" -c 'import sys; print(sys.version_info[0] * 100 + sys.version_info[1])' 2>/dev/null) || continue
    if [ "$version" -ge 313 ] && [ "$version" -gt "$best_version" ]; then
      best=$candidate; best_version=$version
    fi
  done
  [ -n "$best" ] || { echo "no CPython 3.13 or newer found" >&2; return 1; }
  echo "$best"
}

if [ ! -x .venv/bin/python ]; then
  python=$(find_python)
  echo "== creating the virtual environment .venv with $python"
  "$python" -m venv .venv
fi
# shellcheck disable=SC1091
source .venv/bin/activate
echo "== checking pip, NumPy, SciPy, pytest, hypothesis, scikit-build-core, CMake and Ninja in .venv, installing what is missing"
python -m pip install -q --disable-pip-version-check --upgrade pip
# hypothesis is pinned: the hostile sweep's fixed examples are those that
# this version draws from their seed.
python -m pip install -q --disable-pip-version-check \
  "numpy>=2" scipy matplotlib pytest "hypothesis==6.173.3" "scikit-build-core>=0.10" "cmake>=3.26" ninja

# Builds the extension (CMake and Ninja, in build/<wheel tag>, rebuilding only
# what changed) and installs the package into .venv. With --show-build, pip
# shows CMake's and Ninja's output as the build goes ([n/N] per source);
# otherwise only a line before and after.
build_package() {
  local verbosity=-q start=$SECONDS
  [ "${1:-}" = --show-build ] && verbosity=-v
  echo "== building and installing quandorix with pip"
  python -m pip install "$verbosity" --disable-pip-version-check --no-build-isolation .
  echo "== quandorix built and installed in $((SECONDS - start)) s"
}
