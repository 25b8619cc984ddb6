#!/usr/bin/env bash
# Installs what is missing, builds, and runs the simulated-master example.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
bash scripts/setup.sh
PYTHONPATH=package${PYTHONPATH:+:$PYTHONPATH} "$PY" examples/simulated_master.py "$@"
