#!/usr/bin/env bash
# The long check of the stand-ins' AVI writing: an AVI past 1 GB (OpenDML "AVIX" segments)
# written under Wine, its figures printed, then read whole by ffprobe/ffmpeg. Not run by CTest.
# Usage: bench/run_avi_large.sh [megabytes]   (after a 64-bit build; TOLVI_BUILD as for the scripts)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/common.sh"
program=$TOLVI_BUILD/win64/bin/standins_avi_bench.exe
[ -f "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/tolvi-avi-large.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$root/scripts/wine-exec.sh" "$program" "Z:${out//\//\\}" "${1:-1200}"
start=$(date +%s)
python3 "$root/tests/stand-ins/check_avi.py" "$out"
echo "read back in $(( $(date +%s) - start )) s"
