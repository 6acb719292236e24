# Starts and stops the real servers the tests run against: a JACK server
# with the dummy driver, a private user-mode PulseAudio daemon with a null
# sink, a private Mosquitto broker and a private PostgreSQL server. Sourced
# by run-tests.sh; everything lives below $SV_TEST_RUNTIME (PostgreSQL in a
# folder its own user owns).

SV_SERVER_PIDS=()

sv_start_jack() {
  # A name of its own per test run (or SV_JACK_NAME), so that several runs on
  # one machine keep their servers apart and none stops another's.
  local name="${SV_JACK_NAME:-svtest$$}"
  # JACK's table of servers has eight places, and a server that was killed
  # keeps its place until a server of the same name starts again. With no
  # server running at all, the table and the dead servers' files are stale:
  # remove them, or a machine that ran many tests refuses new servers.
  if ! pgrep -x jackd >/dev/null 2>&1 && ! pgrep -x jackdbus >/dev/null 2>&1; then
    rm -f /dev/shm/jack-shm-registry /dev/shm/jack_sem.* /dev/shm/jack-[0-9]*-[0-9]* 2>/dev/null
    find /dev/shm -maxdepth 1 -name 'jack_*_[0-9]*_[0-9]*' -type s -delete 2>/dev/null
  fi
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

# The MQTT broker (scripts/test-broker.sh: a listener on a free loopback
# port, persistence and a password file in its folder). A test that takes a
# broker away starts one of its own with the same helper
# ($SV_TEST_BROKER start DIR), below $SV_TEST_RUNTIME/brokers.
sv_start_mosquitto() {
  local d="$SV_TEST_RUNTIME/mosquitto"
  local helper
  helper="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/test-broker.sh"
  local port
  if ! port="$(bash "$helper" start "$d")"; then
    echo "mosquitto did not start; see $d/mosquitto.log" >&2
    return 1
  fi
  mkdir -p "$SV_TEST_RUNTIME/brokers"
  export SV_TEST_BROKER="$helper" SV_TEST_BROKER_DIRS="$SV_TEST_RUNTIME/brokers"
  export SV_TEST_MQTT_HOST=127.0.0.1 SV_TEST_MQTT_PORT="$port" SV_TEST_MQTT_DIR="$d"
  export SV_TEST_MQTT_METER_PW="$d/meter.pw" SV_TEST_MQTT_HUB_PW="$d/hub.pw"
}

# A private PostgreSQL server on a free loopback port (initdb in a fresh
# folder, password authentication), for the hub's archive. Skipped with a
# message when the server is not installed.
SV_PG_PID=""
SV_PG_DIR=""
sv_start_postgres() {
  local bin
  bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "PostgreSQL is not installed: the archive tests against it are skipped" >&2
    return 0
  fi
  SV_PG_DIR="$(mktemp -d /tmp/sv2019-pg.XXXXXX)"
  local as=()
  # PostgreSQL refuses to run as root: its own user, in a folder it owns.
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres "$SV_PG_DIR"
    as=(setpriv --reuid=postgres --regid=postgres --init-groups)
  fi
  local password
  password="$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')"
  printf '%s\n' "$password" >"$SV_PG_DIR/pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres "$SV_PG_DIR/pwfile"
  if ! "${as[@]}" "$bin/initdb" -D "$SV_PG_DIR/data" -U sv -A scram-sha-256 \
      --pwfile="$SV_PG_DIR/pwfile" --no-sync -E UTF8 >"$SV_PG_DIR/initdb.log" 2>&1; then
    echo "initdb failed; see $SV_PG_DIR/initdb.log" >&2
    return 1
  fi
  rm -f "$SV_PG_DIR/pwfile"
  local port i
  for i in $(seq 1 5); do
    port=$((20000 + RANDOM % 40000))
    "${as[@]}" "$bin/postgres" -D "$SV_PG_DIR/data" -c listen_addresses=127.0.0.1 -p "$port" \
      -c unix_socket_directories="$SV_PG_DIR" -c fsync=off >>"$SV_PG_DIR/postgres.log" 2>&1 \
      </dev/null &
    SV_PG_PID=$!
    for _ in $(seq 1 250); do
      if "$bin/pg_isready" -q -h 127.0.0.1 -p "$port" 2>/dev/null; then
        export SV_TEST_PG_URL="postgresql://sv:$password@127.0.0.1:$port/postgres"
        return 0
      fi
      kill -0 "$SV_PG_PID" 2>/dev/null || break
      sleep 0.02
    done
    kill -INT "$SV_PG_PID" 2>/dev/null || true
    wait "$SV_PG_PID" 2>/dev/null || true
    SV_PG_PID=""
  done
  echo "postgres did not start; see $SV_PG_DIR/postgres.log" >&2
  return 1
}

sv_stop_servers() {
  local pid d
  # Brokers the helper started (the shared one and any a test left behind).
  for d in "$SV_TEST_RUNTIME/mosquitto" "$SV_TEST_RUNTIME"/brokers/*; do
    [ -f "$d/pid" ] && bash "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/test-broker.sh" stop "$d"
  done
  if [ -n "$SV_PG_PID" ]; then
    kill -INT "$SV_PG_PID" 2>/dev/null || true  # fast shutdown
    wait "$SV_PG_PID" 2>/dev/null || true
    SV_PG_PID=""
  fi
  [ -n "$SV_PG_DIR" ] && rm -rf "$SV_PG_DIR"
  for pid in "${SV_SERVER_PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${SV_SERVER_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  SV_SERVER_PIDS=()
}
