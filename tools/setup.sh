# Sourced by the test and demo scripts: installs what a fresh machine lacks and
# activates the project's virtual environment in .venv.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

need_apt=()
command -v g++ >/dev/null || need_apt+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need_apt+=(libgtest-dev)
if [ ${#need_apt[@]} -gt 0 ]; then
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
  "$python" -m venv .venv
fi
# shellcheck disable=SC1091
source .venv/bin/activate
python -m pip install -q --disable-pip-version-check --upgrade pip
# hypothesis is pinned: the hostile sweep's fixed examples are those that
# this version draws from their seed.
python -m pip install -q --disable-pip-version-check \
  "numpy>=2" scipy matplotlib pytest "hypothesis==6.173.3" "scikit-build-core>=0.10" "cmake>=3.26" ninja

build_package() {
  python -m pip install -q --disable-pip-version-check --no-build-isolation .
}
