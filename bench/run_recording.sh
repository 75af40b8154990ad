#!/usr/bin/env bash
# A long recording through the program, by default 320x240 RGB24 at 30 frames a second with
# 44100 Hz stereo sound for 10 minutes (about 4 GB: past the first RIFF, so the file needs its
# extended index), then the figures: frames written against frames produced, the largest step
# between frame numbers, the sound's length against the picture's, the CPU per second of
# recording, and whether the whole file reads. Not run by CTest.
# Usage: bench/run_recording.sh [seconds] [folder] [format]   (after a 64-bit build)
#   seconds: default 600; folder: default build/bench (the file is removed at the end, the
#   figures stay in figures.txt); format: 320x240-rgb24 (default), 160x120-rgb32,
#   640x480-rgb24 or 640x480-yuy2. The hour at the smallest format:
#   bench/run_recording.sh 3600 build/bench-hour 160x120-rgb32   (about 9 GB)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_common.sh"
seconds=${1:-600}
folder=${2:-$TOLVI_BUILD/bench}
bench_format "${3:-320x240-rgb24}"
bench_need_build recording_bench.exe tolvi-devices.exe
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
bench_check_disk "$folder" $(( (seconds * FORMAT_BYTES_PER_SECOND) / 1048576 * 102 / 100 + 200 ))

bench_start_wine
file=$folder/recording.avi
figures=$folder/figures.txt
rm -f "$file"
echo "recording ${3:-320x240-rgb24} with sound for $seconds s into $file (started $(date -u +%H:%M:%S) UTC)"
"$BENCH_WINE" "$BENCH_BIN/recording_bench.exe" "Z:${file//\//\\}" "$seconds" "$FORMAT_INDEX" program \
  2>"$folder/wine.log" | tr -d '\r' | tee "$figures"
echo "file size: $(( $(stat -c %s "$file") / 1048576 )) MB" | tee -a "$figures"
python3 "$root/bench/recording_figures.py" "$file" "$FORMAT_WIDTH" "$FORMAT_HEIGHT" | tee -a "$figures"
start=$(date +%s)
python3 "$root/tests/support/avi_check.py" "$file" --video "${FORMAT_WIDTH}x$FORMAT_HEIGHT" --fps 30 --audio \
  --audio-rate 44100 --audio-channels 2 --audio-bits 16 --sync --duration-tolerance 0.5 | tee -a "$figures" || true
echo "read back in $(( $(date +%s) - start )) s" | tee -a "$figures"
rm -f "$file"
