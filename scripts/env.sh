# env.sh — sourced by the scripts: chooses the Python interpreter (PY). PYTHON, when set, names it;
# inside a virtual environment its python3 is used; otherwise the project environment .venv is made
# (once) and used, so a system Python that refuses pip installs ("externally-managed-environment")
# works as well.
if [ -n "${PYTHON:-}" ]; then
  PY=$PYTHON
elif [ -n "${VIRTUAL_ENV:-}" ]; then
  PY=python3
else
  if [ ! -x .venv/bin/python ]; then
    echo "== making the project environment .venv"
    if ! python3 -m venv .venv >/dev/null 2>&1; then
      # Debian keeps venv's pip bootstrap in a package of its own.
      rm -rf .venv
      SUDO=""
      [ "$(id -u)" -ne 0 ] && SUDO="sudo"
      ver=$(python3 -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')
      $SUDO apt-get install -y -q "python${ver}-venv" >/dev/null 2>&1 \
        || { $SUDO apt-get update -q >/dev/null && $SUDO apt-get install -y -q "python${ver}-venv" >/dev/null; }
      python3 -m venv .venv
    fi
  fi
  PY=$PWD/.venv/bin/python
  # cmake, ninja and the test tools installed into the environment come first.
  export PATH="$PWD/.venv/bin:$PATH"
fi
export PYTHON=$PY
