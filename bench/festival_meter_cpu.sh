#!/usr/bin/env bash
# What publishing to the festival view costs a real meter: two
# `sv2019-cli monitor --record --interval 1` measure the same tone on a
# PulseAudio null sink at the same time, one of them with --mqtt to a
# private broker. Per round it prints the processor time of each (user +
# system, from /proc, after a settling time) as a share of one core, their
# difference, and the share of the publisher's own thread ("sv-mqtt"); then
# the medians. Swaps which one starts first every round.
#
#   bench/festival_meter_cpu.sh [BUILD_DIR=build/release] [SECONDS=60] [ROUNDS=3]
#
# BUILD_DIR holds cli/sv2019-cli (use a Release tree for figures). Starts a
# private PulseAudio server unless PULSE_SERVER is set, and a private
# Mosquitto (scripts/test-broker.sh). Needs sox, paplay and pactl.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/release}" && pwd)"
SECONDS_EACH="${2:-60}"
ROUNDS="${3:-3}"
SETTLE=5
CLI="$BUILD/cli/sv2019-cli"
[ -x "$CLI" ] || { echo "no $CLI" >&2; exit 2; }

export SV_TEST_RUNTIME
SV_TEST_RUNTIME="$(mktemp -d /tmp/sv2019-festival-cpu.XXXXXX)"
# shellcheck source=../scripts/servers.sh
source "$ROOT/scripts/servers.sh"
PIDS=()
MODULE=""
cleanup() {
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "$MODULE" ] && pactl unload-module "$MODULE" 2>/dev/null
  sv_stop_servers
  rm -rf "$SV_TEST_RUNTIME"
}
trap cleanup EXIT
[ -n "${PULSE_SERVER:-}" ] || sv_start_pulse
sv_start_mosquitto

SINK="svcpu$$"
MODULE="$(pactl load-module module-null-sink sink_name="$SINK" rate=48000 channels=2)"
# Long enough for every round.
sox -n -r 48000 -c 2 -b 16 "$SV_TEST_RUNTIME/tone.wav" synth \
  "$((ROUNDS * (SECONDS_EACH + SETTLE + 10) + 10))" sine 1000 vol 0.5
paplay --latency-msec=1000 -d "$SINK" "$SV_TEST_RUNTIME/tone.wav" &
PIDS+=($!)

ticks() {  # utime + stime of a process or thread, in clock ticks
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$1"
}
HZ="$(getconf CLK_TCK)"

# Starts a monitor in a home of its own; prints its pid.
start() {
  local name="$1"
  shift
  local home="$SV_TEST_RUNTIME/$name"
  mkdir -p "$home/config" "$home/documents" "$home/run"
  chmod 700 "$home/run"
  echo "XDG_DOCUMENTS_DIR=\"$home/documents\"" >"$home/config/user-dirs.dirs"
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
    "$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --interval 1 \
    --record "$home/run.svm" --read-only false "$@" >"$home/out.log" 2>"$home/err.log" &
  echo $!
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-6s %12s %12s %12s %12s\n' round plain% mqtt% diff% thread%
: >"$SV_TEST_RUNTIME/plain" ; : >"$SV_TEST_RUNTIME/mqtt" ; : >"$SV_TEST_RUNTIME/diff" ; : >"$SV_TEST_RUNTIME/thread"
for round in $(seq 1 "$ROUNDS"); do
  mqtt=(--mqtt "mqtt://meter@127.0.0.1:$SV_TEST_MQTT_PORT" --mqtt-password-file
        "$SV_TEST_MQTT_METER_PW" --meter-id "cpu-$$-$round")
  if [ $((round % 2)) = 1 ]; then
    A="$(start "plain$round")"; B="$(start "mqtt$round" "${mqtt[@]}")"
  else
    B="$(start "mqtt$round" "${mqtt[@]}")"; A="$(start "plain$round")"
  fi
  PIDS+=("$A" "$B")
  sleep "$SETTLE"
  thread=""
  for t in /proc/"$B"/task/*; do
    [ "$(cat "$t/comm" 2>/dev/null)" = "sv-mqtt" ] && thread="$t"
  done
  [ -n "$thread" ] || { echo "the publisher's thread was not found" >&2; cat "$SV_TEST_RUNTIME/mqtt$round/err.log" >&2; exit 1; }
  a0="$(ticks "/proc/$A/stat")"; b0="$(ticks "/proc/$B/stat")"; t0="$(ticks "$thread/stat")"
  w0="$(date +%s.%N)"
  sleep "$SECONDS_EACH"
  a1="$(ticks "/proc/$A/stat")"; b1="$(ticks "/proc/$B/stat")"; t1="$(ticks "$thread/stat")"
  w1="$(date +%s.%N)"
  kill -TERM "$A" "$B"
  for _ in $(seq 1 300); do
    if ! kill -0 "$A" 2>/dev/null && ! kill -0 "$B" 2>/dev/null; then break; fi
    sleep 0.1
  done
  grep -q "Festival view: connected" "$SV_TEST_RUNTIME/mqtt$round/err.log" ||
    { echo "the meter never connected" >&2; cat "$SV_TEST_RUNTIME/mqtt$round/err.log" >&2; exit 1; }
  awk -v a="$((a1 - a0))" -v b="$((b1 - b0))" -v t="$((t1 - t0))" -v hz="$HZ" -v w0="$w0" -v w1="$w1" \
    -v r="$round" -v dir="$SV_TEST_RUNTIME" 'BEGIN {
      wall = w1 - w0; pa = 100 * a / hz / wall; pb = 100 * b / hz / wall; pt = 100 * t / hz / wall;
      printf "%-6s %12.3f %12.3f %12.3f %12.3f\n", r, pa, pb, pb - pa, pt;
      print pa >> (dir "/plain"); print pb >> (dir "/mqtt"); print pb - pa >> (dir "/diff");
      print pt >> (dir "/thread") }'
done
printf '%-6s %12.3f %12.3f %12.3f %12.3f\n' median "$(median <"$SV_TEST_RUNTIME/plain")" \
  "$(median <"$SV_TEST_RUNTIME/mqtt")" "$(median <"$SV_TEST_RUNTIME/diff")" \
  "$(median <"$SV_TEST_RUNTIME/thread")"
echo "(shares of one core over ${SECONDS_EACH} s each; the clock tick is 1/${HZ} s)"
