#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets: the
# files in their XDG places, the desktop entry, AppStream and MIME files
# valid, the manual pages rendering every command's --help, the bash
# completion, the systemd units verified, and the installed Sv2019 --print
# and sv2019-cli analyze working with the build and source trees out of sight.
set -uo pipefail
BUILD="$1"
SRC="$2"
source "$(dirname "$0")/install_common.sh"
P="$T/prefix"
install_into "$P"

for f in bin/Sv2019 bin/sv2019-cli share/sv2019/htmlDocs/index.html share/sv2019/festivalDocs/index.html \
  share/sv2019/Presets/1-DIN15905-5.svl share/applications/sv2019.desktop \
  share/icons/hicolor/scalable/apps/sv2019.svg share/mime/packages/sv2019.xml \
  share/metainfo/de.orvantsoft.Sv2019.metainfo.xml share/man/man1/sv2019-cli.1 \
  share/man/man1/Sv2019.1 share/bash-completion/completions/sv2019-cli \
  share/bash-completion/completions/Sv2019 "lib/systemd/system/sv2019-monitor@.service" \
  "lib/systemd/user/sv2019-monitor@.service"; do
  [ -f "$P/$f" ] || fail "not installed: $f"
done

desktop-file-validate "$P/share/applications/sv2019.desktop" >"$T/desktop.log" 2>&1 ||
  fail "desktop-file-validate"
appstreamcli validate --no-net "$P/share/metainfo/de.orvantsoft.Sv2019.metainfo.xml" \
  >"$T/appstream.log" 2>&1 || fail "appstreamcli validate"
# The file type: the MIME database built from our package file maps *.svm.
cp -r "$P/share/mime" "$T/mime"
update-mime-database "$T/mime" >"$T/mime.log" 2>&1 || fail "update-mime-database"
grep -q 'application/x-sv2019-measurement:\*\.svm' "$T/mime/globs2" || fail "*.svm is not mapped"
grep -q 'MimeType=application/x-sv2019-measurement;' "$P/share/applications/sv2019.desktop" ||
  fail "the desktop entry does not open .svm files"

# The manual pages render without warnings and hold every command's help.
for page in sv2019-cli Sv2019; do
  MANWIDTH=100 man --warnings -l "$P/share/man/man1/$page.1" >"$T/$page.txt" 2>"$T/man-$page.log" ||
    fail "man -l $page.1"
  [ -s "$T/man-$page.log" ] && fail "man $page.1 warns"
done
for cmd in $("$P/bin/sv2019-cli" --help | sed -n '/^Subcommands:/,$ s/^  \([a-z]\+\) .*/\1/p'); do
  grep -q "Usage: sv2019-cli $cmd " "$T/sv2019-cli.txt" || fail "the manual page lacks \"$cmd\""
done
"$P/bin/Sv2019" --help >"$T/help.txt" || fail "Sv2019 --help"
for opt in $(sed -n 's/^  \(--[a-z]\+\).*/\1/p' "$T/help.txt"); do
  grep -q -- "$opt" "$T/Sv2019.txt" || fail "the manual page of Sv2019 lacks $opt"
done
[ "$("$P/bin/Sv2019" --version)" = "$("$P/bin/sv2019-cli" --version | sed 's/sv2019-cli/Sv2019/')" ] ||
  fail "the two programs give different versions"

# Bash completion of commands and options.
complete_words() {
  bash -c "source '$P/share/bash-completion/completions/sv2019-cli'
           COMP_WORDS=($1); COMP_CWORD=\$((\${#COMP_WORDS[@]} - 1)); $2; echo \"\${COMPREPLY[*]}\""
}
[ "$(complete_words 'sv2019-cli ana' _sv2019_cli)" = analyze ] || fail "no completion of analyze"
[ "$(complete_words 'sv2019-cli monitor --rec' _sv2019_cli)" = --record ] ||
  fail "no completion of monitor --record"
[ "$(complete_words 'Sv2019 --pr' _sv2019)" = --print ] || fail "no completion of Sv2019 --print"

# The units: verified by systemd (the manual pages they name found in the prefix).
export MANPATH="$P/share/man"
systemd-analyze verify "$P/lib/systemd/system/sv2019-monitor@.service" >"$T/unit.log" 2>&1 ||
  fail "systemd-analyze verify (system unit)"
mkdir -p "$T/xdg" && chmod 700 "$T/xdg"
XDG_RUNTIME_DIR="$T/xdg" systemd-analyze --user verify "$P/lib/systemd/user/sv2019-monitor@.service" \
  >"$T/unit-user.log" 2>&1 || fail "systemd-analyze --user verify (user unit)"

# The installed programs on their own: a recording analysed into a file and
# printed, with the build and source trees hidden (a private mount namespace
# lays empty folders over them), so nothing may come from there.
sox -n -r 48000 -c 1 -b 16 "$T/tone.wav" synth 20 sine 1000 vol 0.5 || fail "sox"
run_installed() {
  HOME="$T/home" XDG_CONFIG_HOME="$T/home/config" XDG_DATA_HOME="$T/home/data" \
    XDG_RUNTIME_DIR="$T/xdg" QT_QPA_PLATFORM=offscreen "$@"
}
export -f run_installed
export T P
HIDE=""
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  HIDE="mount -t tmpfs none '$BUILD' && mount -t tmpfs none '$SRC' &&"
  RUNNER=(unshare --mount bash -c)
else
  echo "not root: the installed programs run with the build tree in place"
  RUNNER=(bash -c)
fi
"${RUNNER[@]}" "$HIDE
  cd '$T' &&
  run_installed '$P/bin/sv2019-cli' analyze tone.wav --cal 100 --start 2026-07-01T20:00:00 \
    --out run.svm > analyze.log 2>&1 &&
  run_installed '$P/bin/Sv2019' --print run.svm --pdf run.pdf > print.log 2>&1 &&
  run_installed '$P/bin/sv2019-cli' analyze tone.wav --cal 100 --start 2026-07-01T20:00:00 \
    --preset '$P/share/sv2019/Presets/2-CH-V-NISSG.svl' > swiss.log 2>&1" ||
  fail "the installed programs failed"
grep -q "^Written: run.svm" "$T/analyze.log" || fail "analyze wrote no file"
pdftotext "$T/run.pdf" "$T/run.txt" || fail "pdftotext"
grep -q "Measurement Log" "$T/run.txt" || fail "the printed protocol lacks its title"
echo "installed into a prefix: files, desktop, AppStream, MIME, manual pages, completion, units and the programs checked"
