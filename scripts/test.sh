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
tolvi_start_display
"$TOLVI_ROOT/scripts/wine-prefix.sh"
# One wineserver for the whole run: every test program then starts in about a second.
"$(tolvi_wineserver)" -p
# Start Wine's own background processes (services, desktop) now, away from CTest's pipes:
# started by the first test they would hold its output open and CTest would wait for them.
"$(tolvi_wine)" cmd /c exit </dev/null >/dev/null 2>&1
# Limits on waits follow the machine: with more processes wanting a core than it has cores,
# everything takes longer. The tests multiply their limits on a condition (never a duration
# they mean) by TOLVI_TIME_FACTOR: given, or 1 and one more for each core's worth of load now;
# the e2e driver also follows the load as it changes during the run.
if [ -z "${TOLVI_TIME_FACTOR:-}" ]; then
  TOLVI_TIME_FACTOR=$(awk -v cores="$(nproc)" '{ f = 1 + $1 / cores; if (f > 8) f = 8; printf "%.1f", f }' /proc/loadavg)
fi
export TOLVI_TIME_FACTOR
echo "== Load $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores: time limits x$TOLVI_TIME_FACTOR"
echo "== Running the tests under Wine (display $DISPLAY)"
# The soak tests (label soak: the two hundred rounds) run only through bench/run_soak.sh.
excluded='^(unit|soak)$'
[ "${TOLVI_SOAK:-}" = 1 ] && excluded='^unit$'
ctest --test-dir "$TOLVI_BUILD/win64" --output-on-failure -LE "$excluded" "$@" || status=$?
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
