#!/usr/bin/env bash
# The repair past 4 GB: an AVI left as a killed recording leaves it (zero sizes, no index),
# repaired under Wine, its figures printed, then the copy read whole by the AVI checker. Not run
# by CTest. Needs about twice the size free in the temporary folder.
# Usage: bench/run_avi_repair_large.sh [megabytes]   (after a 64-bit build; default 4500)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"
bench_avi_run avi_repair_bench.exe tolvi-avi-repair "killed (repaired).avi" 640x480 "${1:-4500}"
