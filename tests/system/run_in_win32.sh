#!/usr/bin/env bash
# Runs system tests again in a 32-bit prefix (32-bit Windows, one registry view, no WoW64), in a Wine
# prefix and with a server of their own. Usage: run_in_win32.sh PREFIX TESTS.EXE [GTEST-FILTER]
# The main run is in a 64-bit prefix; this copy of the pristine 32-bit prefix is made afresh and
# removed at the end.
set -euo pipefail
prefix=$1 tests=$2 filter=${3:-*}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
export WINEPREFIX=$prefix UNINST_WINEARCH=win32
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
"$root/script/wine-run" "$tests" --gtest_filter="$filter"
