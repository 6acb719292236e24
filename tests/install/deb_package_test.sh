#!/usr/bin/env bash
# The Debian package made by scripts/package.sh (the test command builds it
# and names it in SV_DEB_PACKAGE) installed with apt as on a user's machine:
# the programs answer from /usr/bin, dpkg lists the files, the system unit
# verifies with the installed tool; the package is removed again at the end.
# Exit 77 (skipped) without the package or when not root.
set -uo pipefail
BUILD="$1"
source "$(dirname "$0")/install_common.sh"
DEB="${SV_DEB_PACKAGE:-}"
if [ -z "$DEB" ] || [ ! -f "$DEB" ]; then
  echo "no package built (scripts/run-tests.sh builds it unless SV_SKIP_PACKAGE=1)"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "installing the package needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' sv2019 2>/dev/null | grep -q "install ok installed"; then
  echo "a package sv2019 is installed already; the test leaves it alone"
  exit 77
fi
trap 'apt-get remove -y -q sv2019 >/dev/null 2>&1; cleanup' EXIT
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$DEB" >"$T/apt.log" 2>&1 || fail "apt-get install $DEB"
VERSION="$(dpkg-query -W -f='${Version}' sv2019)"
[ "$(/usr/bin/sv2019-cli --version)" = "sv2019-cli $VERSION" ] || fail "sv2019-cli --version"
[ "$(/usr/bin/Sv2019 --version)" = "Sv2019 $VERSION" ] || fail "Sv2019 --version"
dpkg -L sv2019 >"$T/files.log"
for f in /usr/bin/Sv2019 /usr/bin/sv2019-cli /usr/share/sv2019/htmlDocs/index.html \
  /usr/share/sv2019/Presets/1-DIN15905-5.svl /usr/share/applications/sv2019.desktop \
  /usr/share/icons/hicolor/scalable/apps/sv2019.svg /usr/share/mime/packages/sv2019.xml \
  /usr/share/metainfo/de.orvantsoft.Sv2019.metainfo.xml /usr/share/man/man1/sv2019-cli.1 \
  /usr/share/man/man1/Sv2019.1 /usr/share/bash-completion/completions/sv2019-cli \
  "/usr/lib/systemd/system/sv2019-monitor@.service" "/usr/lib/systemd/user/sv2019-monitor@.service"; do
  grep -qx "$f" "$T/files.log" || fail "dpkg -L sv2019 does not list $f"
done
systemd-analyze verify "/usr/lib/systemd/system/sv2019-monitor@.service" >"$T/unit.log" 2>&1 ||
  fail "systemd-analyze verify of the installed unit"
man -w sv2019-cli >/dev/null 2>&1 || fail "man finds no page sv2019-cli"
echo "package $(basename "$DEB") installed: version $VERSION, $(wc -l <"$T/files.log") paths"
