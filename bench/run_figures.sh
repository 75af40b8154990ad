#!/usr/bin/env bash
# The program's figures in one table, each beside its floor measured in the same run: a
# minimal graph built directly with the capture graph builder on the same virtual devices.
# - start to the first frame on the screen, CPU and memory in preview (live_picture_bench:
#   the real Tolvi.exe; the floor in a process of its own);
# - CPU in recording and the frames dropped in a recording (recording_bench: the program's
#   own form, and the floor graph recording through the same AVI multiplexer and file writer),
#   the frames read back by the numbers the virtual camera stamps into its pictures.
# In a virtual display under Wine, after a 64-bit build. Not run by CTest; it asserts nothing.
# Usage: bench/run_figures.sh [recording seconds] [runs] [preview seconds] [format]
#   defaults: 600 s of recording each (about 4 GB a file, one at a time), 5 runs of 5 s of
#   preview, 320x240-rgb24 (see run_recording.sh). The logs stay in build/bench-figures.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_common.sh"
seconds=${1:-600}
runs=${2:-5}
preview=${3:-5}
format=${4:-320x240-rgb24}
bench_format "$format"
bench_need_build live_picture_bench.exe recording_bench.exe Tolvi.exe tolvi-devices.exe
folder=$TOLVI_BUILD/bench-figures
mkdir -p "$folder"
bench_check_disk "$folder" $(( (seconds * FORMAT_BYTES_PER_SECOND) / 1048576 * 102 / 100 + 200 ))
bench_start_wine
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

echo "preview: $runs runs of $preview s ($(date -u +%H:%M:%S) UTC)"
"$BENCH_WINE" "$BENCH_BIN/live_picture_bench.exe" "Z:${BENCH_BIN//\//\\}\\Tolvi.exe" "$runs" "$preview" \
  2>"$folder/live_picture.wine.log" | tr -d '\r' >"$folder/live_picture.txt"

# record WHO: a recording of $seconds s through the program or the floor, its figures in
# $folder/WHO.txt; the file is removed once read.
record() {
  local file=$folder/$1.avi
  rm -f "$file"
  echo "recording through the $1: $seconds s ($(date -u +%H:%M:%S) UTC)"
  "$BENCH_WINE" "$BENCH_BIN/recording_bench.exe" "Z:${file//\//\\}" "$seconds" "$FORMAT_INDEX" "$1" \
    2>"$folder/$1.wine.log" | tr -d '\r' >"$folder/$1.txt"
  python3 "$root/bench/recording_figures.py" "$file" "$FORMAT_WIDTH" "$FORMAT_HEIGHT" >>"$folder/$1.txt"
  rm -f "$file"
}
record program
record floor
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

live=$folder/live_picture.txt
# value LABEL FILE [DECIMALS]: the figure after LABEL, rounded.
value() { awk -v x="$(bench_value "$1" "$2")" -v d="${3:-3}" 'BEGIN { if (x == "") print "?"; else printf "%.*f", d, x }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
start=$(value "program: process start to first frame:" "$live")
open=$(value "floor: device open to first frame:" "$live")
empty=$(value "process start:" "$live")
goal=$(value "goal: 1.5 x floor + process start:" "$live")
cpu=$(value "program: CPU per second of preview:" "$live")
cpu_floor=$(value "floor: CPU per second of preview:" "$live")
private=$(value "program: private bytes in preview:" "$live" 1)
private_floor=$(value "floor: private bytes in preview:" "$live" 1)
working=$(value "program: working set in preview:" "$live" 1)
working_floor=$(value "floor: working set in preview:" "$live" 1)
rec_cpu=$(value "cpu per second of recording:" "$folder/program.txt")
rec_cpu_floor=$(value "cpu per second of recording:" "$folder/floor.txt")
dropped() {
  echo "$(value "frames dropped:" "$folder/$1.txt" 0) of $(value "frames produced:" "$folder/$1.txt" 0)"
}
minutes=$(awk -v s="$seconds" 'BEGIN { printf (s % 60 ? "%.1f" : "%d"), s / 60 }')

cat <<TABLE

| Figure | Tolvi | Floor | Tolvi ÷ floor |
|---|---:|---:|---:|
| Start to first frame on screen (s) | $start from process start | $open from device open | $(ratio "$start" "$goal") of the goal 1.5 × floor + empty process start ($empty) = $goal |
| Preview CPU (s per s) | $cpu | $cpu_floor | $(ratio "$cpu" "$cpu_floor") |
| Recording CPU (s per s) | $rec_cpu | $rec_cpu_floor | $(ratio "$rec_cpu" "$rec_cpu_floor") |
| Private bytes in preview (MB) | $private | $private_floor | $(ratio "$private" "$private_floor") |
| Working set in preview (MB) | $working | $working_floor | $(ratio "$working" "$working_floor") |
| Frames dropped in a $minutes-min recording | $(dropped program) | $(dropped floor) | |

Preview: RGB24 640×480 at 30 frames a second, medians of $runs runs of $preview s; Tolvi is the real
Tolvi.exe, the floor a process of the benchmark's own that previews the camera through the
capture graph builder in a 640×480 window; memory is each process's after its preview.
Recording: $format at 30 frames a second with 44100 Hz 16-bit stereo sound, $seconds s each,
Tolvi through its main form, the floor the same graph recording through the same AVI
multiplexer and file writer; frames produced = the last frame number in the file + 1.
Load average (1, 5, 15 min) at the start: $load_before; at the end: $load_after.
Details: $folder.
TABLE
