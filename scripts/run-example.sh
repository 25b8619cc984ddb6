#!/usr/bin/env bash
# Installs what is missing, builds, and runs the simulated-master example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
PYTHONPATH=package${PYTHONPATH:+:$PYTHONPATH} "${PYTHON:-python3}" examples/simulated_master.py "$@"
