#!/usr/bin/env bash
# A real run recorded by `sv2019-cli monitor --record` from the private
# PulseAudio server of the test command: a 1 kHz tone at a known level is
# played into the null sink and captured from its monitor for 70 s with a
# one-minute save interval, then SIGTERM ends the run. The tool must exit 0
# within 5 s, and the saved file must hold the tone's level (0.1 dB) and open
# in `report`; it is signed (origin monitor) and verifies, also against the
# chain heads the monitor printed. The run watches DIN 15905-5 (`--rules`):
# its web page lists the rule's rows, the 30-minute window at the tone's
# level. The run's history lies beside the file, a row for each second. Exit
# 77 (skipped) without the test servers.
set -uo pipefail
CLI="$1"
SV_TEST_NAME=monitor-record
source "$(dirname "$0")/monitor_common.sh"
require_pulse

# Amplitude 0.5 at a calibration of 100 dB: 100 + 20 log10(0.5 / sqrt 2)
# + 0.13 dB (the A filter's gain at 1 kHz) = 91.10 dB.
EXPECTED=91.10
make_sink
play_tone 110 0.5

PORT="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --interval 60 \
  --record "$T/run.svm" --read-only false --rules din-15905-5 --web "127.0.0.1:$PORT" \
  >"$T/monitor.log" 2>&1 &
MON=$!
sleep 30
# The rows as the page gets them: the caption, then rule, criterion, value,
# unit, allowance, colour separated by tabs.
curl -s -X POST "http://127.0.0.1:$PORT/GETRULES" >"$T/rules.log" || fail "the page's rules"
awk -F'\t' -v want="$EXPECTED" '
  NR == 1 { if ($0 != "allowed") bad = 1; next }
  $2 == "LAeq 30 min" { seen = 1; d = $3 - want; if (d < 0) d = -d;
    if (d > 0.2 || $4 != "dB(A)" || $6 != 1 || $5 + 0 < 99) bad = 1 }
  END { exit !seen || bad }' "$T/rules.log" || fail "the watched rule's row: $(cat "$T/rules.log")"
sleep 40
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
# Columns: date, time (h:mm:ss, with AM/PM in English), the short-term Leq, clipping. Values
# are closed on the clock's whole minutes, so the first may come before the
# ten-second window has filled with the tone: values within 12 s of the
# monitor's first printed line are not judged. Every other value is the
# tone's level.
START="$(awk '/^[0-9][0-9]:[0-9][0-9]:[0-9][0-9] / { print $1; exit }' "$T/monitor.log")"
[ -n "$START" ] || fail "the monitor printed no values"
awk -F';' -v want="$EXPECTED" -v start="$START" '
  function secs(t, ampm,   a) {
    split(t, a, ":"); h = a[1] + 0;
    if (ampm == "PM" && h < 12) h += 12;
    if (ampm == "AM" && h == 12) h = 0;
    return h * 3600 + a[2] * 60 + a[3];
  }
  BEGIN { split(start, s, ":"); t0 = s[1] * 3600 + s[2] * 60 + s[3] }
  NR == 1 { next }
  NF > 3 {
    split($2, tm, " "); el = secs(tm[1], tm[2]) - t0; if (el < 0) el += 86400;
    if (el < 12) next;
    n++; v = $3 + 0; d = v - want; if (d < 0) d = -d;
    if (d > 0.1) { printf "value at %s: %s dB, want %s\n", $2, $3, want; bad = 1 } }
  END { if (n < 1) { print "no settled value in the file"; exit 1 } exit bad }' "$T/run.csv" ||
  { cat "$T/run.csv"; fail "levels"; }
grep -q "run.svm" "$T/monitor.log" || fail "the monitor did not name its file"

# Signed at the end with the key beside the settings file; the heads it
# printed (at least the stop's block) are the file's chain.
grep -q "^# signed: $T/run.svm.sig (key id [0-9a-f]\{16\})$" "$T/monitor.log" ||
  fail "the monitor did not say where the signature is"
[ -f "$T/run.svm.sig" ] || fail "no signature file"
grep '^Chain [0-9]*: [0-9a-f]\{16\}$' "$T/monitor.log" >"$T/heads.txt"
[ -s "$T/heads.txt" ] || fail "the monitor printed no chain head"
KEY="$("$CLI" key show | sed -n 's/^key-id: //p')"
"$CLI" verify "$T/run.svm" --key-id "$KEY" --witness "$T/heads.txt" >"$T/verify.log" 2>&1 ||
  fail "verify exited $?"
grep -q '^origin: monitor$' "$T/verify.log" || fail "origin"
[ -f "$T/run.sqlite" ] || fail "no history beside the file"
ROWS="$(sqlite3 -readonly "$T/run.sqlite" "SELECT count(*) FROM second")"
[ "$ROWS" -ge 60 ] && [ "$ROWS" -le 72 ] || fail "the history holds $ROWS seconds of a 70-s run"
echo "monitor --record: values within 0.1 dB of $EXPECTED dB, file opens in report"
