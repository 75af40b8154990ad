# Sourced by the benchmark scripts: the camera's formats, the free disk a recording needs,
# and Wine in a virtual display with the project's prefix and the default virtual devices.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
BENCH_BIN=$TOLVI_BUILD/win64/bin

# Stops with a message when one of the named programs of the 64-bit build is missing.
bench_need_build() {
  local f
  for f in "$@"; do
    [ -f "$BENCH_BIN/$f" ] || { echo "build first: $BENCH_BIN/$f is missing" >&2; exit 1; }
  done
}

# bench_format NAME: the camera's format NAME (WIDTHxHEIGHT-SUBTYPE) as FORMAT_INDEX (its place
# in the camera's list), FORMAT_WIDTH, FORMAT_HEIGHT and FORMAT_BYTES_PER_SECOND (picture
# and 44100 Hz 16-bit stereo sound; for MJPG a bound: one byte a pixel, well above what the
# camera's JPEGs take). A format the table below does not know yet is named with its place:
# WIDTHxHEIGHT-SUBTYPE@PLACE (rgb24, rgb32, yuy2 or mjpg).
bench_format() {
  local bytes_per_pixel
  case "$1" in
    *@*)
      FORMAT_INDEX=${1#*@}
      case "${1%@*}" in
        *-rgb24) bytes_per_pixel=3 ;;
        *-rgb32) bytes_per_pixel=4 ;;
        *-yuy2) bytes_per_pixel=2 ;;
        *-mjpg) bytes_per_pixel=1 ;;
        *) echo "unknown subtype in $1 (rgb24, rgb32, yuy2, mjpg)" >&2; exit 2 ;;
      esac ;;
    640x480-rgb24) FORMAT_INDEX=0 bytes_per_pixel=3 ;;
    640x480-yuy2) FORMAT_INDEX=1 bytes_per_pixel=2 ;;
    320x240-rgb24) FORMAT_INDEX=2 bytes_per_pixel=3 ;;
    160x120-rgb32) FORMAT_INDEX=3 bytes_per_pixel=4 ;;
    # the default camera's only, from here on
    1280x720-rgb24) FORMAT_INDEX=4 bytes_per_pixel=3 ;;
    640x480-mjpg) FORMAT_INDEX=5 bytes_per_pixel=1 ;;
    1280x720-mjpg) FORMAT_INDEX=6 bytes_per_pixel=1 ;;
    1920x1080-rgb24) FORMAT_INDEX=7 bytes_per_pixel=3 ;;
    1920x1080-mjpg) FORMAT_INDEX=8 bytes_per_pixel=1 ;;
    *) echo "unknown format $1 (640x480-rgb24, 640x480-yuy2, 320x240-rgb24, 160x120-rgb32, 1280x720-rgb24," \
         "640x480-mjpg, 1280x720-mjpg, 1920x1080-rgb24, 1920x1080-mjpg)" >&2
       exit 2 ;;
  esac
  FORMAT_WIDTH=${1%%x*}
  FORMAT_HEIGHT=${1#*x}
  FORMAT_HEIGHT=${FORMAT_HEIGHT%@*}
  FORMAT_HEIGHT=${FORMAT_HEIGHT%%-*}
  FORMAT_BYTES_PER_SECOND=$(( FORMAT_WIDTH * FORMAT_HEIGHT * bytes_per_pixel * 30 + 176400 ))
}

# bench_check_disk FOLDER MEGABYTES: stops, saying so, when FOLDER has less free disk.
bench_check_disk() {
  local free_mb
  free_mb=$(( $(df -Pk "$1" | awk 'NR == 2 { print $4 }') / 1024 ))
  if [ "$free_mb" -lt "$2" ]; then
    echo "NOT ENOUGH FREE DISK in $1: $free_mb MB free, $2 MB needed" >&2
    exit 1
  fi
  echo "free disk in $1: $free_mb MB ($2 MB needed)"
}

