#!/usr/bin/env bash
# A recording monitor killed with SIGKILL: the next start of the monitor
# secures the crash backups in a Backup_YYYY_MM_DD_NNNN folder, and
# `sv2019-cli restore` rebuilds the run from them with every value up to the
# last interval; while it recorded, a second recording monitor was refused.
# Exit 77 (skipped) without the test servers.
set -uo pipefail
CLI="$1"
SV_TEST_NAME=monitor-restore
source "$(dirname "$0")/monitor_common.sh"
require_pulse

make_sink
play_tone 60 0.5
"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --interval 1 \
  --record "$T/crash.svm" >"$T/first.log" 2>&1 &
MON=$!
# Wait until the run has stored a few seconds of values, then kill it hard.
for _ in $(seq 1 300); do
  [ "$(grep -c '^[0-9][0-9]:' "$T/first.log")" -ge 10 ] && break
  kill -0 "$MON" 2>/dev/null || fail "the first monitor ended"
  sleep 0.1
done
# A second recording while this one runs would write the same crash backups:
# it is refused.
"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --seconds 2 \
  --record "$T/second.svm" >"$T/refused.log" 2>&1 && fail "a second recording monitor started"
grep -q "base folder" "$T/refused.log" || fail "the refusal does not say why"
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
