#!/usr/bin/env bash
# Builds Tolvi for 64-bit and 32-bit Windows and runs every test under Wine in a virtual
# display through CTest. The 32-bit build is compiled and linked only: this machine's kernel
# cannot run 32-bit programs. Exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$TOLVI_ROOT/scripts/install-deps.sh"
echo "== Building (64-bit)"
tolvi_build win64
echo "== Building (32-bit, compiled and linked only)"
tolvi_build win32

cleanup() {
  "$(tolvi_wineserver)" -k 2>/dev/null || true
  tolvi_stop_display
}
trap cleanup EXIT
unset DISPLAY
tolvi_start_display
export WINEPREFIX=$TOLVI_WINEPREFIX
"$TOLVI_ROOT/scripts/wine-prefix.sh"
# One wineserver for the whole run: every test program then starts in about a second.
"$(tolvi_wineserver)" -p
# Start Wine's own background processes (services, desktop) now, away from CTest's pipes:
# started by the first test they would hold its output open and CTest would wait for them.
"$(tolvi_wine)" cmd /c exit </dev/null >/dev/null 2>&1
echo "== Running the tests under Wine (display $DISPLAY)"
ctest --test-dir "$TOLVI_BUILD/win64" --output-on-failure "$@"
