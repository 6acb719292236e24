#!/usr/bin/env bash
# Measures the program (not a test) beside its two floors, in the same
# windows, so that other load on the machine shows in the floors as well:
#  - the floors: a bare `parec` on the same source (what any capture of it
#    costs) and a bare Qt window with two meters at 20 Hz and a clock
#    (bench/floor_window: what any such window costs);
#  - the CPU of the program idle (audio running, no run) and while
#    measuring, per process and per thread (from /proc), with the context
#    switches per second, over WINDOWS windows of SECONDS each (medians);
#  - the time from start to the main window shown (median of starts), beside
#    a bare Qt window's;
#  - the time to open a 24-hour file in the viewer (bench/make_day_file).
# The input is music-like (pink noise with a beat, played into the sink whose
# monitor is measured). Uses the release build (build/release, built here
# with the two floor programs when SV_PROGRAM is not given) and private
# settings; needs a display:
#   xvfb-run -a scripts/measure-program.sh [windows] [seconds]
# Without PULSE_SERVER a private PulseAudio server is started (as for the
# tests) and its null sink's monitor is measured; otherwise SV_SOURCE names
# the source (a null sink's monitor gets the music played into its sink).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SV_BUILD:-$ROOT/build/release}"
WINDOWS="${1:-3}"
SECONDS_PER_WINDOW="${2:-60}"
STARTS="${SV_STARTS:-5}"
TICKS="$(getconf CLK_TCK)"
SETTLE=5

if [ -z "${SV_PROGRAM:-}" ]; then
  if [ ! -f "$BUILD/build.ninja" ] || ! grep -q 'SV_BUILD_BENCH:BOOL=ON' "$BUILD/CMakeCache.txt"; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSV_BUILD_TESTS=OFF \
      -DSV_BUILD_BENCH=ON -DSV_BUILD_APP=ON >/dev/null
  fi
  cmake --build "$BUILD" -j 4 --target Sv2019 sv2019-cli floor_window make_day_file >/dev/null
fi
PROGRAM="${SV_PROGRAM:-$BUILD/app/ui/Sv2019}"
CLI="${SV_CLI:-$(dirname "$PROGRAM")/../../cli/sv2019-cli}"
FLOOR="${SV_FLOOR:-$BUILD/bench/floor_window}"
MAKE_DAY="${SV_MAKE_DAY:-$BUILD/bench/make_day_file}"

WORK="$(mktemp -d /tmp/sv2019-measure.XXXXXX)"
PIDS=()
cleanup() {
  local pid
  if declare -F stop_player >/dev/null; then stop_player; fi
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  if declare -F sv_stop_servers >/dev/null; then sv_stop_servers; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

if [ -z "${PULSE_SERVER:-}" ]; then
  export SV_TEST_RUNTIME="$WORK/servers"
  mkdir -p "$SV_TEST_RUNTIME"
  # shellcheck source=servers.sh
  source "$ROOT/scripts/servers.sh"
  sv_start_pulse
  SV_SOURCE="${SV_SOURCE:-$SV_TEST_PULSE.monitor}"
fi
: "${SV_SOURCE:?SV_SOURCE must name the source to measure}"
export SV_SOURCE

# Music-like input: pink noise with a beat on it (tremolo), at about -10 dBFS.
if [[ "$SV_SOURCE" == *.monitor ]]; then
  # A process group of its own, so that the player goes with the pipe.
  setsid bash -c 'sox -q -n -t raw -r 48000 -c 2 -b 16 -e signed-integer - synth 86400 \
    pinknoise tremolo 2.1 60 gain -8 | pacat --playback --raw --rate=48000 --channels=2 \
    --format=s16le --device="$1"' player "${SV_SOURCE%.monitor}" 2>/dev/null &
  PLAYER_GROUP=$!
fi
stop_player() {
  if [ -n "${PLAYER_GROUP:-}" ]; then
    kill -TERM -- "-$PLAYER_GROUP" 2>/dev/null || true
    wait "$PLAYER_GROUP" 2>/dev/null || true
    PLAYER_GROUP=""
  fi
}

# --- /proc readers ------------------------------------------------------
# Per thread: tid, name, CPU ticks (user+system), context switches.
threads() {
  local t tid comm rest
  for t in /proc/"$1"/task/*; do
    tid="${t##*/}"
    comm="$(tr ' \t' '__' <"$t/comm" 2>/dev/null)" || continue
    rest="$(sed 's/^.*) //' "$t/stat" 2>/dev/null)" || continue
    awk -v tid="$tid" -v comm="$comm" -v rest="$rest" -v st="$t/status" 'BEGIN {
      split(rest, f, " "); cs = 0
      while ((getline line < st) > 0) if (line ~ /ctxt_switches/) { split(line, g); cs += g[2] }
      printf "%s\t%s\t%d\t%d\n", tid, comm, f[12] + f[13], cs }'
  done
}
# Whole process: CPU ticks including threads that ended.
ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
# Machine: busy and total jiffies over all cores.
machine() { awk '/^cpu /{print $2+$3+$4+$7+$8+$9, $2+$3+$4+$5+$6+$7+$8+$9}' /proc/stat; }

