#!/usr/bin/env bash
# Starts Sv2019: installs missing packages on the first run, builds the
# release configuration when needed and starts the program. Arguments go to
# the program. Without a display, run it as `xvfb-run scripts/run.sh`.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/release"

bash "$ROOT/scripts/install-packages.sh"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSV_BUILD_TESTS=OFF -DSV_BUILD_BENCH=OFF -DSV_BUILD_APP=ON
fi
cmake --build "$BUILD" -j "$(nproc)"
exec "$BUILD/app/ui/Sv2019" "$@"
