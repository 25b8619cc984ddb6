#!/usr/bin/env bash
# Fuzzes every parser that reads what a master sends: the plain-C++ parsers through libFuzzer harnesses
# (clang, address and undefined-behaviour sanitizers, built into build-fuzz/) and the Python-level ones
# through atheris (or a random-mutation loop where atheris does not install). Installs clang and
# atheris when missing. Fails on the first crash, sanitizer report, hang or wrong exception class; the
# input is kept in build-fuzz/crashes/. See fuzz/README.md.
#
#   scripts/fuzz.sh [seconds per harness (10)] [harness ...]      e.g. scripts/fuzz.sh 600 turck_frame
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
[ $# -gt 0 ] && shift
PY=${PYTHON:-python3}
JOBS=${FUZZ_JOBS:-$(nproc)}
OUT=build-fuzz
CPP=(rir_telegram rir_ip_telegram rir_usb_frame ds_image rir_event turck_frame iq2_telegram vivod_frame ifm_frame iolink_page1 ifm_push)
PYH=(iodd rest_event vivod_dispatch)
if [ $# -gt 0 ]; then selected=("$@"); else selected=("${CPP[@]}" "${PYH[@]}"); fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "== installing clang"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y -q clang >/dev/null 2>&1 \
    || { $SUDO apt-get update -q >/dev/null && $SUDO apt-get install -y -q clang >/dev/null; }
fi
if ! "$PY" -c "import atheris" >/dev/null 2>&1; then
  echo "== installing atheris"
  "$PY" -m pip install -q --disable-pip-version-check atheris \
    || echo "   atheris does not install here: the Python harnesses use the random-mutation loop"
fi

echo "== building the harnesses"
gen=()
command -v ninja >/dev/null 2>&1 && [ ! -f $OUT/CMakeCache.txt ] && gen=(-G Ninja)
# QV_WERROR=ON (CI) makes warnings errors here too.
cxxflags=""
if [ "${QV_WERROR:-OFF}" = ON ]; then cxxflags=-Werror; fi
cmake -S fuzz -B $OUT "${gen[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_FLAGS="$cxxflags" >/dev/null
cmake --build $OUT -j "$JOBS" >$OUT/build.log 2>&1 || { cat $OUT/build.log; exit 1; }
"$PY" fuzz/seeds.py $OUT/corpus
mkdir -p $OUT/crashes $OUT/logs

run() {  # one harness; its log in build-fuzz/logs
  local h=$1 log=$OUT/logs/$1.log
  if [ -x "$OUT/${h}_fuzz" ]; then
    "$OUT/${h}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$OUT/crashes/$h-" "$OUT/corpus/$h" >"$log" 2>&1
  elif [ -f "fuzz/py/${h}_fuzz.py" ]; then
    PYTHONPATH="$PWD/package${PYTHONPATH:+:$PYTHONPATH}" "$PY" "fuzz/py/${h}_fuzz.py" --seconds "$seconds" \
      --corpus "$OUT/corpus/$h" --out "$OUT/crashes/$h" >"$log" 2>&1
  else
    echo "no harness $h" >"$log"
    return 2
  fi
}

summary() {  # harness, status: executions, corpus size and the finding, from the log
  local h=$1 rc=$2 log=$OUT/logs/$1.log execs
  execs=$(grep -ho 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  [ -z "$execs" ] && execs=$(grep -ho '^Done [0-9]* runs' "$log" | grep -o '[0-9]*' || true)
  if [ "$rc" -eq 0 ]; then
    printf '   %-16s ok      %10s executions in %ss, corpus %s\n' "$h" "${execs:-?}" "$seconds" \
      "$(find "$OUT/corpus/$h" -type f 2>/dev/null | wc -l)"
  else
    printf '   %-16s FAILED  (status %s), see %s\n' "$h" "$rc" "$log"
    grep -v '^\[' "$log" | grep -E 'ERROR|property failed|runtime error|finding|Uncaught|Error:|Exception:|Test unit' \
      | head -12 | sed 's/^/      /'
  fi
}

echo "== fuzzing ${#selected[@]} harnesses, ${seconds}s each, $JOBS at a time"
failed=0
for h in "${selected[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  rm -f "$OUT/logs/$h.rc"
  ( rc=0; run "$h" || rc=$?; echo $rc >"$OUT/logs/$h.rc" ) &
done
wait
for h in "${selected[@]}"; do
  rc=$(cat "$OUT/logs/$h.rc" 2>/dev/null || echo 1)
  summary "$h" "$rc"
  [ "$rc" -ne 0 ] && failed=1
done
exit $failed
