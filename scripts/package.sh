#!/usr/bin/env bash
# Builds the Debian package: a release build installed to /usr, packed by
# CPack with its runtime dependencies as Debian names them. Prints the path
# of the .deb on its last line. Install it with
#   sudo apt-get install ./build/package/sv2019_<version>_<arch>.deb
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SV_PACKAGE_BUILD_DIR:-$ROOT/build/package}"

bash "$ROOT/scripts/install-packages.sh" >&2
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DSV_BUILD_TESTS=OFF -DSV_BUILD_BENCH=OFF -DSV_BUILD_APP=ON >&2
cmake --build "$BUILD" -j "$(nproc)" >&2
rm -f "$BUILD"/sv2019_*.deb
(cd "$BUILD" && cpack -G DEB >/dev/null)
ls "$BUILD"/sv2019_*.deb
