#!/usr/bin/env bash
# A recording monitor killed with SIGKILL: the next start of the monitor
# secures the crash backups in a Backup_YYYY_MM_DD_NNNN folder, and
# `sv2019-cli restore` rebuilds the run from them with every value up to the
# last interval. Exit 77 (skipped) without the test servers.
set -uo pipefail
CLI="$1"
if [ -z "${PULSE_SERVER:-}" ] || [ -z "${SV_TEST_PULSE:-}" ]; then
  echo "no private PulseAudio server; run through scripts/run-tests.sh"
  exit 77
fi
T="$(mktemp -d /tmp/sv-monitor-restore.XXXXXX)"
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
  for f in "$T"/*.log; do echo "--- $f"; cat "$f"; done
  exit 1
}
export XDG_CONFIG_HOME="$T/config" XDG_DATA_HOME="$T/data"
mkdir -p "$T/config" "$T/documents"
echo "XDG_DOCUMENTS_DIR=\"$T/documents\"" >"$T/config/user-dirs.dirs"

# A null sink of this test's own: other tests play into theirs meanwhile.
SINK="svmon$$"
MODULE="$(pactl load-module module-null-sink sink_name="$SINK" rate=48000 channels=2)" ||
  fail "cannot make a null sink"
sox -n -r 48000 -c 2 -b 16 "$T/tone.wav" synth 60 sine 1000 vol 0.5 || fail "sox"
paplay --latency-msec=1000 -d "$SINK" "$T/tone.wav" &
PLAY=$!
"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --interval 1 \
  --record "$T/crash.svm" >"$T/first.log" 2>&1 &
MON=$!
# Wait until the run has stored a few seconds of values, then kill it hard.
for _ in $(seq 1 300); do
  [ "$(grep -c '^[0-9][0-9]:' "$T/first.log")" -ge 10 ] && break
  kill -0 "$MON" 2>/dev/null || fail "the first monitor ended"
  sleep 0.1
done
kill -9 "$MON"
wait "$MON" 2>/dev/null
MON=""

"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --seconds 1 \
  >"$T/second.log" 2>&1 || fail "the second monitor"
FOLDER="$(sed -n 's/^# the backups of an unfinished run were moved to \(.*\); rebuild it with.*/\1/p' "$T/second.log")"
[ -n "$FOLDER" ] && [ -d "$FOLDER" ] || fail "no backup folder was made"
case "$(basename "$FOLDER")" in
  Backup_[0-9][0-9][0-9][0-9]_[0-9][0-9]_[0-9][0-9]_0001) ;;
  *) fail "unexpected backup folder name $FOLDER" ;;
esac
"$CLI" restore "$FOLDER" "$T/restored.svm" --yes >"$T/restore.log" 2>&1 || fail "restore"
"$CLI" info "$T/restored.svm" >"$T/info.log" 2>&1 || fail "info"
VALUES="$(sed -n 's/^Values: *\([0-9][0-9]*\).*/\1/p' "$T/info.log" | head -1)"
[ -n "$VALUES" ] || fail "info shows no value count"
[ "$VALUES" -ge 5 ] || fail "only $VALUES values restored"
echo "monitor killed: $VALUES values restored from $(basename "$FOLDER")"
