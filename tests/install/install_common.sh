# Shared by the install tests (sourced): a test folder removed on exit,
# `fail`, and `install_into PREFIX`, which installs the build tree there.
T="$(mktemp -d /tmp/sv-install.XXXXXX)"
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$T"
  return 0
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$T"/*.log; do
    [ -f "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }
  done
  exit 1
}
install_into() {
  cmake --install "$BUILD" --prefix "$1" >"$T/install.log" 2>&1 || fail "cmake --install failed"
}
