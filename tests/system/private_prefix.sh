# Sourced by the scripts that run system tests in a Wine prefix of their own (run_at_dpi.sh,
# run_in_win32.sh): a fresh copy of the pristine prefix at PREFIX, with a server of its own, on the
# run's display, removed again when the script ends. Usage: source private_prefix.sh PREFIX
# (UNINST_WINEARCH=win32 picks a 32-bit prefix). Sets root, the project's folder.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX=$1
source "$root/script/wine-env"
finish() {
  WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$WINEPREFIX.lock"
}
trap finish EXIT
finish
uninst_display
uninst_prefix
uninst_server
