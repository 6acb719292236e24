#!/usr/bin/env bash
# A recording monitor killed with SIGKILL: the next start of the monitor
# secures the crash backups in a Backup_YYYY_MM_DD_NNNN folder, and
# `sv2019-cli restore` rebuilds the run from them with every value up to the
# last interval; while it recorded, a second recording monitor was refused.
# The run's history is written beside the crash backup while it runs (its
# rows readable from outside), survives the kill with every second up to 5 s
# before it, goes with the backups and is restored beside the rebuilt file.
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
BASE="$(sed -n 's/^# recording to .* (crash backup in \(.*\))$/\1/p' "$T/first.log")"
[ -n "$BASE" ] || fail "the monitor did not name its crash backup folder"
HISTORY="$BASE/HistoryBackup.sqlite"
rows() { sqlite3 -readonly "$1" "SELECT count(*) FROM second" 2>/dev/null || echo 0; }
for _ in $(seq 1 100); do
  [ -f "$HISTORY" ] && [ "$(rows "$HISTORY")" -ge 5 ] && break
  sleep 0.1
done
[ "$(rows "$HISTORY")" -ge 5 ] || fail "no history with rows beside the crash backup during the run"
# A second recording while this one runs would write the same crash backups:
# it is refused.
"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --seconds 2 \
  --record "$T/second.svm" >"$T/refused.log" 2>&1 && fail "a second recording monitor started"
grep -q "base folder" "$T/refused.log" || fail "the refusal does not say why"
sleep 3
KILLED="$(date +%s)"
kill -9 "$MON"
wait "$MON" 2>/dev/null
MON=""
[ -f "$HISTORY-wal" ] || fail "the killed run's history has no -wal (was it closed?)"

"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --seconds 1 \
  >"$T/second.log" 2>&1 || fail "the second monitor"
FOLDER="$(sed -n 's/^# the backups of an unfinished run were moved to \(.*\); rebuild it with.*/\1/p' "$T/second.log")"
[ -n "$FOLDER" ] && [ -d "$FOLDER" ] || fail "no backup folder was made"
case "$(basename "$FOLDER")" in
  Backup_[0-9][0-9][0-9][0-9]_[0-9][0-9]_[0-9][0-9]_0001) ;;
  *) fail "unexpected backup folder name $FOLDER" ;;
esac
SECURED="$FOLDER/HistoryBackup.sqlite"
[ -f "$SECURED" ] || fail "the history did not go with the backups"
[ -e "$HISTORY" ] || [ -e "$HISTORY-wal" ] && fail "the history was left in the base folder"
LAST="$(sqlite3 -readonly "$SECURED" "SELECT max(t) FROM second")"
# The second starting at LAST ended at LAST + 1: at most 5 s before the kill.
[ -n "$LAST" ] && [ $((LAST + 1)) -ge $((KILLED - 5)) ] ||
  fail "the history ends at $LAST, more than 5 s before the kill at $KILLED"
"$CLI" restore "$FOLDER" "$T/restored.svm" --yes >"$T/restore.log" 2>&1 || fail "restore"
[ -f "$T/restored.sqlite" ] || fail "restore put no history beside the file"
[ "$(rows "$T/restored.sqlite")" -eq "$(rows "$SECURED")" ] || fail "the restored history lost rows"
"$CLI" judge "$T/restored.svm" --json >"$T/judge.log" 2>&1 || fail "judge of the restored run"
"$CLI" info "$T/restored.svm" >"$T/info.log" 2>&1 || fail "info"
VALUES="$(sed -n 's/^Values: *\([0-9][0-9]*\).*/\1/p' "$T/info.log" | head -1)"
[ -n "$VALUES" ] || fail "info shows no value count"
[ "$VALUES" -ge 5 ] || fail "only $VALUES values restored"
echo "monitor killed: $VALUES values and $(rows "$T/restored.sqlite") seconds of history restored from $(basename "$FOLDER")"
