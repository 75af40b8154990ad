#!/usr/bin/env bash
# The long check of the stand-ins' AVI writing: an AVI past 1 GB (OpenDML "AVIX" segments)
# written under Wine, its figures printed, then read whole by the AVI checker. Not run by CTest.
# Usage: bench/run_avi_large.sh [megabytes] [WIDTHxHEIGHT]   (after a 64-bit build; TOLVI_BUILD as
# for the scripts). "1400 32x24" (about 5 GB) makes more standard indexes than the 1024 a super index once held.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/common.sh"
program=$TOLVI_BUILD/win64/bin/standins_avi_bench.exe
[ -f "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/tolvi-avi-large.XXXXXX")
trap 'rm -rf "$out"' EXIT
size=${2:-640x480}
"$root/scripts/wine-exec.sh" "$program" "Z:${out//\//\\}" "${1:-1200}" "$size" | tee "$out/figures.txt"
start=$(date +%s)
# shellcheck disable=SC2046 # the options the bench printed, split as words
python3 "$root/tests/support/avi_check.py" "$out/large.avi" --video "$size" --fps 30 --audio-rate 44100 \
  --audio-channels 2 $(sed -n 's/^check: //p' "$out/figures.txt" | tr -d '\r')
echo "read back in $(( $(date +%s) - start )) s"
