#!/usr/bin/env bash
# Measures the program (not a test): the time from start to the main window
# shown, the CPU it takes idle and while measuring, and its resident memory.
# Uses the release build (build/release, as scripts/run.sh makes it) and
# private settings; needs a display (run it under `xvfb-run -a`). For the
# measuring figures a PulseAudio server must be reachable (PULSE_SERVER) and
# SV_SOURCE must name the source to measure (e.g. a null sink's monitor).
#   xvfb-run -a scripts/measure-program.sh [seconds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PROGRAM="${SV_PROGRAM:-$ROOT/build/release/app/ui/Sv2019}"
CLI="${SV_CLI:-$(dirname "$PROGRAM")/../../cli/sv2019-cli}"
SECONDS_TO_SAMPLE="${1:-20}"
TICKS="$(getconf CLK_TCK)"

run_once() { # $1: auto start (1/0); prints figures
  local dir
  dir="$(mktemp -d /tmp/sv2019-measure.XXXXXX)"
  mkdir -p "$dir/config/Orvant Soft" "$dir/data" "$dir/run" "$dir/m"
  chmod 700 "$dir/run"
  {
    echo "[Software]"
    echo "Orvant%20Soft\\Sonvera2019\\GrundEinstellung=1"
    echo "Orvant%20Soft\\Sonvera2019\\AutoStart=$1"
    echo "Orvant%20Soft\\Sonvera2019\\Lang=2"
    echo "Orvant%20Soft\\Sonvera2019\\CheckStart=0"
    echo "Orvant%20Soft\\Sonvera2019\\Verzeichnis=$dir/m"
    if [ -n "${SV_SOURCE:-}" ]; then
      echo "Orvant%20Soft\\Sonvera2019\\IOMode=2"
      echo "Orvant%20Soft\\Sonvera2019\\wasIn=$SV_SOURCE"
    fi
  } >"$dir/config/Orvant Soft/Sonvera2019.ini"
  if [ "$1" = 1 ]; then
    # A run needs a calibration and a correction mode, or the auto start
    # stops in the correction wizard: a short recording of the source with
    # the tool gives a record with both, taken as the set-up record.
    local basis="$dir/data/Orvant Soft/Sonvera2019/Sonvera_2019/Sonvera_2019"
    mkdir -p "$basis"
    XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/run" \
      "$CLI" monitor --mode wasapi --device "$SV_SOURCE" --cal 140 --seconds 2 \
      --record "$dir/setup.svm" >"$dir/setup.log" 2>&1 || { cat "$dir/setup.log"; return 1; }
    install -m 644 "$dir/setup.svm" "$basis/Default.svm"
  fi
  local t0 t1 pid
  t0=$(date +%s%N)
  XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/run" \
    QT_QPA_PLATFORM=xcb "$PROGRAM" >"$dir/out.log" 2>&1 &
  pid=$!
  until grep -q "main window shown" "$dir/out.log" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { cat "$dir/out.log"; return 1; }
    sleep 0.01
  done
  t1=$(date +%s%N)
  echo "auto start=$1: start to main window shown: $(( (t1 - t0) / 1000000 )) ms"
  sleep 3
  local a b
  a=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$SECONDS_TO_SAMPLE"
  b=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  echo "auto start=$1: CPU over ${SECONDS_TO_SAMPLE} s: $(awk -v d=$((b - a)) -v t="$TICKS" -v s="$SECONDS_TO_SAMPLE" 'BEGIN{printf "%.2f", 100*d/t/s}') % of one core"
  echo "auto start=$1: resident memory: $(awk '/VmRSS/{print $2, $3}' "/proc/$pid/status")"
  kill -TERM "$pid"
  wait "$pid" || true
  rm -rf "$dir"
}

run_once 0
if [ -n "${SV_SOURCE:-}" ]; then run_once 1; fi
