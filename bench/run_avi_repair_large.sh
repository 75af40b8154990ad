#!/usr/bin/env bash
# The repair past 4 GB: an AVI left as a killed recording leaves it (zero sizes, no index),
# repaired under Wine (the copy flushed to the disk before the repair is done), its figures
# printed, then the copy read whole by the AVI checker. Beside the repair's rate: a sequential
# copy of the same file on the same disk, synced (dd with conv=fsync), and the ratio of the two.
# Not run by CTest. Needs about three times the size free in the temporary folder.
# Usage: bench/run_avi_repair_large.sh [megabytes]   (after a 64-bit build; default 4500)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"
bench_avi_run avi_repair_bench.exe tolvi-avi-repair "killed (repaired).avi" 640x480 "${1:-4500}"
repair_rate=$(bench_value "repair rate:" "$BENCH_AVI_OUT/figures.txt")
sync
copied=$(dd if="$BENCH_AVI_OUT/killed.avi" of="$BENCH_AVI_OUT/synced-copy" bs=8M conv=fsync 2>&1 | tail -1)
rm -f "$BENCH_AVI_OUT/synced-copy"
# "<bytes> bytes (...) copied, <seconds> s, ..."
copy_rate=$(awk '{ for (i = 1; i < NF; i++) if ($(i + 1) == "s,") { printf "%.1f", $1 / 1e6 / $i; exit } }' <<<"$copied")
echo "synced copy (dd):    $copy_rate MB/s"
awk -v r="$repair_rate" -v c="$copy_rate" 'BEGIN { printf "repair / synced copy: %.2f x\n", r / c }'
