#!/usr/bin/env bash
# The figures of a camera of today beside their floor, as bench/run_figures.sh takes them: the
# default camera at 1920x1080, 30 frames a second, RGB24 (recorded raw) and MJPG (the camera's
# JPEGs recorded as it sends them), each through the real Tolvi.exe driven from outside
# (bench/tolvi_recording.py: the format picked in its menu, the microphone's sound beside it)
# with the floor graph beside it over the same seconds: the CPU of the preview, then of the
# recording, and the frames written of those produced (each camera's delivery record: Tolvi's,
# and the floor's process's own). Once with all the machine's cores, once on two
# (taskset -c 0,1: the programs, Wine's server, the display and the driver then share cores 0
# and 1). Goal: no frame dropped at MJPG on two cores; judged on Tolvi's recordings alone there
# (the floor beside it would take half the two cores), printed below the table.
# Medians of the runs that succeeded; not run by CTest; it exits non-zero when a run failed.
# Usage: bench/run_figures_1080p.sh [recording seconds] [runs] [preview seconds] [picture W H]
#   defaults: 30 s, 3 runs, 20 s of preview before each recording, the floor's picture 640 480
#   (Tolvi's: run_figures.sh reads it from the preview benchmark). After a 64-bit build; the
#   logs stay in build/bench-figures-1080p.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_common.sh"
folder=$TOLVI_BUILD/bench-figures-1080p
formats="1920x1080-rgb24 1920x1080-mjpg"

# --pass NAME SECONDS RUNS PREVIEW W H: one pass over the formats with the cores this process has,
# in a display and a Wine server of its own (so that under taskset they share those cores).
if [ "${1:-}" = --pass ]; then
  name=$2 seconds=$3 runs=$4 preview=$5 width=$6 height=$7
  mkdir -p "$folder/$name"
  bench_start_wine >"$folder/$name/source.txt"
  nproc >"$folder/$name/cores.txt"
  status=0
  for format in $formats; do
    echo "  $format: $runs runs of $preview s of preview, then $seconds s of recording ($(date -u +%H:%M:%S) UTC)"
    python3 "$root/bench/tolvi_recording.py" --bin "$BENCH_BIN" --folder "$folder/$name/$format" \
      --seconds "$seconds" --runs "$runs" --format "$format" --preview-seconds "$preview" \
      --floor-beside "$BENCH_WINE" --floor-picture "$width" "$height" >"$folder/$name/$format.txt" 2>&1 || status=1
  done
  if [ "$name" = two-cores ]; then  # the goal's recordings: Tolvi alone on the two cores
    echo "  1920x1080-mjpg alone: $runs runs of $seconds s of recording ($(date -u +%H:%M:%S) UTC)"
    python3 "$root/bench/tolvi_recording.py" --bin "$BENCH_BIN" --folder "$folder/$name/alone" --seconds "$seconds" \
      --runs "$runs" --format 1920x1080-mjpg >"$folder/$name/1920x1080-mjpg-alone.txt" 2>&1 || status=1
  fi
  exit "$status"
fi

