#!/usr/bin/env bash
# The monitor on a private JACK server (audio mode "asio"):
# 1. the server stops under a running monitor: the monitor names the lost
#    device on stderr and exits non-zero;
# 2. the server changes its period under a recording monitor (a driver
#    reset): the run ends as for a lost device, saved with an emergency copy,
#    and the monitor says why and exits non-zero.
set -uo pipefail
CLI="$1"
command -v jackd >/dev/null || { echo "jackd is not installed"; exit 77; }
SV_TEST_NAME=monitor-jack
source "$(dirname "$0")/monitor_common.sh"
export JACK_NO_START_SERVER=1
# One name per test run (JACK frees a slot of its server table only when a
# server of the same name registers again).
SERVER="svmon-${SV_TEST_JACK:-$$}"
# The JACK server's leftovers in /dev/shm go with the test folder.
trap 'cleanup; rm -f /dev/shm/jack_"$SERVER"* /dev/shm/jack-*-"$SERVER"* 2>/dev/null' EXIT

start_jack() {
  jackd --no-realtime -n "$SERVER" -d dummy -r 48000 -p 1024 >"$T/jackd.log" 2>&1 &
  JP=$!
  for _ in $(seq 1 250); do
    JACK_DEFAULT_SERVER="$SERVER" jack_lsp >/dev/null 2>&1 && return 0
    sleep 0.02
  done
  fail "jackd did not start"
}
# Waits until the monitor's log holds `n` value lines.
wait_values() {
  local log="$1" n="$2"
  for _ in $(seq 1 300); do
    [ "$(grep -c '^[0-9][0-9]:' "$log")" -ge "$n" ] && return 0
    kill -0 "$MON" 2>/dev/null || fail "the monitor ended early"
    sleep 0.1
  done
  fail "the monitor printed no values"
}
# Waits up to 15 s for the monitor to end; echoes its exit code.
wait_end() {
  for _ in $(seq 1 150); do
    kill -0 "$MON" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$MON" 2>/dev/null && fail "the monitor did not end"
  wait "$MON"
  echo $?
}

# 1. The server stops.
start_jack
"$CLI" monitor --mode asio --device "JACK ($SERVER):0" --seconds 60 >"$T/lost.log" 2>&1 &
MON=$!
wait_values "$T/lost.log" 2
kill -TERM "$JP"
wait "$JP" 2>/dev/null
JP=""
RC="$(wait_end)"
MON=""
[ "$RC" -ne 0 ] || fail "the monitor exited 0 after its JACK server stopped"
grep -q "does not respond\|stopped" "$T/lost.log" || fail "no message about the lost device"
grep -q "JACK ($SERVER)" "$T/lost.log" || fail "the message does not name the device"

# 2. A driver reset (a changed period) under a recording.
start_jack
"$CLI" monitor --mode asio --device "JACK ($SERVER):0" --cal 100 --interval 1 \
  --record "$T/run.svm" --read-only false >"$T/reset.log" 2>&1 &
MON=$!
wait_values "$T/reset.log" 4
JACK_DEFAULT_SERVER="$SERVER" jack_bufsize 512 >/dev/null 2>&1 || fail "jack_bufsize"
RC="$(wait_end)"
MON=""
[ "$RC" -ne 0 ] || fail "the monitor went on silently after a driver reset"
grep -q "reset" "$T/reset.log" || fail "no message about the reset"
[ -f "$T/run.svm" ] || fail "the run was not saved"
[ -f "$T/documents/Sonvera_2019/Notstop0.svm" ] || fail "no emergency copy"
"$CLI" info "$T/run.svm" >"$T/info.log" 2>&1 || fail "info"
echo "monitor on JACK: a lost server and a driver reset both end the run with a message"
