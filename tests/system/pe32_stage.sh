# Sourced by the end-to-end runs of the PE32 product (stage_pe32_smoke.sh, stage_pe32_wow64.sh): a
# fresh installation in C:\systest\NAME of the run's prefix, and a silent run of it that is waited for.
# Usage: source pe32_stage.sh PRODUCT NAME; then write "$root/app/uninstal.ini" and call run_silent.
product=$1 name=$2
: "${WINEPREFIX:?run under script/wine-env}"
wine=${WINE:-wine}   # the prefix's own loader; the interpreter it runs starts the PE32 program with the 32-bit one
root="$WINEPREFIX/drive_c/systest/$name"
root_win="C:\\systest\\$name"
w() { "$wine" "$@" </dev/null 2>/dev/null | tr -d '\r'; }

# A fresh installation every time: the product, with the log's name in its tail, and one file.
rm -rf "$root"
mkdir -p "$root/app" "$root/temp"
cp "$product" "$root/app/uninst.exe" || { echo "FAIL: no product at $product"; exit 1; }
printf 'uninstal.ini\0' >> "$root/app/uninst.exe"
printf 'a' > "$root/app/a.txt"

# Runs uninst.exe -s through the interpreter, with a temp folder of its own and the application
# folder as the start folder. Sets done=1 when the application folder, the copy and the script are
# all gone (waited for within a bound), and waited to the seconds it took.
run_silent() {
  local start
  start=$(date +%s)
  w cmd /c "set TEMP=$root_win\\temp&& set TMP=$root_win\\temp&& cd /d $root_win\\app&& start \"\" uninst.exe -s" >/dev/null
  done=0
  for _ in $(seq 1 2800); do
    if [ ! -e "$root/app" ] && [ -z "$(ls -A "$root/temp")" ]; then done=1; break; fi
    sleep 0.5
  done
  waited=$(( $(date +%s) - start ))
}
