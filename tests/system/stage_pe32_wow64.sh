#!/usr/bin/env bash
# The PE32 product's one silent uninstall that covers what 64-bit Windows changes: the 64-bit Program
# Files, its Common Files and Sysnative refused to U and P records in every spelling (sentinel files),
# J roots 64 to 67 and K's view field acting in the 64-bit registry view only, the first stage taking
# a 64-bit Add/Remove Programs entry before the second stage starts, a P record through Sysnative.
# In a 32-bit prefix (32-bit Windows, one view) the same log acts on the one view.
# Few 32-bit processes: the fixtures are made, and the results read, by the prefix's own reg.exe.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/pe32_stage.sh" "$1" pe32_wow64
c="$WINEPREFIX/drive_c"
fail=0
check() { # what, then a command that must succeed
  local what=$1; shift
  if "$@"; then :; else echo "FAIL: $what"; fail=1; fi
}
# reg.exe of the prefix's own width; in a 64-bit prefix it sees the 64-bit view, and the 32-bit
# view below Software\WOW6432Node.
has_key() { w reg query "$1" >/dev/null; }
has_value() { w reg query "$1" /v "$2" >/dev/null; }
no_key() { ! has_key "$1"; }
no_value() { ! has_value "$1" "$2"; }
count_of() { local hex; hex=$(w reg query "$1" /v "$2" | awk '/REG_DWORD/ {print $NF}'); [ -n "$hex" ] && printf '%d' "$hex"; }
count_is() { [ "$(count_of "$1" "$2")" = "$3" ]; }

if [ -d "$c/windows/syswow64" ]; then wow64=1; else wow64=0; fi
H='HKLM\Software'
H32='HKLM\Software\WOW6432Node'
[ $wow64 = 1 ] || H32=$H # one view
ARP='Microsoft\Windows\CurrentVersion\Uninstall'
SHARED='Microsoft\Windows\CurrentVersion\SharedDLLs'

# Sentinels in every folder no record may take.
sentinel=uninst_wow64_sentinel.txt
protected=("Program Files" "Program Files/Common Files")
[ $wow64 = 1 ] && protected+=("Program Files (x86)" "Program Files (x86)/Common Files" "windows/system32" "windows/syswow64")
for f in "${protected[@]}"; do printf 's' > "$c/$f/$sentinel"; done
# The file a P record takes through Sysnative, and its namesake in the 32-bit system folder.
target=uninst_wow64_target.txt
if [ $wow64 = 1 ]; then printf 't' > "$c/windows/system32/$target"; printf 't' > "$c/windows/syswow64/$target"; fi

# Registry fixtures: the same names in both views, so that a record acting in the wrong one shows.
for h in "$H" "$H32"; do
  w reg delete "$h\\UninstWow64Tree" /f >/dev/null; w reg delete "$h\\UninstWow64Value" /f >/dev/null
  w reg delete "$h\\UninstWow64Narrow" /f >/dev/null
  w reg delete "$h\\$ARP\\UninstWow64App" /f >/dev/null; w reg delete "$h\\$ARP\\UninstWow64Legacy" /f >/dev/null
  w reg add "$h\\UninstWow64Tree\\Sub" /v v /t REG_SZ /d x /f >/dev/null
  w reg add "$h\\UninstWow64Value" /v Gone /t REG_SZ /d x /f >/dev/null
  w reg add "$h\\UninstWow64Value" /v Kept /t REG_SZ /d x /f >/dev/null
  w reg add "$h\\UninstWow64Narrow" /v v /t REG_SZ /d x /f >/dev/null
  w reg add "$h\\$ARP\\UninstWow64App" /v DisplayName /t REG_SZ /d x /f >/dev/null
  w reg add "$h\\$ARP\\UninstWow64Legacy" /v DisplayName /t REG_SZ /d x /f >/dev/null
  w reg add "$h\\$SHARED" /v "$root_win\\k64.dll" /t REG_DWORD /d 2 /f >/dev/null
  w reg add "$h\\$SHARED" /v "$root_win\\k32.dll" /t REG_DWORD /d 2 /f >/dev/null
