#!/usr/bin/env bash
# Installs what is missing, builds, runs the C++ tests and then the Python tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
bash scripts/setup.sh
echo "== C++ tests"
ctest --test-dir build --output-on-failure
echo "== Python tests"
"$PY" -m pytest -q "$@"
