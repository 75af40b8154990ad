#!/usr/bin/env bash
# Where the preview's CPU goes, Tolvi's beside the floor's: Tolvi.exe started as a user starts
# it (it previews the default camera's first format, RGB24 640x480) and the floor's preview of
# the same format (recording_bench floor-preview) in a window of the same size beside it, both
# sampled by perf over the same seconds (perf sees the Wine processes and the symbols of their
# DLLs). Prints for each the share of its samples by module and the busiest functions, and the
# CPU each process took per second over those seconds (from Linux's account).
# Not run by CTest. After a 64-bit build; needs perf (perf_event_paranoid 2 is enough: user
# space only).
# Usage: bench/run_preview_profile.sh [seconds] [format]   (defaults 20 s, 0: the place of
#   the format in the camera's list)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_common.sh"
seconds=${1:-20}
format=${2:-0}
bench_need_build Tolvi.exe recording_bench.exe tolvi-devices.exe
folder=$TOLVI_BUILD/bench-preview-profile/format-$format
mkdir -p "$folder"
bench_start_wine
pids=()
stop_programs() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  bench_stop_wine
}
trap stop_programs EXIT

"$BENCH_WINE" "$BENCH_BIN/Tolvi.exe" >"$folder/tolvi.log" 2>&1 &
pids+=($!)
tolvi=$!
# The floor previews for longer than is sampled: it must outlast the samples.
"$BENCH_WINE" "$BENCH_BIN/recording_bench.exe" - $((seconds + 15)) "$format" floor-preview 640 480 \
  >"$folder/floor.log" 2>&1 &
pids+=($!)
floor=$!
# Both previewing: the floor says "running" once its graph runs; Tolvi is given as long.
for _ in $(seq 300); do grep -q running "$folder/floor.log" 2>/dev/null && break; sleep 0.1; done
grep -q running "$folder/floor.log" || { echo "the floor's preview did not run: see $folder/floor.log" >&2; exit 1; }
sleep 5  # a span for Tolvi's picture to come up, not a wait for a condition: what is sampled says

ticks=$(getconf CLK_TCK)
cpu() { awk -v t="$ticks" '{ sub(/.*\) /, ""); split($0, f, " "); print (f[12] + f[13]) / t }' "/proc/$1/stat"; }
tolvi_before=$(cpu "$tolvi")
floor_before=$(cpu "$floor")
perf record -q -F 1999 -o "$folder/tolvi.perf" -p "$tolvi" -- sleep "$seconds" 2>/dev/null &
perf_tolvi=$!
perf record -q -F 1999 -o "$folder/floor.perf" -p "$floor" -- sleep "$seconds" 2>/dev/null &
perf_floor=$!
wait "$perf_tolvi" "$perf_floor" || true
tolvi_cpu=$(awk -v a="$(cpu "$tolvi")" -v b="$tolvi_before" -v s="$seconds" 'BEGIN { printf "%.4f", (a - b) / s }')
floor_cpu=$(awk -v a="$(cpu "$floor")" -v b="$floor_before" -v s="$seconds" 'BEGIN { printf "%.4f", (a - b) / s }')
echo "CPU per second over the $seconds s sampled: Tolvi $tolvi_cpu, the floor $floor_cpu"
# report WHO CPU SORT LINES: perf's shares by SORT, each also as CPU seconds per second.
report() {
  perf report -q -i "$folder/$1.perf" --no-children --sort "$3" -g none 2>/dev/null |
    awk -v cpu="$2" 'NF { share = $1; sub(/%/, "", share); printf "%8.2f %%  %.4f s/s  %s\n", share, share * cpu / 100, substr($0, index($0, $2)) }' |
    head -"$4" || true
}
for who in tolvi floor; do
  cpu=$tolvi_cpu
  [ "$who" = floor ] && cpu=$floor_cpu
  echo
  echo "== $who: $(perf report -i "$folder/$who.perf" --stats 2>/dev/null | awk '/SAMPLE events/ { print $3; exit }') samples; by module"
  report "$who" "$cpu" dso 20
  echo "== $who: by thread"
  report "$who" "$cpu" pid 12
  echo "== $who: busiest places (self; a Windows DLL's by its offset, which its exports or a map file name)"
  report "$who" "$cpu" dso,sym 30
done
echo
echo "perf data: $folder/tolvi.perf, $folder/floor.perf"
