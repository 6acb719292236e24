# Starts and stops the real audio servers the tests run against: a JACK
# server with the dummy driver and a private user-mode PulseAudio daemon with
# a null sink. Sourced by run-tests.sh; everything lives below $SV_TEST_RUNTIME.

SV_SERVER_PIDS=()

sv_start_jack() {
  # A name of its own per test run (or SV_JACK_NAME), so that several runs on
  # one machine keep their servers apart and none stops another's.
  local name="${SV_JACK_NAME:-svtest$$}"
  export JACK_NO_START_SERVER=1
  export JACK_DEFAULT_SERVER="$name"
  jackd --no-realtime -n "$name" -d dummy -r 48000 -p 1024 \
    >"$SV_TEST_RUNTIME/jackd.log" 2>&1 &
  SV_SERVER_PIDS+=($!)
  local i
  for i in $(seq 1 250); do
    if jack_lsp >/dev/null 2>&1; then
      export SV_TEST_JACK="$name"
      return 0
    fi
    sleep 0.02
  done
  echo "jackd did not start; see $SV_TEST_RUNTIME/jackd.log" >&2
  return 1
}

sv_start_pulse() {
  local d="$SV_TEST_RUNTIME/pulse"
  mkdir -p "$d/home" "$d/xdg"
  chmod 700 "$d/xdg"
  HOME="$d/home" XDG_RUNTIME_DIR="$d/xdg" PULSE_RUNTIME_PATH="$d/xdg/pulse" \
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --realtime=no --high-priority=no --enable-memfd=no --log-target="file:$d/pulse.log" \
    --load="module-null-sink sink_name=svtest rate=48000 channels=2" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$d/native" </dev/null &
  SV_SERVER_PIDS+=($!)
  # Every libpulse client (ALSA programs too) must use the private server and
  # leave the real home alone.
  export HOME="$d/home" XDG_RUNTIME_DIR="$d/xdg" PULSE_SERVER="unix:$d/native"
  local i
  for i in $(seq 1 250); do
    if pactl info >/dev/null 2>&1; then
      export SV_TEST_PULSE=svtest
      return 0
    fi
    sleep 0.02
  done
  echo "pulseaudio did not start; see $d/pulse.log" >&2
  return 1
}

sv_stop_servers() {
  local pid
  for pid in "${SV_SERVER_PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${SV_SERVER_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  SV_SERVER_PIDS=()
}