done
w reg add 'HKCU\Software\UninstWow64User' /v v /t REG_SZ /d x /f >/dev/null
check "fixture $H\\UninstWow64Tree" has_key "$H\\UninstWow64Tree\\Sub"
check "fixture $H32\\UninstWow64Tree" has_key "$H32\\UninstWow64Tree\\Sub"

# The first actions of the second stage record what the prefix's reg.exe of the native width (through
# Sysnative under WoW64) finds of the Add/Remove Programs entries: the 64-bit one must be gone already,
# its 32-bit namesake (below WOW6432Node) still there, which shows that the query itself works.
cmd='C:\Windows\System32\cmd.exe'
[ $wow64 = 1 ] && cmd='C:\Windows\Sysnative\cmd.exe'
{
  printf 'A10,Wow64\r\nA48,Uninstall\r\n'
  printf 'E15000,"%s" /c reg query HKLM\\Software\\%s\\UninstWow64App >%s\\arp_seen.txt 2>&1\r\n' "$cmd" "$ARP" "$root_win"
  [ $wow64 = 1 ] && printf 'E15001,"%s" /c reg query HKLM\\Software\\WOW6432Node\\%s\\UninstWow64App >%s\\arp_seen32.txt 2>&1\r\n' "$cmd" "$ARP" "$root_win"
  # the 64-bit view by its roots; one-character roots keep the 32-bit view
  printf 'J0,66,Software\\UninstWow64Tree,\r\nJ0,66,Software\\UninstWow64Value,Gone\r\nJ0,2,Software\\UninstWow64Narrow,\r\n'
  printf 'J0,65,Software\\UninstWow64User,\r\n'
  printf 'J0,66,Software\\%s\\UninstWow64App,\r\nJ0,2,Software\\%s\\UninstWow64Legacy,\r\n' "$ARP" "$ARP"
  printf 'K0,%s\\k64.dll,64\r\nK0,%s\\k32.dll\r\n' "$root_win" "$root_win"
  # every spelling of the protected folders
  # (short names: unit.RemoveFiles.RootsAndWellKnownFoldersAreNeverTakenWhole)
  for p in 'C:\Program Files' 'c:\PROGRAM FILES\' 'C:\Windows\..\Program Files\.' '\\?\C:\Program Files' '\\.\c:\program files' \
           'C:\Program Files\Common Files' 'C:\program files\COMMON FILES\' '\\?\C:\Program Files\Common Files' \
           'C:\Windows\Sysnative' 'c:\windows\SYSNATIVE\' 'C:\Windows\System32\..\Sysnative' \
           'C:\Program Files (x86)' 'C:\Program Files (x86)\Common Files' 'C:\Windows\System32' 'C:\Windows\SysWOW64'; do
    printf 'U0,%s,1\r\n' "$p"
    printf 'P0,%s\\*.*,0\r\nU0,%s\\*.*,1\r\n' "${p%\\}" "${p%\\}"
  done
  [ $wow64 = 1 ] && printf 'P0,C:\\Windows\\Sysnative\\%s,0\r\n' "$target"
  printf 'P0,%s\\app\\a.txt,0\r\nU0,%s\\app,1\r\n' "$root_win" "$root_win"
} > "$root/app/uninstal.ini"

run_silent
echo "waited $waited s (WoW64: $wow64)"
[ $done = 1 ] || { echo "FAIL: not finished: app: $(ls -R "$root/app" 2>/dev/null | tr '\n' ' ')"; fail=1; }

for f in "${protected[@]}"; do check "the sentinel in $f is gone" test -e "$c/$f/$sentinel"; done
seen=$(tr -d '\r' < "$root/arp_seen.txt" 2>/dev/null)
check "the first stage left the 64-bit Add/Remove Programs entry; the second stage found: $seen" \
  eval '[ -n "$seen" ] && ! grep -qi "UninstWow64App" <<< "$seen"'
