#!/usr/bin/env bash
# Recordings through the real Tolvi.exe with sound, raw and MJPEG, killed from outside at
# random moments (during the first second, during "Stop Capture Avi", and while recording),
# each repaired by the program's repair: every copy whole for the AVI checker, at most 0.3 s of
# picture and of sound lost against what the virtual devices delivered, the originals unchanged
# (hashed before and after). Prints a table (bench/run_kill_repair.py). Not run by CTest.
# Usage: bench/run_kill_repair.sh [kills] [folder] [seed]
#   (after a 64-bit build; defaults 20, build/bench-kill-repair, a seed from the clock)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_common.sh"
kills=${1:-20}
folder=${2:-$TOLVI_BUILD/bench-kill-repair}
seed=${3:-}
bench_need_build Tolvi.exe window_probe.exe tolvi-devices.exe kill_repair_bench.exe
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
bench_check_disk "$folder" 2000  # a raw recording of eight seconds and its copy: about 500 MB

bench_start_wine
echo "Tolvi.exe killed while recording, $kills times, in $folder, $(nproc) cores (load" \
  "$(cut -d' ' -f1-3 /proc/loadavg)), started $(date -u '+%F %H:%M:%S') UTC"
python3 "$root/bench/run_kill_repair.py" --bin "$BENCH_BIN" --folder "$folder" --kills "$kills" \
  ${seed:+--seed "$seed"}
