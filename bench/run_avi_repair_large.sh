#!/usr/bin/env bash
# The repair past 4 GB: an AVI left as a killed recording leaves it (zero sizes, no index),
# repaired under Wine, its figures printed, then the copy read whole by the AVI checker. Not run
# by CTest. Needs about twice the size free in the temporary folder.
# Usage: bench/run_avi_repair_large.sh [megabytes]   (after a 64-bit build; default 4500)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/common.sh"
program=$TOLVI_BUILD/win64/bin/avi_repair_bench.exe
[ -f "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/tolvi-avi-repair.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$root/scripts/wine-exec.sh" "$program" "Z:${out//\//\\}" "${1:-4500}" | tee "$out/figures.txt"
ls -l "$out"
start=$(date +%s)
# shellcheck disable=SC2046 # the options the bench printed, split as words
python3 "$root/tests/support/avi_check.py" "$out/killed (repaired).avi" --video 640x480 --fps 30 --audio-rate 44100 \
  --audio-channels 2 $(sed -n 's/^check: //p' "$out/figures.txt" | tr -d '\r')
echo "read back in $(( $(date +%s) - start )) s"
