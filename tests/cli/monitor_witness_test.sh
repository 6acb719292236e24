#!/usr/bin/env bash
# A recording monitor's hash chain witnessed while it runs: the heads it
# prints on stdout after each closed block are noted as a witness would;
# killed with SIGKILL after a head was printed, the next start secures its
# crash backups, `sv2019-cli restore` rebuilds the run and signs it as
# restored after a crash, and `verify --witness` with the noted heads exits 0:
# the restored file continues every head published before the kill. A key
# file others can read leaves the next recording saved but unsigned, and
# stderr says why. Exit 77 (skipped) without the test servers.
set -uo pipefail
CLI="$1"
SV_TEST_NAME=monitor-witness
source "$(dirname "$0")/monitor_common.sh"
require_pulse

# Blocks on the clock's whole minutes, a value every second.
cat >"$T/minute.sup" <<'SUP'
[Messung 1]
Mode=0
Parameter=60
Gelb=95
Rot=99
Status=1
[Messung 2]
Mode=0
Parameter=10
Gelb=95
Rot=99
Status=2
[Messung 3]
Mode=1
Parameter=2
Gelb=130
Rot=135
Status=1
[Info]
Vorschrift=Test
SUP

make_sink
play_tone 150 0.5
"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --interval 1 \
  --preset "$T/minute.sup" --record "$T/crash.svm" >"$T/first.log" 2>&1 &
MON=$!
# A block closes at the next whole minute; its head follows once it has
# settled and a backup holds it.
for _ in $(seq 1 1500); do
  grep -q '^Chain [0-9]*: [0-9a-f]\{16\}$' "$T/first.log" && break
  kill -0 "$MON" 2>/dev/null || fail "the monitor ended before it published a head"
  sleep 0.1
done
grep -q '^Chain ' "$T/first.log" || fail "no chain head within 150 s"
# Some seconds more, so the kill comes in the middle of the next block.
sleep 3
kill -9 "$MON"
wait "$MON" 2>/dev/null
MON=""
grep '^Chain ' "$T/first.log" >"$T/heads.txt"
HEADS="$(wc -l <"$T/heads.txt")"

"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --seconds 1 \
  >"$T/second.log" 2>&1 || fail "the second monitor"
FOLDER="$(sed -n 's/^# the backups of an unfinished run were moved to \(.*\); rebuild it with.*/\1/p' "$T/second.log")"
[ -n "$FOLDER" ] && [ -d "$FOLDER" ] || fail "no backup folder was made"
"$CLI" restore "$FOLDER" "$T/restored.svm" --yes >"$T/restore.log" 2>&1 || fail "restore"
grep -q "^Signed: $T/restored.svm.sig" "$T/restore.log" || fail "the restored file was not signed"
"$CLI" verify "$T/restored.svm" --witness "$T/heads.txt" >"$T/verify.log" 2>&1
RC=$?
[ "$RC" -eq 0 ] || fail "verify --witness exited $RC"
grep -q '^origin: restored after a crash$' "$T/verify.log" || fail "origin"
[ "$(grep -c '^witness line [0-9]*: .*matches' "$T/verify.log")" -eq "$HEADS" ] ||
  fail "not every witness line matches"

# A key file others can read: the next recording is saved as always,
# unsigned, and stderr says why, naming the key file.
KEYFILE="$T/config/Orvant Soft/signing.key"
[ -f "$KEYFILE" ] || fail "no installation key beside the settings file"
chmod 644 "$KEYFILE"
"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --interval 1 --seconds 3 \
  --record "$T/open.svm" --read-only false >"$T/open.log" 2>"$T/open.err" ||
  fail "the recording with an open key exited $?"
[ -f "$T/open.svm" ] || fail "the recording was not saved"
[ -f "$T/open.svm.sig" ] && fail "a key others can read signed the file"
grep -q "not signed" "$T/open.err" || fail "stderr does not say the file is unsigned"
grep -qF "$KEYFILE" "$T/open.err" || fail "stderr does not name the key file"
echo "monitor killed after $HEADS published head(s): the restored file continues them"
