#!/usr/bin/env bash
# A real run recorded by `sv2019-cli monitor --record` from the private
# PulseAudio server of the test command: a 1 kHz tone at a known level is
# played into the null sink and captured from its monitor for 70 s with a
# one-minute save interval, then SIGTERM ends the run. The tool must exit 0
# within 5 s, and the saved file must hold the tone's level (0.1 dB) and open
# in `report`. Exit 77 (skipped) without the test servers.
set -uo pipefail
CLI="$1"
if [ -z "${PULSE_SERVER:-}" ] || [ -z "${SV_TEST_PULSE:-}" ]; then
  echo "no private PulseAudio server; run through scripts/run-tests.sh"
  exit 77
fi
T="$(mktemp -d /tmp/sv-monitor-record.XXXXXX)"
PLAY=""
MON=""
MODULE=""
cleanup() {
  [ -n "$MON" ] && kill -9 "$MON" 2>/dev/null
  [ -n "$PLAY" ] && kill "$PLAY" 2>/dev/null
  wait 2>/dev/null
  [ -n "$MODULE" ] && pactl unload-module "$MODULE" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- monitor output"; cat "$T/monitor.log" 2>/dev/null
  exit 1
}
# The program's folders and settings file stay inside the test folder.
export XDG_CONFIG_HOME="$T/config" XDG_DATA_HOME="$T/data"
mkdir -p "$T/config" "$T/documents"
echo "XDG_DOCUMENTS_DIR=\"$T/documents\"" >"$T/config/user-dirs.dirs"

# Amplitude 0.5 at a calibration of 100 dB: 100 + 20 log10(0.5 / sqrt 2)
# + 0.13 dB (the A filter's gain at 1 kHz) = 91.10 dB.
EXPECTED=91.10
# A null sink of this test's own: other tests play into theirs meanwhile.
SINK="svmon$$"
MODULE="$(pactl load-module module-null-sink sink_name="$SINK" rate=48000 channels=2)" ||
  fail "cannot make a null sink"
sox -n -r 48000 -c 2 -b 16 "$T/tone.wav" synth 110 sine 1000 vol 0.5 || fail "sox"
paplay --latency-msec=1000 -d "$SINK" "$T/tone.wav" &
PLAY=$!

"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --interval 60 \
  --record "$T/run.svm" --read-only false >"$T/monitor.log" 2>&1 &
MON=$!
sleep 70
kill -0 "$MON" 2>/dev/null || fail "the monitor ended before SIGTERM"
kill -TERM "$MON"
for _ in $(seq 1 50); do
  kill -0 "$MON" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$MON" 2>/dev/null && fail "the monitor did not end within 5 s of SIGTERM"
wait "$MON"
RC=$?
MON=""
[ "$RC" -eq 0 ] || fail "the monitor exited with $RC"
[ -f "$T/run.svm" ] || fail "no measurement file"

"$CLI" report "$T/run.svm" --lang en >"$T/report.txt" 2>&1 || fail "report: $(cat "$T/report.txt")"
"$CLI" csv "$T/run.svm" "$T/run.csv" --sep semicolon --decimal dot --leqk --yes >/dev/null 2>&1 ||
  fail "csv export"
# Every stored value's short-term Leq is the tone's level.
# Columns: date, time, the short-term Leq, clipping.
awk -F';' -v want="$EXPECTED" '
  NR == 1 { next }
  NF > 3 { n++; v = $3 + 0; d = v - want; if (d < 0) d = -d;
           if (d > 0.1) { printf "value %d: %s dB, want %s\n", n, $3, want; bad = 1 } }
  END { if (n < 1) { print "no values in the file"; exit 1 } exit bad }' "$T/run.csv" ||
  { cat "$T/run.csv"; fail "levels"; }
grep -q "run.svm" "$T/monitor.log" || fail "the monitor did not name its file"
echo "monitor --record: values within 0.1 dB of $EXPECTED dB, file opens in report"