# One window: every process of "name=pid" at once. Appends "label value"
# lines to $WORK/figures and prints the window.
measure_window() { # $1 label prefix, then name=pid pairs
  local label="$1" pair name pid
  shift
  local -A t0 t1
  for pair in "$@"; do
    name="${pair%%=*}" pid="${pair#*=}"
    threads "$pid" >"$WORK/$name.before"
    t0[$name]="$(ticks "$pid")"
  done
  local m0 m1 s0 s1
  m0="$(machine)"
  s0="$(date +%s%N)"
  sleep "$SECONDS_PER_WINDOW"
  s1="$(date +%s%N)"
  m1="$(machine)"
  for pair in "$@"; do
    name="${pair%%=*}" pid="${pair#*=}"
    threads "$pid" | sort -n >"$WORK/$name.after"
    t1[$name]="$(ticks "$pid")"
  done
  local secs line
  secs="$(awk -v a="$s0" -v b="$s1" 'BEGIN{printf "%.3f", (b - a) / 1e9}')"
  line="$(awk -v a="$m0" -v b="$m1" -v n="$(nproc)" 'BEGIN{split(a, x); split(b, y)
    printf "%.0f", 100 * n * (y[1] - x[1]) / (y[2] - x[2])}')"
  echo "machine_busy_pct_of_one_core $line" >>"$WORK/figures"
  echo "  window: ${secs} s, machine busy ${line} % of one core (of $(nproc)), load $(cut -d' ' -f1-3 /proc/loadavg)"
  for pair in "$@"; do
    name="${pair%%=*}"
    pid="${pair#*=}"
    awk -F'\t' -v name="$name" -v label="$label" -v secs="$secs" -v hz="$TICKS" \
      -v pid="$pid" -v pname="$(tr ' \t' '__' <"/proc/$pid/comm")" \
      -v total="$(( t1[$name] - t0[$name] ))" -v out="$WORK/figures" '
      NR == FNR { tb[$1] = $3; cb[$1] = $4; next }
      { dt = $3 - ($1 in tb ? tb[$1] : 0); dc = $4 - ($1 in cb ? cb[$1] : 0)
        # Threads that keep the process name are told apart by their order.
        t = $2; if ($1 == pid) t = "main"; else if (t == pname) t = t "#" (++seen)
        cpu[t] += dt; cs[t] += dc; allcs += dc }
      END {
        printf "  %-10s %6.2f %% of a core, %6.0f context switches/s\n", name,
               100 * total / hz / secs, allcs / secs
        printf "%s/%s/cpu_pct %.3f\n", label, name, 100 * total / hz / secs >> out
        printf "%s/%s/switches_per_s %.1f\n", label, name, allcs / secs >> out
        if (name == "program")
          for (t in cpu) {
            printf "    %-18s %6.2f %%, %6.1f switches/s\n", t, 100 * cpu[t] / hz / secs, cs[t] / secs
            printf "%s/%s/thread/%s %.3f\n", label, name, t, 100 * cpu[t] / hz / secs >> out
            printf "%s/%s/thread_switches/%s %.1f\n", label, name, t, cs[t] / secs >> out
          }
      }' "$WORK/$name.before" "$WORK/$name.after"
  done
}

