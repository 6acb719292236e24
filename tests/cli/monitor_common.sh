# Shared by the monitor's real-run tests (sourced, not run): a test folder
# that holds the program's settings, data and documents folders, the
# processes a test starts (killed on exit), a null sink of the test's own on
# the private PulseAudio server, and `fail`, which prints every log of the
# test folder.

T="$(mktemp -d "/tmp/sv-${SV_TEST_NAME:-monitor}.XXXXXX")"
PLAY=""
MON=""
JP=""
MODULE=""
cleanup() {
  [ -n "$MON" ] && kill -9 "$MON" 2>/dev/null
  [ -n "$PLAY" ] && kill "$PLAY" 2>/dev/null
  [ -n "$JP" ] && kill -TERM "$JP" 2>/dev/null
  wait 2>/dev/null
  [ -n "$MODULE" ] && pactl unload-module "$MODULE" 2>/dev/null
  rm -rf "$T"
  return 0
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$T"/*.log; do
    [ -f "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  exit 1
}
# The program's folders, settings file and run lock stay inside the test
# folder (the audio servers are reached through PULSE_SERVER and the JACK
# server name, not through the runtime folder).
export XDG_CONFIG_HOME="$T/config" XDG_DATA_HOME="$T/data" XDG_RUNTIME_DIR="$T/run"
mkdir -p "$T/config" "$T/documents" "$T/run"
chmod 700 "$T/run"
echo "XDG_DOCUMENTS_DIR=\"$T/documents\"" >"$T/config/user-dirs.dirs"

require_pulse() {
  if [ -z "${PULSE_SERVER:-}" ] || [ -z "${SV_TEST_PULSE:-}" ]; then
    echo "no private PulseAudio server; run through scripts/run-tests.sh"
    exit 77
  fi
}
# A null sink of this test's own (other tests play into theirs meanwhile);
# sets SINK.
make_sink() {
  SINK="svmon$$"
  MODULE="$(pactl load-module module-null-sink sink_name="$SINK" rate=48000 channels=2)" ||
    fail "cannot make a null sink"
}
# Plays a 1 kHz tone of peak amplitude $2 for $1 seconds into SINK.
play_tone() {
  sox -n -r 48000 -c 2 -b 16 "$T/tone.wav" synth "$1" sine 1000 vol "$2" || fail "sox"
  paplay --latency-msec=1000 -d "$SINK" "$T/tone.wav" &
  PLAY=$!
}
