#!/usr/bin/env bash
# The end of a run recorded by `sv2019-cli monitor --record` writes the
# measurement file once: strace sees one rename onto it. A target on a full
# file system (a 4 KB tmpfs): the tool exits non-zero, prints no "saved"
# line, leaves no file on the full disk and names the one emergency copy
# that holds the run. Exit 77 (skipped) without the test servers or without
# the right to mount.
set -uo pipefail
CLI="$1"
SV_TEST_NAME=monitor-save
source "$(dirname "$0")/monitor_common.sh"
require_pulse
command -v strace >/dev/null || { echo "no strace"; exit 77; }
mkdir -p "$T/full"
if ! mount -t tmpfs -o size=4k tmpfs "$T/full" 2>/dev/null; then
  echo "cannot mount a tmpfs (needs root)"
  exit 77
fi
trap 'umount -l "$T/full" 2>/dev/null; cleanup' EXIT

make_sink
play_tone 30 0.5

# 1. One rename of the measurement file, at the end. (LeakSanitizer does not
# run under ptrace.)
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" strace -f -qq -s 4096 -e trace=rename,renameat,renameat2 -o "$T/strace.log" \
  "$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --interval 1 --seconds 4 \
  --record "$T/run.svm" --read-only false >"$T/good.log" 2>&1 || fail "the good run: exit $?"
[ -f "$T/run.svm" ] || fail "no measurement file"
RENAMES="$(grep -c "rename.*\"$T/run.svm\"" "$T/strace.log")"
[ "$RENAMES" -eq 1 ] || { grep rename "$T/strace.log"; fail "$RENAMES renames of the measurement file"; }
grep -q "^# saved: $T/run.svm" "$T/good.log" || fail "the good run names no saved file"

# 2. A full target folder.
"$CLI" monitor --mode wasapi --device "$SINK.monitor" --cal 100 --interval 1 --seconds 4 \
  --record "$T/full/run.svm" >"$T/full.log" 2>&1
RC=$?
[ "$RC" -ne 0 ] || fail "a failed save exited 0"
grep -q "^# saved:" "$T/full.log" && fail "a failed save printed a saved line"
[ -z "$(ls -A "$T/full")" ] || { ls -la "$T/full"; fail "files were left on the full disk"; }
COPIES=("$T"/documents/Sonvera_2019/Notstop*.svm)
[ "${#COPIES[@]}" -eq 1 ] && [ -f "${COPIES[0]}" ] || fail "not one emergency copy: ${COPIES[*]}"
grep -q "emergency copy ${COPIES[0]}" "$T/full.log" || fail "the message does not name the emergency copy"
"$CLI" info "${COPIES[0]}" >"$T/info.log" 2>&1 || fail "the emergency copy does not open"
echo "monitor --record: one rename at the end; a full target exits $RC naming ${COPIES[0]}"
