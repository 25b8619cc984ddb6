#!/usr/bin/env bash
# Installs what is missing, builds, runs the C++ tests, the Python tests and then the fuzz harnesses.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
bash scripts/setup.sh
echo "== C++ tests"
ctest --test-dir build --output-on-failure
echo "== Python tests"
# In parallel: each worker has a network of its own (tests/conftest.py).
"$PY" -m pytest -q -n auto "$@"
# Every parser that reads what a master sends, fuzzed briefly (QV_FUZZ_SECONDS each; 0 leaves it out).
if [ "${QV_FUZZ_SECONDS:-10}" != 0 ]; then
  echo "== Fuzz harnesses"
  bash scripts/fuzz.sh "${QV_FUZZ_SECONDS:-10}"
fi