seconds=${1:-30}
runs=${2:-3}
preview=${3:-20}
width=${4:-640}
height=${5:-480}
bench_need_build Tolvi.exe recording_bench.exe window_probe.exe tolvi-devices.exe
mkdir -p "$folder"
# The raw pair (Tolvi's file and the floor's, 5 s longer), removed once read, is the largest.
bench_format 1920x1080-rgb24
bench_check_disk "$folder" $(( 2 * ((seconds + 5) * FORMAT_BYTES_PER_SECOND) / 1048576 * 102 / 100 + 200 ))
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
failed=0
echo "all cores: $(date -u +%H:%M:%S) UTC"
"$0" --pass all-cores "$seconds" "$runs" "$preview" "$width" "$height" || failed=1
echo "two cores (taskset -c 0,1): $(date -u +%H:%M:%S) UTC"
taskset -c 0,1 "$0" --pass two-cores "$seconds" "$runs" "$preview" "$width" "$height" || failed=1
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# value LABEL FILE [DECIMALS]: the median after LABEL, rounded ("failed" when there is none).
value() {
  awk -v x="$( [ -f "$2" ] && bench_value "$1" "$2")" -v d="${3:-3}" \
    'BEGIN { if (x == "" || x < 0) print "failed"; else printf "%.*f", d, x }'
}
rows() {  # rows PASS: the table's rows of one pass
  local pass=$1 cores format f label
  cores=$(cat "$folder/$pass/cores.txt" 2>/dev/null || echo "?")
  for format in $formats; do
    f=$folder/$pass/$format.txt
    case $format in
      *-rgb24) label="RGB24, recorded raw" ;;
      *) label="MJPG, recorded as the camera sends it" ;;
    esac
    echo "| Preview CPU, $label (s per s) | $cores | $(value "program: cpu per second of preview:" "$f") |" \
      "$(value "floor: cpu per second of preview:" "$f") | $(value "program: cpu of preview against the floor's:" "$f" 2) |" \
      "$(value "program: runs succeeded:" "$f" 0) of $runs, each with the floor beside it |"
    echo "| Recording CPU, $label (s per s) | $cores | $(value "program: cpu per second of recording:" "$f") |" \
      "$(value "floor: cpu per second of recording:" "$f") | $(value "program: cpu of recording against the floor's:" "$f" 2) |" \
      "the same runs |"
    echo "| Frames written of those produced in a $seconds-s recording (and skipped by the camera), $label |" \
      "$cores | $(value "program: frames written:" "$f" 0) of $(value "program: frames produced:" "$f" 0)" \
      "($(value "program: frames skipped by the camera:" "$f" 0)) | $(value "floor: frames written:" "$f" 0) of" \
      "$(value "floor: frames produced:" "$f" 0) ($(value "floor: frames skipped by the camera:" "$f" 0)) | |" \
      "the same runs |"
  done
}
mjpeg_two=$folder/two-cores/1920x1080-mjpg-alone.txt
# Every frame of the camera's time in the file: none dropped on the way, none skipped by the camera.
goal="NOT MET"
[ "$(value "program: frames dropped:" "$mjpeg_two" 0)" = 0 ] &&
  [ "$(value "program: frames skipped by the camera:" "$mjpeg_two" 0)" = 0 ] && goal=met

cat <<TABLE

| Figure at 1920×1080, 30 frames a second, with sound | Cores | Tolvi | Floor | Tolvi ÷ floor | Runs |
|---|---:|---:|---:|---:|---|
$(rows all-cores)
$(rows two-cores)

Goal, no frame dropped at 1920×1080 MJPG on two cores (nor skipped by the camera), Tolvi
recording alone there ($(value "program: runs succeeded:" "$mjpeg_two" 0) of $runs runs of $seconds s): $goal (median
dropped: $(value "program: frames dropped:" "$mjpeg_two" 0) of $(value "program: frames produced:" "$mjpeg_two" 0), skipped:
$(value "program: frames skipped by the camera:" "$mjpeg_two" 0); CPU $(value "program: cpu per second of recording:" "$mjpeg_two") s per s).
Each run: Tolvi.exe started afresh, the format picked in its Video Formats menu, the microphone
in its Audio menu; its preview's CPU over $preview s beside the floor's preview at the same
format (the floor's picture in a window of $width × $height, Tolvi's picture's size), then
$seconds s of recording beside the floor's recording of the same format through the same AVI
multiplexer and file writer, both CPUs from Linux's account of their processes over the same
seconds; the ratio of a CPU row is the median of the runs' own ratios. Each file is checked whole
by the AVI checker. Frames written = the distinct frame numbers read back from the file (the
camera stamps each picture's number); produced = the frames the camera delivered, by its
delivery record (Tolvi's, and the floor's process's own, read once each has ended); in
brackets the frames the camera skipped (whose time passed between its first and last frame
delivered, never given: downstream held its thread up for longer than its queue of four lasts).
Load average (1, 5, 15 min) at the start: $load_before; at the end: $load_after.
Details: $folder.
$(cat "$folder/all-cores/source.txt" 2>/dev/null | head -1)
TABLE
[ "$failed" = 0 ] || { echo "SOME RUNS FAILED: see $folder" >&2; exit 1; }
