#!/usr/bin/env bash
# The program's start to its first frame on the screen, its CPU time per second of preview and
# its memory, beside a minimal graph of the benchmark's own on the same virtual camera, in a
# virtual display under Wine. Not run by CTest.
# Usage: bench/run_live_picture.sh [runs] [seconds of preview]   (after a 64-bit build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_common.sh"
bench_need_build live_picture_bench.exe Tolvi.exe tolvi-devices.exe
bench_start_wine
log=$TOLVI_BUILD/live_picture_bench.log
echo "(Wine's messages go to $log)"
"$BENCH_WINE" "$BENCH_BIN/live_picture_bench.exe" "Z:${BENCH_BIN//\//\\}\\Tolvi.exe" "${1:-5}" "${2:-5}" 2>"$log"
