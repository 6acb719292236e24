#!/usr/bin/env bash
# Runs every test: installs missing packages, builds the test configuration
# (Debug, AddressSanitizer + UndefinedBehaviorSanitizer), starts the audio
# servers the tests need, runs CTest and stops the servers again. Exits
# non-zero when anything fails. Extra arguments go to ctest (for example
# -R engine).
#
# --tsan (first argument) instead builds a tree of its own under
# ThreadSanitizer (build/tsan) with only the tests of the threaded libraries
# (platform, engine, audio, data, remote, app core, festival) and runs those; no Qt
# program, no fuzzing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TSAN=0
if [ "${1:-}" = "--tsan" ]; then
  TSAN=1
  shift
fi

bash "$ROOT/scripts/install-packages.sh"

if [ "$TSAN" = 1 ]; then
  BUILD="${SV_TSAN_BUILD_DIR:-$ROOT/build/tsan}"
  # -O1 keeps the engine tests from crawling under the race detector.
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
    -DSV_SANITIZE=OFF -DSV_TSAN=ON -DSV_BUILD_TESTS=ON -DSV_BUILD_BENCH=OFF -DSV_BUILD_APP=OFF
  TSAN_TARGETS=(sv_platform_tests sv_clock_tests sv_engine_tests sv_engine2_tests sv_audio_tests
                sv_audio_asio_tests sv_audio_wasapi_tests sv_data_tests sv_remote_tests
                sv_displaymodel_tests sv_session_tests sv_history_tests sv_regulations_tests
                sv_festival_tests)
  cmake --build "$BUILD" -j "$(nproc)" --target "${TSAN_TARGETS[@]}"
else
  BUILD="${SV_TEST_BUILD_DIR:-$ROOT/build/test}"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSV_SANITIZE=ON \
    -DSV_BUILD_TESTS=ON -DSV_BUILD_BENCH=ON -DSV_BUILD_APP=ON
  cmake --build "$BUILD" -j "$(nproc)"
fi

# The Debian package (a release build packed by CPack) that a test installs
# with apt (SV_SKIP_PACKAGE=1 skips both).
if [ "$TSAN" = 0 ] && [ "${SV_SKIP_PACKAGE:-0}" != 1 ]; then
  SV_DEB_PACKAGE="$(bash "$ROOT/scripts/package.sh" | tail -n 1)"
  export SV_DEB_PACKAGE
fi

export SV_TEST_RUNTIME
SV_TEST_RUNTIME="$(mktemp -d /tmp/sv2019-tests.XXXXXX)"
# shellcheck source=servers.sh
source "$ROOT/scripts/servers.sh"
cleanup() {
  sv_stop_servers
  rm -rf "$SV_TEST_RUNTIME"
}
trap cleanup EXIT

sv_start_jack
sv_start_pulse
sv_start_mosquitto
sv_start_postgres

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0}"
export QT_QPA_PLATFORM=offscreen
export SV_SOURCE_DIR="$ROOT"
export SV_BUILD_DIR="$BUILD"

if [ "$TSAN" = 1 ]; then
  # A race report fails the test (exit code 66); the suppressions name only
  # races proven to lie inside the audio servers' client libraries.
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan.supp}"
  cd "$BUILD"
  ctest --output-on-failure -j "$(nproc)" -L 'platform|engine|audio|data|remote|appcore|festival' "$@"
  exit $?
fi

# The fuzzers under libFuzzer: their own small clang build, run one after
# the other for a bounded time in all (SV_FUZZ_SECONDS, default 30, shared
# out in tenths as the table says; SV_SKIP_FUZZ=1 skips them).
if [ "${SV_SKIP_FUZZ:-0}" != 1 ]; then
  FUZZ_BUILD="${SV_FUZZ_BUILD_DIR:-$ROOT/build/fuzz}"
  cmake -S "$ROOT/tests/fuzz" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$FUZZ_BUILD" -j "$(nproc)"
  FUZZ_TOTAL="${SV_FUZZ_SECONDS:-30}"
  # name:tenths of the time:largest input:seed file in tests/fuzz (optional)
  for entry in fuzz_load:4:12000: fuzz_history:2:12000: fuzz_rules:2:12000: \
      fuzz_sidecar:2:4096:sidecar-seed.sig; do
    IFS=: read -r name tenths maxlen seed <<<"$entry"
    seconds=$((FUZZ_TOTAL * tenths / 10))
    [ "$seconds" -ge 1 ] || seconds=1
    corpus="$SV_TEST_RUNTIME/fuzz-corpus/$name"
    mkdir -p "$corpus"
    [ -n "$seed" ] && cp "$ROOT/tests/fuzz/$seed" "$corpus/"
    if ! "$FUZZ_BUILD/$name" -max_total_time="$seconds" -max_len="$maxlen" \
        -artifact_prefix="$FUZZ_BUILD/" "$corpus" >"$FUZZ_BUILD/$name.log" 2>&1; then
      tail -n 60 "$FUZZ_BUILD/$name.log"
      echo "$name found a crash; the input is in $FUZZ_BUILD/" >&2
      exit 1
    fi
    echo "$name: $(grep -c . "$FUZZ_BUILD/$name.log") log lines, no findings"
  done
fi

cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