# Median of the values of one label in $WORK/figures.
median() {
  awk -v l="$1" '$1 == l {print $2}' "$WORK/figures" | sort -g |
    awk '{v[NR] = $1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2];
         else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# --- the program's private homes ----------------------------------------
make_home() { # $1 auto start (1/0); prints the folder
  local dir
  dir="$(mktemp -d "$WORK/home.XXXXXX")"
  mkdir -p "$dir/config/Orvant Soft" "$dir/data" "$dir/run" "$dir/m"
  chmod 700 "$dir/run"
  {
    echo "[Software]"
    echo "Orvant%20Soft\\Sonvera2019\\GrundEinstellung=1"
    echo "Orvant%20Soft\\Sonvera2019\\AutoStart=$1"
    echo "Orvant%20Soft\\Sonvera2019\\Lang=2"
    echo "Orvant%20Soft\\Sonvera2019\\CheckStart=0"
    echo "Orvant%20Soft\\Sonvera2019\\Verzeichnis=$dir/m"
    echo "Orvant%20Soft\\Sonvera2019\\IOMode=2"
    echo "Orvant%20Soft\\Sonvera2019\\wasIn=$SV_SOURCE"
  } >"$dir/config/Orvant Soft/Sonvera2019.ini"
  if [ "$1" = 1 ]; then
    # A run needs a calibration and a correction mode, or the auto start
    # stops in the correction wizard: a short recording of the source with
    # the tool gives a record with both, taken as the set-up record.
    local basis="$dir/data/Orvant Soft/Sonvera2019/Sonvera_2019/Sonvera_2019"
    mkdir -p "$basis"
    XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/run" \
      "$CLI" monitor --mode wasapi --device "$SV_SOURCE" --cal 140 --seconds 2 \
      --record "$dir/setup.svm" >"$dir/setup.log" 2>&1 || { cat "$dir/setup.log" >&2; return 1; }
    install -m 644 "$dir/setup.svm" "$basis/Default.svm"
  fi
  echo "$dir"
}

# Starts a program in the background; sets STARTED_PID and STARTED_MS (the
# time until `line` appears in its output, or, with a title, until a window
# of that title exists).
start_timed() { # $1 home ("" for none), $2 line, $3 title or "", then the command
  local home="$1" line="$2" title="$3" log
  shift 3
  log="$(mktemp "$WORK/log.XXXXXX")"
  local t0 t1
  t0=$(date +%s%N)
  if [ -n "$home" ]; then
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
      QT_QPA_PLATFORM=xcb "$@" >"$log" 2>&1 &
  else
    QT_QPA_PLATFORM=xcb "$@" >"$log" 2>&1 &
  fi
  STARTED_PID=$!
  STARTED_LOG="$log"
  until grep -q "$line" "$log" 2>/dev/null; do
    kill -0 "$STARTED_PID" 2>/dev/null || { cat "$log" >&2; return 1; }
    sleep 0.002
  done
  if [ -n "$title" ]; then
    until xwininfo -root -tree 2>/dev/null | grep -q "$title"; do
      kill -0 "$STARTED_PID" 2>/dev/null || { cat "$log" >&2; return 1; }
      sleep 0.002
    done
  fi
  t1=$(date +%s%N)
  STARTED_MS=$(( (t1 - t0) / 1000000 ))
}

stop_pid() { kill -TERM "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

: >"$WORK/figures"
echo "Sv2019 measured beside its floors: $PROGRAM"
echo "source $SV_SOURCE, $WINDOWS windows of $SECONDS_PER_WINDOW s, $STARTS starts; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# The floors run through everything: the bare capture keeps the source
# running, as any other client of it would (a start must not depend on the
# source changing its state).
parec --raw --rate=48000 --channels=2 --format=s32le --latency-msec=40 -d "$SV_SOURCE" \
  >/dev/null &
PAREC_PID=$!
PIDS+=("$PAREC_PID")
start_timed "" "floor window shown" "" "$FLOOR"
FLOOR_PID=$STARTED_PID
PIDS+=("$FLOOR_PID")

# --- start to main window, and the 24-hour file in the viewer -------------
"$MAKE_DAY" "$WORK/day.svm"
for i in $(seq 1 "$STARTS"); do
  start_timed "" "floor window shown" "" "$FLOOR"
  echo "start/floor_ms $STARTED_MS" >>"$WORK/figures"
  stop_pid "$STARTED_PID"
  home="$(make_home 0)"
  start_timed "$home" "main window shown" "" "$PROGRAM"
  echo "start/program_ms $STARTED_MS" >>"$WORK/figures"
  stop_pid "$STARTED_PID"
  start_timed "$home" "main window shown" "" "$PROGRAM" "$WORK/day.svm"
  shown=$STARTED_MS
  # The viewer's title names the event once the file has been read.
  t0=$(date +%s%N)
  until xwininfo -root -tree 2>/dev/null | grep -q "SvDayFile"; do
    kill -0 "$STARTED_PID" 2>/dev/null || break
    sleep 0.002
  done
  opened=$(( ($(date +%s%N) - t0) / 1000000 ))
  echo "viewer/open_after_main_window_ms $opened" >>"$WORK/figures"
  echo "viewer/exec_to_file_shown_ms $(( shown + opened ))" >>"$WORK/figures"
  stop_pid "$STARTED_PID"
done


for state in idle measuring; do
  auto=0
  [ "$state" = measuring ] && auto=1
  home="$(make_home "$auto")"
  start_timed "$home" "main window shown" "" "$PROGRAM"
  pid=$STARTED_PID
  sleep "$SETTLE"
  echo "$state: resident memory $(awk '/VmRSS/{print $2, $3}' "/proc/$pid/status")"
  for w in $(seq 1 "$WINDOWS"); do
    measure_window "$state" program="$pid" parec="$PAREC_PID" qtfloor="$FLOOR_PID"
  done
  if grep -q "did not start" "$STARTED_LOG"; then
    echo "  (the run did not start: $(grep "did not start" "$STARTED_LOG"))"
  fi
  stop_pid "$pid"
done

# --- medians, floors and ratios -------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b > 0) printf "%.2f", a / b; else print "nan" }'; }
echo
echo "Medians (% of one core; floors measured in the same windows):"
for state in idle measuring; do
  p="$(median "$state/program/cpu_pct")"
  a="$(median "$state/parec/cpu_pct")"
  q="$(median "$state/qtfloor/cpu_pct")"
  f="$(awk -v a="$a" -v q="$q" 'BEGIN{printf "%.3f", a + q}')"
  printf '  %-9s program %6.2f %%   floors: parec %5.2f %% + Qt window %5.2f %% = %5.2f %%   program/floors %s (÷parec %s, ÷Qt %s)\n' \
    "$state" "$p" "$a" "$q" "$f" "$(ratio "$p" "$f")" "$(ratio "$p" "$a")" "$(ratio "$p" "$q")"
  printf '  %-9s context switches/s: program %s, parec %s, Qt window %s\n' "" \
    "$(median "$state/program/switches_per_s")" "$(median "$state/parec/switches_per_s")" \
    "$(median "$state/qtfloor/switches_per_s")"
  printf '  %-9s per thread:' ""
  awk -v s="$state/program/thread/" 'index($1, s) == 1 {print substr($1, length(s) + 1)}' \
    "$WORK/figures" | sort -u | while read -r t; do
    printf ' %s %s %%' "$t" "$(median "$state/program/thread/$t")"
  done
  echo
done
sp="$(median start/program_ms)"
sf="$(median start/floor_ms)"
echo "  start to main window: program $sp ms, bare Qt window $sf ms (ratio $(ratio "$sp" "$sf"))"
echo "  24-hour file in the viewer: $(median viewer/open_after_main_window_ms) ms after the main window, $(median viewer/exec_to_file_shown_ms) ms from the start"
echo "  machine during the windows: busy $(median machine_busy_pct_of_one_core) % of one core (median)"
