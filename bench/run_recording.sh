#!/usr/bin/env bash
# A long recording through the real Tolvi.exe, driven from outside as a person uses it (the
# e2e driver: menus by keys, the save dialog), by default 320x240 RGB24 at 30 frames a second
# with 44100 Hz stereo sound for 10 minutes (about 4 GB: past the first RIFF, so the file needs
# its extended index). Then the figures: the CPU of the program's process per second of
# recording, frames produced, written and dropped (by the numbers the camera stamps into its
# pictures: a stall shows as a gap), the sound's length against the picture's, and the AVI
# checker's verdict on the whole file; each minute, the process's private bytes and handles, and at
# the end how they and the CPU per second moved from the first minutes to the last. Beside it
# the floor (recording_bench.exe) records the same format over the same seconds, its CPU read at
# the same moments, so that what the machine moves (the host, the page cache behind the writes)
# shows in both. Exits non-zero when a run or the checker fails.
# Not run by CTest.
# Usage: bench/run_recording.sh [seconds] [folder] [format] [runs]   (after a 64-bit build)
#   seconds: default 600; folder: default build/bench (the files are removed once checked,
#   the figures stay in figures.txt); format: 320x240-rgb24 (default), 160x120-rgb32,
#   640x480-rgb24 or 640x480-yuy2; runs: default 1 (medians when more). The hour at the
#   smallest format:
#   bench/run_recording.sh 3600 build/bench-hour 160x120-rgb32   (about 2 x 9 GB)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_common.sh"
seconds=${1:-600}
folder=${2:-$TOLVI_BUILD/bench}
format=${3:-320x240-rgb24}
runs=${4:-1}
bench_format "$format"
bench_need_build Tolvi.exe window_probe.exe tolvi-devices.exe recording_bench.exe
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
# Tolvi's file and the floor's (which records 5 s longer than is measured).
bench_check_disk "$folder" $(( 2 * ((seconds + 5) * FORMAT_BYTES_PER_SECOND) / 1048576 * 102 / 100 + 200 ))

bench_start_wine
figures=$folder/figures.txt
echo "recording $format with sound for $seconds s through Tolvi.exe, $runs run(s), in $folder" \
  "(started $(date -u +%H:%M:%S) UTC)"
status=0
python3 "$root/bench/tolvi_recording.py" --bin "$BENCH_BIN" --folder "$folder" --seconds "$seconds" \
  --runs "$runs" --format "$format" --flatness --floor-beside "$BENCH_WINE" | tee "$figures" || status=$?
echo "ended $(date -u +%H:%M:%S) UTC" | tee -a "$figures"
[ "$status" = 0 ] || echo "FAILED: a run or the AVI checker failed (see $figures)" >&2
exit "$status"