if [ $wow64 = 1 ]; then
  seen32=$(tr -d '\r' < "$root/arp_seen32.txt" 2>/dev/null)
  check "the second stage's query did not find the 32-bit entry, which stays: $seen32" eval 'grep -qi "UninstWow64App" <<< "$seen32"'
fi
check "J66 tree: the 64-bit key stays" no_key "$H\\UninstWow64Tree"
check "J66 value: the 64-bit value stays" no_value "$H\\UninstWow64Value" Gone
check "J66 value: its neighbour went" has_value "$H\\UninstWow64Value" Kept
check "J65: HKCU key stays" no_key 'HKCU\Software\UninstWow64User'
check "J66 Add/Remove Programs entry stays" no_key "$H\\$ARP\\UninstWow64App"
check "J2 tree: the 32-bit key stays" no_key "$H32\\UninstWow64Narrow"
check "J2 Add/Remove Programs entry stays" no_key "$H32\\$ARP\\UninstWow64Legacy"
if [ $wow64 = 1 ]; then
  check "J66 tree: the 32-bit namesake went" has_key "$H32\\UninstWow64Tree\\Sub"
  check "J66 value: the 32-bit namesake went" has_value "$H32\\UninstWow64Value" Gone
  check "J2 tree: the 64-bit namesake went" has_key "$H\\UninstWow64Narrow"
  check "J66 Add/Remove Programs: the 32-bit namesake went" has_key "$H32\\$ARP\\UninstWow64App"
  check "J2 Add/Remove Programs: the 64-bit namesake went" has_key "$H\\$ARP\\UninstWow64Legacy"
  check "K 64: 64-bit count $(count_of "$H\\$SHARED" "$root_win\\k64.dll"), not 1" count_is "$H\\$SHARED" "$root_win\\k64.dll" 1
  check "K 64: 32-bit count $(count_of "$H32\\$SHARED" "$root_win\\k64.dll"), not 2" count_is "$H32\\$SHARED" "$root_win\\k64.dll" 2
  check "K: 32-bit count $(count_of "$H32\\$SHARED" "$root_win\\k32.dll"), not 1" count_is "$H32\\$SHARED" "$root_win\\k32.dll" 1
  check "K: 64-bit count $(count_of "$H\\$SHARED" "$root_win\\k32.dll"), not 2" count_is "$H\\$SHARED" "$root_win\\k32.dll" 2
  check "P through Sysnative: the file in the real system folder stays" test ! -e "$c/windows/system32/$target"
  check "P through Sysnative: its namesake in the 32-bit system folder went" test -e "$c/windows/syswow64/$target"
else
  check "K 64: the one count $(count_of "$H\\$SHARED" "$root_win\\k64.dll"), not 1" count_is "$H\\$SHARED" "$root_win\\k64.dll" 1
  check "K: the one count $(count_of "$H\\$SHARED" "$root_win\\k32.dll"), not 1" count_is "$H\\$SHARED" "$root_win\\k32.dll" 1
fi

# Leave the shared prefix as it was.
for f in "${protected[@]}"; do rm -f "$c/$f/$sentinel"; done
rm -f "$c/windows/system32/$target" "$c/windows/syswow64/$target"
for h in "$H" "$H32"; do
  for k in UninstWow64Tree UninstWow64Value UninstWow64Narrow "$ARP\\UninstWow64App" "$ARP\\UninstWow64Legacy"; do w reg delete "$h\\$k" /f >/dev/null; done
  w reg delete "$h\\$SHARED" /v "$root_win\\k64.dll" /f >/dev/null; w reg delete "$h\\$SHARED" /v "$root_win\\k32.dll" /f >/dev/null
done
[ $fail = 0 ] && { echo "pe32 wow64 ok"; rm -rf "$root"; }
exit $fail
