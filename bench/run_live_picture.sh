#!/usr/bin/env bash
# The program's start to its first frame on the screen and its CPU time per second of preview,
# beside a minimal graph of the benchmark's own on the same virtual camera, in a virtual
# display under Wine. Not run by CTest.
# Usage: bench/run_live_picture.sh [runs] [seconds of preview]   (after a 64-bit build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/common.sh"
bin=$TOLVI_BUILD/win64/bin
for f in live_picture_bench.exe Tolvi.exe tolvi-devices.exe; do
  [ -f "$bin/$f" ] || { echo "build first: $bin/$f is missing" >&2; exit 1; }
done
cleanup() {
  "$(tolvi_wineserver)" -k 2>/dev/null || true
  tolvi_stop_display
}
trap cleanup EXIT
unset DISPLAY
tolvi_start_display
export WINEPREFIX=$TOLVI_WINEPREFIX
"$root/scripts/wine-prefix.sh"
"$(tolvi_wineserver)" -p
wine=$(tolvi_wine)
"$wine" "$bin/tolvi-devices.exe" register default >/dev/null
log=$TOLVI_BUILD/live_picture_bench.log
echo "(Wine's messages go to $log)"
"$wine" "$bin/live_picture_bench.exe" "Z:${bin//\//\\}\\Tolvi.exe" "${1:-5}" "${2:-5}" 2>"$log"
