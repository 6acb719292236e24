#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: packages already present are skipped, apt is only asked when
# something is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config tzdata locales clang libclang-rt-14-dev
  # core libraries
  libfmt-dev libcli11-dev nlohmann-json3-dev libgcrypt20-dev libmicrohttpd-dev
  libasound2-dev libpulse-dev libjack-jackd2-dev libsndfile1-dev
  libsqlite3-dev sqlite3 libmosquitto-dev libpq-dev
  # application
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # free fonts in place of Verdana, Arial and Comic Sans MS
  fonts-dejavu-core fonts-liberation2 fonts-comic-neue
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev strace
  # real servers and peers used by the tests
  jackd2 pulseaudio pulseaudio-utils alsa-utils libasound2-plugins sox
  xvfb xauth xdotool chromium wrk tshark ola curl iproute2 ffmpeg poppler-utils
  mosquitto mosquitto-clients postgresql openssl python3
  # installing and packaging: the checks of the desktop files, manual pages and units
  desktop-file-utils appstream shared-mime-info man-db groff-base systemd dpkg-dev file
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Node.js and npm drive the browser tests; the machine image may bring its own
# build, which conflicts with Debian's npm package, so only ask for them when
# the commands are missing.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

# playwright-core (from npm, pinned by tests/web/package-lock.json) drives
# Debian's chromium in the browser tests; it downloads no browser.
install_web_test_modules() {
  local web
  web="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/web"
  if [ -f "$web/package.json" ] && [ ! -d "$web/node_modules/playwright-core" ] &&
    command -v npm >/dev/null 2>&1; then
    (cd "$web" && npm ci --no-audit --no-fund >/dev/null) ||
      echo "npm could not install playwright-core; the browser tests will be skipped" >&2
  fi
}

# The tests that format and parse numbers run under the German locale (decimal
# comma), as the program does for a German user.
generate_german_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    local sudo=
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
      $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
      echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    fi
    $sudo locale-gen >/dev/null
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  generate_german_locale
  install_web_test_modules
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# tshark asks whether non-root users may capture; answer no without a prompt.
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
# jackd2 asks about real-time priority.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
install_web_test_modules
generate_german_locale
