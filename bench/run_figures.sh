#!/usr/bin/env bash
# The program's figures in one table, each beside its floor measured in the same run and the
# same way: a minimal graph built directly with the capture graph builder on the same virtual
# devices.
# - start to the first frame on the screen (each from its process's start), CPU and memory in
#   preview (live_picture_bench: the real Tolvi.exe, and the floor in a process of its own);
# - CPU in recording and the frames dropped in a recording: Tolvi.exe driven from outside as a
#   person uses it (bench/tolvi_recording.py; each file checked whole by the AVI checker), and
#   beside it, over the same seconds, the floor graph recording the same format through the same
#   AVI multiplexer and file writer (recording_bench floor); frames written counted by the numbers
#   the camera stamps into its pictures, frames produced by each camera's delivery record (the
#   floor's process keeps one of its own).
# - at a larger picture (by default 1280x720, the default camera's RGB24 format of that size): CPU
#   in preview and in recording, and the frames written against the frames produced in a short
#   recording, Tolvi.exe (driven from outside, the format picked in its menu) and beside it the
#   floor at the same format.
# Medians of the runs that succeeded; each row says how many did of those asked, and a run that
# failed is shown as failed in the logs. In a virtual display under Wine, after a 64-bit build.
# Not run by CTest; it asserts nothing (it exits non-zero when a run failed).
# Usage: bench/run_figures.sh [recording seconds] [runs] [preview seconds] [format] [recording runs]
#                             [larger recording seconds] [larger format]
#   defaults: 600 s of recording each (about 4 GB a file, Tolvi's and the floor's at once), 5
#   runs of 30 s of preview (in 5 s one clock tick of a process's CPU account is 8 % of it),
#   320x240-rgb24 (see run_recording.sh), 3 recordings each, 30 s at 1280x720-rgb24 (about 2.5 GB a
#   file). The free disk they need is checked first. The logs stay in build/bench-figures.
#   A larger format the camera lists beyond bench_format's table is named with its place in the
#   list: 1920x1080-rgb24@7, say.
# A 2-core machine, emulated: taskset -c 0,1 bench/run_figures.sh ... (the programs, Wine's
#   server, the display and the driver then share cores 0 and 1; the output says how many).
# The 1920x1080 rows, raw and MJPG, with all cores and on two: bench/run_figures_1080p.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_common.sh"
seconds=${1:-600}
runs=${2:-5}
preview=${3:-30}
format=${4:-320x240-rgb24}
recording_runs=${5:-3}
large_seconds=${6:-30}
large=${7:-1280x720-rgb24}
bench_need_build live_picture_bench.exe recording_bench.exe Tolvi.exe window_probe.exe tolvi-devices.exe
folder=$TOLVI_BUILD/bench-figures
mkdir -p "$folder"
# Tolvi's file and the floor's beside it (which records 5 s longer than is measured), removed once
# read: the larger pair must fit.
bench_format "$large"
large_size="${FORMAT_WIDTH}×${FORMAT_HEIGHT}"
large_subtype=${large#*-}
large_subtype=${large_subtype%@*}
bench_check_disk "$folder" $(( 2 * ((large_seconds + 5) * FORMAT_BYTES_PER_SECOND) / 1048576 * 102 / 100 + 200 ))
bench_format "$format"
bench_check_disk "$folder" $(( 2 * ((seconds + 5) * FORMAT_BYTES_PER_SECOND) / 1048576 * 102 / 100 + 200 ))
bench_start_wine
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
failed=0

echo "preview: $runs runs of $preview s ($(date -u +%H:%M:%S) UTC)"
"$BENCH_WINE" "$BENCH_BIN/live_picture_bench.exe" "Z:${BENCH_BIN//\//\\}\\Tolvi.exe" "$runs" "$preview" \
  2>"$folder/live_picture.wine.log" | tr -d '\r' >"$folder/live_picture.txt"
# The size of Tolvi's picture, which the floor's recordings show their preview at too.
picture=$(awk '/^the program.s picture, the floor.s too:/ { print $(NF-2), $NF; exit }' "$folder/live_picture.txt")
[ -n "$picture" ] || { echo "the preview benchmark saw no picture: see $folder/live_picture.txt" >&2; exit 1; }

echo "recording through Tolvi.exe: $recording_runs runs of $seconds s ($(date -u +%H:%M:%S) UTC)"
python3 "$root/bench/tolvi_recording.py" --bin "$BENCH_BIN" --folder "$folder/program" --seconds "$seconds" \
  --runs "$recording_runs" --format "$format" --floor-beside "$BENCH_WINE" --floor-picture $picture \
  >"$folder/program.txt" 2>&1 || failed=1

# The larger picture: Tolvi.exe's preview, then its recordings, the floor's beside each.
echo "$large through Tolvi.exe: $preview s of preview, then $recording_runs runs of $large_seconds s of recording" \
  "($(date -u +%H:%M:%S) UTC)"
python3 "$root/bench/tolvi_recording.py" --bin "$BENCH_BIN" --folder "$folder/large-program" \
  --seconds "$large_seconds" --runs "$recording_runs" --format "$large" --preview-seconds "$preview" \
  --floor-beside "$BENCH_WINE" --floor-picture $picture >"$folder/large-program.txt" 2>&1 || failed=1
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

live=$folder/live_picture.txt
# value LABEL FILE [DECIMALS]: the figure after LABEL, rounded ("failed" when there is none).
value() { awk -v x="$(bench_value "$1" "$2")" -v d="${3:-3}" 'BEGIN { if (x == "" || x < 0) print "failed"; else printf "%.*f", d, x }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }
start=$(value "program: process start to first frame:" "$live")
start_floor=$(value "floor: process start to first frame:" "$live")
runs_program=$(bench_value "program: runs succeeded:" "$live")
runs_floor=$(bench_value "floor: runs succeeded:" "$live")
cpu=$(value "program: CPU per second of preview:" "$live")
cpu_floor=$(value "floor: CPU per second of preview:" "$live")
cpu_ratio=$(value "program / floor CPU, each run's (median):" "$live" 2)
private=$(value "program: private bytes in preview:" "$live" 1)
private_floor=$(value "floor: private bytes in preview:" "$live" 1)
working=$(value "program: working set in preview:" "$live" 1)
working_floor=$(value "floor: working set in preview:" "$live" 1)
rec_runs=$(bench_value "program: runs succeeded:" "$folder/program.txt")
rec_cpu=$(value "program: cpu per second of recording:" "$folder/program.txt")
rec_cpu_floor=$(value "floor: cpu per second of recording:" "$folder/program.txt")
rec_cpu_ratio=$(value "program: cpu of recording against the floor's:" "$folder/program.txt" 2)
dropped=$(value "program: frames dropped:" "$folder/program.txt" 0)
produced=$(value "program: frames produced:" "$folder/program.txt" 0)
dropped_floor=$(value "floor: frames dropped:" "$folder/program.txt" 0)
produced_floor=$(value "floor: frames produced:" "$folder/program.txt" 0)
skipped=$(value "program: frames skipped by the camera:" "$folder/program.txt" 0)
skipped_floor=$(value "floor: frames skipped by the camera:" "$folder/program.txt" 0)
sync=$(awk -v x="$(bench_value "program: sound against picture:" "$folder/program.txt")" \
  'BEGIN { if (x == "") print "failed"; else printf "%+.3f", x }')
large_program=$folder/large-program.txt
large_runs=$(bench_value "program: runs succeeded:" "$large_program")
large_preview=$(value "program: cpu per second of preview:" "$large_program")
large_preview_floor=$(value "floor: cpu per second of preview:" "$large_program")
large_preview_ratio=$(value "program: cpu of preview against the floor's:" "$large_program" 2)
large_rec=$(value "program: cpu per second of recording:" "$large_program")
large_rec_floor=$(value "floor: cpu per second of recording:" "$large_program")
large_rec_ratio=$(value "program: cpu of recording against the floor's:" "$large_program" 2)
large_written=$(value "program: frames written:" "$large_program" 0)
large_produced=$(value "program: frames produced:" "$large_program" 0)
large_written_floor=$(value "floor: frames written:" "$large_program" 0)
large_produced_floor=$(value "floor: frames produced:" "$large_program" 0)
large_skipped=$(value "program: frames skipped by the camera:" "$large_program" 0)
large_skipped_floor=$(value "floor: frames skipped by the camera:" "$large_program" 0)
minutes=$(awk -v s="$seconds" 'BEGIN { printf (s % 60 ? "%.1f" : "%d"), s / 60 }')
[ "${runs_program:-0}" = "$runs" ] && [ "${runs_floor:-0}" = "$runs" ] || failed=1

cat <<TABLE

| Figure | Tolvi | Floor | Tolvi ÷ floor | Runs (Tolvi, floor) |
|---|---:|---:|---:|---|
| Start to first frame on screen, from the process's start (s) | $start | $start_floor | $(ratio "$start" "$start_floor") | ${runs_program:-0} of $runs, ${runs_floor:-0} of $runs |
| Preview CPU (s per s) | $cpu | $cpu_floor | $cpu_ratio | the same runs |
| Private bytes in preview (MB) | $private | $private_floor | $(ratio "$private" "$private_floor") | the same runs |
| Working set in preview (MB) | $working | $working_floor | $(ratio "$working" "$working_floor") | the same runs |
| Recording CPU (s per s) | $rec_cpu | $rec_cpu_floor | $rec_cpu_ratio | ${rec_runs:-0} of $recording_runs, each with the floor beside it |
| Frames dropped in a $minutes-min recording (and skipped by the camera) | $dropped of $produced ($skipped) | $dropped_floor of $produced_floor ($skipped_floor) | | the same runs |
| Preview CPU at $large_size (s per s) | $large_preview | $large_preview_floor | $large_preview_ratio | ${large_runs:-0} of $recording_runs, each with the floor beside it |
| Recording CPU at $large_size (s per s) | $large_rec | $large_rec_floor | $large_rec_ratio | the same runs |
| Frames written of those produced in a $large_seconds-s recording at $large_size (and skipped by the camera) | $large_written of $large_produced ($large_skipped) | $large_written_floor of $large_produced_floor ($large_skipped_floor) | | the same runs |

Preview: RGB24 640×480 at 30 frames a second, medians of the runs that succeeded of $runs runs of
$preview s; Tolvi is the real Tolvi.exe, the floor a process of the benchmark's own that opens
the camera as soon as its window is shown and previews it through the capture graph builder in
a window whose client area is the size of Tolvi's picture (${picture/ / × } here: the renderer
scales each frame to its window, so both do the same work for the same picture); both timed the
same way, from the process's start to the camera's frame number read back from the screen, each
started alone on the screen and closed once its picture is seen (the floor first in odd runs,
Tolvi in even ones); then both are started again, preview side by side and their CPU is
measured over the same seconds, so that what else the machine does weighs on both alike;
memory is each process's after its preview.
CPU: each run measures Tolvi and the floor over the same seconds, so the two make a pair; the
ratio of a CPU row is the median of the runs' own ratios (the machine's drift from one run to the
next cancels out of each), the CPU columns the medians of each process's figures.
Recording: $format at 30 frames a second with 44100 Hz 16-bit stereo sound, $seconds s each,
medians of $recording_runs runs: Tolvi.exe driven from outside (menus, save dialog), each file
checked whole by the AVI checker (sound against picture, median: $sync s); beside each, the floor
recording the same format through the same AVI multiplexer and file writer, started once Tolvi
records; both CPUs from Linux's account of their processes over the same seconds, from the
floor's graph running on. Frames produced = the frames the camera delivered to the recording,
by its delivery record: Tolvi's, and the floor's own (its process names a record of its own),
each read once its process has ended, so frames lost at the end count as dropped too; in
brackets the frames the camera skipped (whose time passed between its first and last frame
delivered, never given: downstream held its thread up for longer than its queue of four lasts).
At $large_size: ${large_subtype^^} at 30 frames a second, the default camera's format picked in Tolvi's
menu; its preview measured over $preview s before each recording beside the floor's preview at
the same format (the picture scaled into Tolvi's picture; the floor's into a window of the same
size), each recording $large_seconds s with the same sound beside the floor's, medians of
$recording_runs runs; frames written = the distinct frame numbers in the file, produced = each
camera's delivery record.
Load average (1, 5, 15 min) at the start: $load_before; at the end: $load_after.
Details: $folder.
$BENCH_SOURCE
TABLE
[ "$failed" = 0 ] || { echo "SOME RUNS FAILED: see $folder" >&2; exit 1; }