# Prints what the figures are figures of: the commit of the sources, its date, whether the
# tree had changes beside it, and when the build's Tolvi.exe was linked; and the run's date.
# Kept in BENCH_SOURCE for a table's footer.
bench_print_source() {
  local commit date changes="no changes beside it" built="none"
  commit=$(git -C "$TOLVI_ROOT" rev-parse --short=12 HEAD 2>/dev/null || echo "unknown")
  date=$(git -C "$TOLVI_ROOT" log -1 --format=%cd --date=format:'%F %H:%M' 2>/dev/null || echo "unknown")
  [ -z "$(git -C "$TOLVI_ROOT" status --porcelain --untracked-files=no 2>/dev/null)" ] ||
    changes="WITH UNCOMMITTED CHANGES"
  [ -f "$BENCH_BIN/Tolvi.exe" ] && built=$(date -u -r "$BENCH_BIN/Tolvi.exe" '+%F %H:%M UTC')
  BENCH_SOURCE="sources: commit $commit of $date ($changes); Tolvi.exe built $built
run: $(date -u '+%F %H:%M') UTC on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "$BENCH_SOURCE"
}

# Starts a virtual display of its own, prepares the Wine prefix, starts its server and
# registers the default devices; ends them all at exit. Says first what is measured
# (bench_print_source).
bench_start_wine() {
  bench_print_source
  unset DISPLAY
  # Wide enough for Tolvi's window and the floor's side by side.
  export TOLVI_SCREEN=${TOLVI_SCREEN:-2560x1024x24}
  tolvi_start_display
  export WINEPREFIX=$TOLVI_WINEPREFIX
  trap bench_stop_wine EXIT
  local log=$WINEPREFIX.log  # Wine's messages while it starts (its sound driver's among them)
  "$TOLVI_ROOT/scripts/wine-prefix.sh" >"$log" 2>&1 || { echo "the Wine prefix failed: see $log" >&2; exit 1; }
  "$(tolvi_wineserver)" -p
  BENCH_WINE=$(tolvi_wine)
  "$BENCH_WINE" "$BENCH_BIN/tolvi-devices.exe" register default >>"$log" 2>&1 ||
    { echo "the virtual devices could not be registered: see $log" >&2; exit 1; }
}

bench_stop_wine() {
  "$(tolvi_wineserver)" -k 2>/dev/null || true
  tolvi_stop_display
}

# bench_value LABEL FILE: the first number after the line that starts with LABEL.
bench_value() {
  awk -v label="$1" 'index($0, label) == 1 {
    rest = substr($0, length(label) + 1)
    if (match(rest, /-?[0-9]+(\.[0-9]+)?/)) { print substr(rest, RSTART, RLENGTH); exit }
  }' "$2"
}

# bench_avi_run PROGRAM NAME FILE SIZE ARGS...: runs the AVI benchmark PROGRAM of the 64-bit
# build under Wine with ARGS after a new temporary folder (NAME.XXXXXX, removed at the end),
# prints its figures and the folder's files, then reads FILE of that folder whole with the AVI
# checker: SIZE pictures at 30 a second, 44100 Hz stereo sound, and the options the program
# printed after "check: ".
bench_avi_run() {
  local program=$1 name=$2 file=$3 size=$4 start
  shift 4
  bench_need_build "$program"
  BENCH_AVI_OUT=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
  trap 'rm -rf "$BENCH_AVI_OUT"' EXIT
  "$TOLVI_ROOT/scripts/wine-exec.sh" "$BENCH_BIN/$program" "Z:${BENCH_AVI_OUT//\//\\}" "$@" |
    tee "$BENCH_AVI_OUT/figures.txt"
  ls -l "$BENCH_AVI_OUT"
  start=$(date +%s)
  # shellcheck disable=SC2046 # the options the bench printed, split as words
  python3 "$TOLVI_ROOT/tests/support/avi_check.py" "$BENCH_AVI_OUT/$file" --video "$size" --fps 30 \
    --audio-rate 44100 --audio-channels 2 $(sed -n 's/^check: //p' "$BENCH_AVI_OUT/figures.txt" | tr -d '\r')
  echo "read back in $(( $(date +%s) - start )) s"
}
