#!/usr/bin/env bash
# The long check of the stand-ins' AVI writing: an AVI past 1 GB (OpenDML "AVIX" segments)
# written under Wine, its figures printed, then read whole by the AVI checker. Not run by CTest.
# Usage: bench/run_avi_large.sh [megabytes] [WIDTHxHEIGHT]   (after a 64-bit build; TOLVI_BUILD as
# for the scripts). "1400 32x24" (about 5 GB) makes more standard indexes than the 1024 a super index once held.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"
size=${2:-640x480}
bench_avi_run standins_avi_bench.exe tolvi-avi-large large.avi "$size" "${1:-1200}" "$size"
