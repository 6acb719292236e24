#!/usr/bin/env bash
# A private Mosquitto broker for the tests, everything in one folder: its own
# config file (one listener on 127.0.0.1), persistence, a password file with
# the users "meter" and "hub" and their passwords in files of their own.
#
#   test-broker.sh prepare DIR [PORT]  writes the folder, picks a free port
#                                      (or takes PORT), prints the port
#   test-broker.sh run DIR             runs the broker in the foreground
#                                      (exec: the caller's pid is the broker's)
#   test-broker.sh start DIR [PORT]    prepare (once) and run it in the
#                                      background; prints the port when it
#                                      accepts connections
#   test-broker.sh stop DIR            stops it by its process id and waits
#   test-broker.sh wait-ready DIR      waits until it accepts connections
#
# A broker stopped and started again keeps its port and its persistence, so
# a test can take it away for a while and bring it back. With SV_BROKER_TLS=1
# `prepare` also makes a private CA (DIR/ca.crt) and a server certificate for
# 127.0.0.1, and a second listener with TLS on the port in DIR/tlsport.
set -euo pipefail

cmd="${1:-}"
dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || {
  echo "usage: $0 prepare|run|start|stop|wait-ready DIR [PORT]" >&2
  exit 2
}

free_port() {
  local p used
  used="$(ss -Htln 2>/dev/null | awk '{print $4}' | sed 's/.*://')"
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 40000))
    if ! grep -qx "$p" <<<"$used"; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

prepare() {
  local port="${1:-}"
  mkdir -p "$dir"
  [ -n "$port" ] || port="$(free_port)"
  echo "$port" >"$dir/port"
  printf '%s\n' meter-test-password >"$dir/meter.pw"
  printf '%s\n' hub-test-password >"$dir/hub.pw"
  chmod 600 "$dir/meter.pw" "$dir/hub.pw"
  : >"$dir/passwd"
  mosquitto_passwd -b "$dir/passwd" meter meter-test-password
  mosquitto_passwd -b "$dir/passwd" hub hub-test-password
  chmod 600 "$dir/passwd"
  # `user`: as root the broker would drop to the mosquitto user, who cannot
  # read a root-owned temporary folder.
  cat >"$dir/mosquitto.conf" <<EOC
listener $port 127.0.0.1
allow_anonymous false
password_file $dir/passwd
persistence true
persistence_location $dir/
user $(id -un)
log_dest file $dir/mosquitto.log
log_type error
log_type warning
log_type notice
connection_messages true
# The hub's persistent session holds what it misses while it is away.
max_queued_messages 100000
EOC
  if [ "${SV_BROKER_TLS:-0}" = 1 ]; then
    local tlsport
    tlsport="$(free_port)"
    echo "$tlsport" >"$dir/tlsport"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/ca.key" -out "$dir/ca.crt" -days 2 \
      -subj "/CN=sv2019 test CA" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -keyout "$dir/server.key" -out "$dir/server.csr" \
      -subj "/CN=127.0.0.1" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1\n' >"$dir/san.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" \
      -CAcreateserial -out "$dir/server.crt" -days 2 -extfile "$dir/san.ext" 2>/dev/null
    cat >>"$dir/mosquitto.conf" <<EOC
listener $tlsport 127.0.0.1
cafile $dir/ca.crt
certfile $dir/server.crt
keyfile $dir/server.key
EOC
  fi
  echo "$port"
}

accepts() {
  local port
  port="$(cat "$dir/port")"
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}

wait_ready() {
  local pid=""
  [ -f "$dir/pid" ] && pid="$(cat "$dir/pid")"
  for _ in $(seq 1 500); do
    if accepts; then return 0; fi
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    sleep 0.02
  done
  return 1
}

case "$cmd" in
  prepare)
    prepare "${3:-}"
    ;;
  run)
    exec mosquitto -c "$dir/mosquitto.conf"
    ;;
  start)
    for attempt in 1 2 3 4 5; do
      if [ ! -f "$dir/mosquitto.conf" ] || { [ -n "${3:-}" ] && [ "$(cat "$dir/port")" != "$3" ]; }; then
        prepare "${3:-}" >/dev/null
      fi
      mosquitto -c "$dir/mosquitto.conf" </dev/null >>"$dir/stdout.log" 2>&1 &
      echo $! >"$dir/pid"
      if wait_ready; then
        cat "$dir/port"
        exit 0
      fi
      # The port was taken in between: another one, unless it was given.
      kill "$(cat "$dir/pid")" 2>/dev/null || true
      rm -f "$dir/pid"
      [ -z "${3:-}" ] || break
      rm -f "$dir/mosquitto.conf"
    done
    echo "mosquitto did not start; see $dir/mosquitto.log" >&2
    exit 1
    ;;
  stop)
    [ -f "$dir/pid" ] || exit 0
    pid="$(cat "$dir/pid")"
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 500); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.02
    done
    kill -KILL "$pid" 2>/dev/null || true
    rm -f "$dir/pid"
    ;;
  wait-ready)
    wait_ready
    ;;
  *)
    echo "unknown command $cmd" >&2
    exit 2
    ;;
esac
