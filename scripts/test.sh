#!/usr/bin/env bash
# Builds Tolvi for 64-bit and 32-bit Windows and runs every test under Wine through CTest: the
# unit tests first, without a display, then the rest in a virtual display. The 32-bit build is
# compiled and linked only: this machine's kernel cannot run 32-bit programs. Exits non-zero
# when anything fails. A test that skips itself (a GoogleTest skip, an e2e scenario without
# root) is listed at the end as not tested; where the environment variable CI is set it fails
# instead (.ci/run sets it).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$TOLVI_ROOT/scripts/install-deps.sh"
echo "== Building (64-bit)"
tolvi_build win64
echo "== Building (32-bit, compiled and linked only)"
tolvi_build win32

skip_log=$(mktemp "${TMPDIR:-/tmp}/tolvi-skipped.XXXXXX")
export TOLVI_SKIP_LOG=$skip_log
cleanup() {
  rm -f "$skip_log"
  "$(tolvi_wineserver)" -k 2>/dev/null || true
  tolvi_stop_display
}
trap cleanup EXIT
unset DISPLAY
export WINEPREFIX=$TOLVI_WINEPREFIX
# The pure units first (label unit): they need no display and no devices, so a fault there
# shows within seconds of the build. Their Wine processes end before the display is started.
echo "== Running the unit tests under Wine (no display, no devices)"
status=0
unit_status=0
ctest --test-dir "$TOLVI_BUILD/win64" --output-on-failure --no-tests=ignore -L unit "$@" || unit_status=$?
"$(tolvi_wineserver)" -k 2>/dev/null || true
"$(tolvi_wineserver)" -w 2>/dev/null || true
# Limits on waits follow the machine: with more processes wanting a core than it has cores,
# everything takes longer. The tests multiply their limits on a condition (never a duration
# they mean) by TOLVI_TIME_FACTOR: given, or 1 and one more for each core's worth of load now;
# the e2e driver also follows the load as it changes during the run.
if [ -z "${TOLVI_TIME_FACTOR:-}" ]; then
  TOLVI_TIME_FACTOR=$(awk -v cores="$(nproc)" '{ f = 1 + $1 / cores; if (f > 8) f = 8; printf "%.1f", f }' /proc/loadavg)
fi
export TOLVI_TIME_FACTOR
echo "== Load $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores: time limits x$TOLVI_TIME_FACTOR"
# The soak tests (label soak: the two hundred rounds) run only through bench/run_soak.sh.
excluded='^(unit|soak)$'
[ "${TOLVI_SOAK:-}" = 1 ] && excluded='^unit$'
# The tests run in lanes side by side (TOLVI_TEST_LANES, 4 unless given; 1 runs them one after
# another): half the lanes share the test programs, the others the end-to-end scenarios, each
# lane taking every so many of its kind in turn. Each lane has a display, a Wine prefix and a
# wineserver of its own, so that no lane sees another's windows, keyboard focus, registered
# devices or single running copy.
lanes=${TOLVI_TEST_LANES:-4}
lane_names=() lane_prefixes=() lane_displays=() lane_args=()
if [ "$lanes" -le 1 ]; then
  lane_names=(all) lane_prefixes=("$TOLVI_WINEPREFIX") lane_args=("-LE $excluded")
else
  program_lanes=$((lanes / 2))
  e2e_lanes=$((lanes - program_lanes))
  for i in $(seq "$program_lanes"); do
    lane_names+=("programs-$i")
    lane_prefixes+=("$TOLVI_WINEPREFIX$([ "$i" = 1 ] || echo "-$i")")
    lane_args+=("-LE ^(unit|soak|e2e)$ -I $i,100000,$program_lanes")
  done
  for i in $(seq "$e2e_lanes"); do
    lane_names+=("e2e-$i")
    lane_prefixes+=("$TOLVI_WINEPREFIX-e2e-$i")
    lane_args+=("-L e2e -LE $excluded -I $i,100000,$e2e_lanes")
  done
fi
# The displays one after another (each start looks for a free display number), then the lanes.
xvfb_pids=()
for i in "${!lane_names[@]}"; do
  unset DISPLAY
  tolvi_start_display
  lane_displays+=("$DISPLAY")
  xvfb_pids+=("${TOLVI_XVFB_PID:-}")
done
cleanup() {
  rm -f "$skip_log"
  for prefix in "${lane_prefixes[@]}"; do WINEPREFIX=$prefix "$(tolvi_wineserver)" -k 2>/dev/null || true; done
  for pid in "${xvfb_pids[@]}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
run_lane() {
  local name=$1 prefix=$2 display=$3 args=$4 status=0
  export DISPLAY=$display TOLVI_WINEPREFIX=$prefix WINEPREFIX=$prefix
  "$TOLVI_ROOT/scripts/wine-prefix.sh"
  # One wineserver for the lane: every test program then starts in about a second. It outlives
  # the lane, so it must not hold the lane's output open (the lane would never be seen to end).
  "$(tolvi_wineserver)" -p </dev/null >/dev/null 2>&1
  # Start Wine's own background processes (services, desktop) now, away from CTest's pipes:
  # started by the first test they would hold its output open and CTest would wait for them.
  "$(tolvi_wine)" cmd /c exit </dev/null >/dev/null 2>&1
  echo "== Running the tests under Wine (display $DISPLAY, prefix $(basename "$prefix"))"
  # shellcheck disable=SC2086  # the lane's options are words
  ctest --test-dir "$TOLVI_BUILD/win64" --output-on-failure --no-tests=ignore $args "${ctest_options[@]}" ||
    status=$?
  return "$status"
}
ctest_options=("$@")
lane_pids=()
for i in "${!lane_names[@]}"; do
  (run_lane "${lane_names[$i]}" "${lane_prefixes[$i]}" "${lane_displays[$i]}" "${lane_args[$i]}" 2>&1 |
    sed -u "s/^/[${lane_names[$i]}] /") &
  lane_pids+=($!)
done
for i in "${!lane_pids[@]}"; do
  if ! wait "${lane_pids[$i]}"; then
    echo "== The lane ${lane_names[$i]} FAILED"
    status=1
  fi
done
if [ -s "$skip_log" ]; then
  echo
  echo "== SKIPPED, so NOT TESTED in this run ($(wc -l <"$skip_log") tests; CI fails them):"
  sed 's/^/  /' "$skip_log"
fi
if [ "$unit_status" != 0 ]; then
  echo
  echo "== The unit tests FAILED (their output is at the start of this run)"
  status=$unit_status
fi
exit "$status"
