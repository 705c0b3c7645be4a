#!/usr/bin/env bash
# Runs system tests again in a 32-bit prefix (32-bit Windows, one registry view, no WoW64), in a Wine
# prefix and with a server of their own. Usage: run_in_win32.sh PREFIX TESTS.EXE [GTEST-FILTER]
# The main run is in a 64-bit prefix; this copy of the pristine 32-bit prefix is made afresh and
# removed at the end.
set -euo pipefail
prefix=$1 tests=$2 filter=${3:-*}
export UNINST_WINEARCH=win32
source "$(dirname "${BASH_SOURCE[0]}")/private_prefix.sh" "$prefix"
"$root/script/wine-run" "$tests" --gtest_filter="$filter"
