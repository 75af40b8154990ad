#!/usr/bin/env bash
# Long MJPEG recordings through the real Tolvi.exe, driven from outside as a person uses it (the
# e2e driver): the sensor set's camera (a picture with a real sensor's detail and noise) and its
# microphone, File > Compression > MJPEG, by default 10 minutes at 640 x 480 and 1 minute at
# 1280 x 720, 30 frames a second. Prints per recording the frames written (by the numbers the
# camera stamps into its pictures: a frame lost anywhere is a gap) of the frames the camera
# produced (its delivery record, read once Tolvi has closed), the sound's length against the picture's, the AVI checker's verdict on the whole file
# (sound within 0.2 s of the picture, every MJPG frame decoded by ffmpeg), and how fast the File
# menu opens while recording (every 30 s: from the key to the menu's window, through the probe).
# Ends with a table of them beside their floors. Not run by CTest.
# Usage: bench/run_compression_long.sh [seconds at 640x480] [seconds at 1280x720] [folder] [runs]
#   (after a 64-bit build; defaults 600, 60, build/bench-compression, 1 run of each; with more
#   runs the table gives each figure's median)
# A 2-core machine, emulated: taskset -c 0,1 bench/run_compression_long.sh
#   (the program, Wine's server, the display and the driver then share cores 0 and 1).
# Two at once need a Wine prefix each: TOLVI_WINEPREFIX=build/wineprefix-2 taskset ...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_common.sh"
small_seconds=${1:-600}
large_seconds=${2:-60}
folder=${3:-$TOLVI_BUILD/bench-compression}
runs=${4:-1}
bench_need_build Tolvi.exe window_probe.exe tolvi-devices.exe
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
bench_check_disk "$folder" $(( (small_seconds * 2 + large_seconds * 4) + 500 ))  # about 1 and 3 MB a second, one run's file at a time

bench_start_wine
cores=$(nproc)
echo "MJPEG recordings of the sensor camera with sound through Tolvi.exe, in $folder, $cores cores" \
  "($(nproc --all) on the machine; load $(cut -d' ' -f1-3 /proc/loadavg)), started $(date -u '+%F %H:%M:%S') UTC"
status=0
for run in "640x480-rgb24 $small_seconds" "1280x720-rgb24 $large_seconds"; do
  # shellcheck disable=SC2086 # the format and its seconds, split as words
  set -- $run
  python3 "$root/bench/tolvi_recording.py" --bin "$BENCH_BIN" --folder "$folder" --seconds "$2" --runs "$runs" \
    --format "$1" --devices sensor --compression MJPEG --menu-every 30 | tee "$folder/figures-$1.txt" || status=$?
done
echo "ended $(date -u '+%F %H:%M:%S') UTC, load $(cut -d' ' -f1-3 /proc/loadavg)"

# The table: each recording's figures beside the floor it is held to.
median() { sed -n "s/^program: $1: \([-0-9.]*\) (median)/\1/p" "$2" | head -1 | sed 's/\.000$//'; }
echo
echo "| recording ($cores cores) | frames written / produced (floor: all) | sound − picture (floor ±0.2 s) | AVI checker | File menu opens, median / slowest (floor 0.2 s) |"
echo "|---|---|---|---|---|"
for run in "640x480-rgb24 $small_seconds" "1280x720-rgb24 $large_seconds"; do
  # shellcheck disable=SC2086 # the format and its seconds, split as words
  set -- $run
  f=$folder/figures-$1.txt
  checker=failed
  grep -q "^program: runs succeeded: $runs of $runs" "$f" && checker=passed
  printf '| %s, %s s | %s / %s | %s s | %s | %s / %s s |\n' "${1%-*}" "$2" "$(median "frames written" "$f")" \
    "$(median "frames produced" "$f")" "$(median "sound against picture" "$f")" "$checker" \
    "$(median "menu opening s (median)" "$f")" "$(median "menu opening s (slowest)" "$f")"
done
[ "$status" = 0 ] || echo "FAILED: a run or the AVI checker failed (see $folder/figures-*.txt)" >&2
exit "$status"
