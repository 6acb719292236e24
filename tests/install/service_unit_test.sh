#!/usr/bin/env bash
# The venue box's user unit, run as systemd would run it where systemd cannot
# run here: its ExecStartPre and ExecStart lines taken from the installed
# unit with the specifiers and environment filled in, on the private
# PulseAudio server with a tone. The unit's stop signal ends the run with
# its file saved (exit 0 within the unit's stop timeout); a power cut
# (SIGKILL) and the next start secure the backups into a Backup_ folder and
# record on. Exit 77 (skipped) without the test servers.
set -uo pipefail
BUILD="$1"
source "$(dirname "$0")/install_common.sh"
if [ -z "${PULSE_SERVER:-}" ] || [ -z "${SV_TEST_PULSE:-}" ]; then
  echo "no private PulseAudio server; run through scripts/run-tests.sh"
  exit 77
fi
P="$T/prefix"
install_into "$P"
UNIT="$P/lib/systemd/user/sv2019-monitor@.service"

# A user of its own: home, settings, data and documents inside the test folder.
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/config" XDG_DATA_HOME="$T/home/data"
export XDG_RUNTIME_DIR="$T/run"
mkdir -p "$XDG_CONFIG_HOME/Orvant Soft" "$XDG_CONFIG_HOME/sv2019" "$T/run" "$T/documents"
chmod 700 "$T/run"
echo "XDG_DOCUMENTS_DIR=\"$T/documents\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"

SINK="svbox$$"
MODULE="$(pactl load-module module-null-sink sink_name="$SINK" rate=48000 channels=2)" ||
  fail "cannot make a null sink"
trap 'pactl unload-module "$MODULE" 2>/dev/null; cleanup' EXIT
sox -n -r 48000 -c 2 -b 16 "$T/tone.wav" synth 120 sine 1000 vol 0.5 || fail "sox"
paplay --latency-msec=1000 -d "$SINK" "$T/tone.wav" &
PIDS+=($!)

# The instance "box": the program's settings file box.ini (PulseAudio, the
# sink's monitor) and the unit's environment file.
INSTANCE=box
cat >"$XDG_CONFIG_HOME/Orvant Soft/$INSTANCE.ini" <<EOC
[Software]
Orvant%20Soft\\Sonvera2019\\IOMode=2
Orvant%20Soft\\Sonvera2019\\wasIn=$SINK.monitor
Orvant%20Soft\\Sonvera2019\\GrundEinstellung=1
EOC
cat >"$XDG_CONFIG_HOME/sv2019/$INSTANCE.env" <<EOC
SV2019_RECORD=$T/records
SV2019_OPTIONS=--cal 100 --interval 1 --web 127.0.0.1:0
EOC

# What systemd does with the unit: specifiers, Environment= then
# EnvironmentFile=, ${VAR} as one word and $VAR split at blanks.
specifiers() {
  sed -e "s|%E|$XDG_CONFIG_HOME|g" -e "s|%h|$HOME|g" -e "s|%i|$INSTANCE|g" -e "s|%S|$T/state|g"
}
unit_value() { sed -n "s/^$1=//p" "$UNIT" | specifiers; }
while IFS= read -r assignment; do
  [ -n "$assignment" ] && export "${assignment?}"
done < <(unit_value Environment)
ENVFILE="$(unit_value EnvironmentFile | sed 's/^-//')"
[ -f "$ENVFILE" ] || fail "the unit's environment file $ENVFILE is not where the unit reads it"
# KEY=VALUE lines, the value to the end of the line (quotes optional).
while IFS= read -r line; do
  case "$line" in '' | '#'* | ';'*) continue ;; esac
  value="${line#*=}"
  value="${value#\"}"
  value="${value%\"}"
  export "${line%%=*}=$value"
done <"$ENVFILE"
command_of() {
  local line
  line="$(unit_value "$1" | sed -e 's/\${\([A-Z0-9_]*\)}/"${\1}"/g')"
  eval "CMD=($line)"
}
KILLSIGNAL="$(unit_value KillSignal)"
STOPTIMEOUT="$(unit_value TimeoutStopSec)"
[ "$KILLSIGNAL" = SIGTERM ] || fail "the unit stops with $KILLSIGNAL"
grep -q '^Restart=on-failure' "$UNIT" || fail "the unit does not restart after a failure"

start_unit() {  # $1: log name
  command_of ExecStartPre
  "${CMD[@]}" || fail "ExecStartPre: ${CMD[*]}"
  command_of ExecStart
  "${CMD[@]}" >"$T/$1.log" 2>&1 &
  BOX=$!
  PIDS+=("$BOX")
  for _ in $(seq 1 300); do
    [ "$(grep -c '^[0-9][0-9]:' "$T/$1.log")" -ge 5 ] && return 0
    kill -0 "$BOX" 2>/dev/null || fail "the box ended at its start: $(cat "$T/$1.log")"
    sleep 0.1
  done
  fail "the box printed no levels within 30 s"
}
stop_unit() {  # the unit's stop: KillSignal, then at most TimeoutStopSec
  kill -s "${KILLSIGNAL#SIG}" "$BOX"
  for _ in $(seq 1 $((STOPTIMEOUT * 10))); do
    kill -0 "$BOX" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$BOX" 2>/dev/null && fail "the box did not stop within ${STOPTIMEOUT} s"
  wait "$BOX"
}
complete_file() {  # $1: file; its stop time and values are stored
  "$P/bin/sv2019-cli" info "$1" >"$T/info.log" 2>&1 || fail "info $1"
  grep -q '^Stop: *[0-9]' "$T/info.log" || fail "$1 has no stop time"
  local values
  values="$(sed -n 's/^Values: *\([0-9]*\)/\1/p' "$T/info.log")"
  [ "${values:-0}" -ge 3 ] || fail "$1 holds ${values:-no} values"
}

start_unit first
# The installed tool serves the browser page from <prefix>/share/sv2019.
PORT="$(sed -n 's/^# web display on .* (port \([0-9]*\))$/\1/p' "$T/first.log")"
[ -n "$PORT" ] || fail "the box serves no web page"
curl -s -f "http://127.0.0.1:$PORT/" >"$T/page.html" || fail "the page is not served"
grep -qi "<html" "$T/page.html" || fail "the served page is no HTML page"
sleep 3
stop_unit
RC=$?
[ "$RC" -eq 0 ] || fail "the box exited with $RC on the unit's stop signal"
FIRST="$(sed -n 's/^# saved: \(.*\)$/\1/p' "$T/first.log")"
[ -n "$FIRST" ] && [ -f "$FIRST" ] || fail "the stopped box saved no file"
complete_file "$FIRST"

# A power cut while recording, then the unit's next start.
start_unit crashed
sleep 2
kill -9 "$BOX"
wait "$BOX" 2>/dev/null
start_unit restarted
grep -q "^# the backups of an unfinished run were moved to .*Backup_" "$T/restarted.log" ||
  fail "the restart did not secure the crashed run's backups"
stop_unit || fail "the restarted box failed"
SECOND="$(sed -n 's/^# saved: \(.*\)$/\1/p' "$T/restarted.log")"
[ -n "$SECOND" ] && [ "$SECOND" != "$FIRST" ] && [ -f "$SECOND" ] ||
  fail "the restarted box saved no new file"
complete_file "$SECOND"
echo "the unit's command recorded, stopped on $KILLSIGNAL with its file saved, and recorded on after a power cut"
