#!/usr/bin/env bash
# Installs what the build and the tests need (Debian and PyPI packages), then builds the modules in
# place (package/quorvel/base) together with the C++ tests. Safe to run again: it only adds what is
# missing and rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh

need_apt=()
dpkg -s libgtest-dev >/dev/null 2>&1 || need_apt+=(libgtest-dev)
command -v Xvfb >/dev/null 2>&1 || need_apt+=(xvfb)
if [ ${#need_apt[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "== installing Debian packages: ${need_apt[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y -q "${need_apt[@]}" >/dev/null 2>&1 \
    || { $SUDO apt-get update -q >/dev/null && $SUDO apt-get install -y -q "${need_apt[@]}" >/dev/null; }
fi

echo "== installing Python packages"
mapfile -t reqs < <("$PY" - <<'PYEOF'
import tomllib
with open("pyproject.toml", "rb") as f:
    project = tomllib.load(f)["project"]
extras = project["optional-dependencies"]
for r in project["dependencies"] + extras["build"] + extras["test"]:
    print(r)
PYEOF
)
"$PY" -m pip install -q --disable-pip-version-check "${reqs[@]}"

echo "== building"
start=$(date +%s)
gen=()
command -v ninja >/dev/null 2>&1 && gen=(-G Ninja)
[ -f build/CMakeCache.txt ] && gen=()
# QV_WERROR=ON (set by .ci/run) makes every compiler warning an error.
cmake -S . -B build "${gen[@]}" -DQV_INPLACE=ON -DQV_TESTS=ON -DQV_WERROR="${QV_WERROR:-OFF}" \
  -DPython_EXECUTABLE="$(command -v "$PY")" >/dev/null
cmake --build build -j "$(nproc)"
echo "== build took $(( $(date +%s) - start )) s"
