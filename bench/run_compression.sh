#!/usr/bin/env bash
# MB a minute raw against MJPEG at 640 x 480 and 1280 x 720 on the sensor set, the frames the
# MJPEG recording wrote of those produced, and its CPU time beside its floor (the raw
# recording's plus WIC encoding the same frames alone). Not run by CTest.
# Usage: bench/run_compression.sh [seconds a recording]   (after a 64-bit build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_common.sh"
program=$TOLVI_BUILD/win64/bin/compression_bench.exe
[ -f "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/tolvi-compression.XXXXXX")
trap 'rm -rf "$out"; bench_stop_wine' EXIT
bench_start_wine
"$BENCH_WINE" "$program" "Z:${out//\//\\}" "${1:-20}" 2>/dev/null
