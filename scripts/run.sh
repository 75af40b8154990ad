#!/usr/bin/env bash
# Builds Tolvi for 64-bit Windows and starts it under Wine. On the user's display when there
# is one; otherwise in a virtual display, where it waits for the main window, saves a
# screenshot, prints its path and keeps the program running until interrupted.
# When the machine has no camera, the project's virtual devices stand in for one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$TOLVI_ROOT/scripts/install-deps.sh"
tolvi_build win64
exe=$TOLVI_BUILD/win64/bin/Tolvi.exe
devices_tool=$TOLVI_BUILD/win64/bin/tolvi-devices.exe

virtual=0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  unset DISPLAY
  virtual=1
fi
tolvi_start_display
export WINEPREFIX=$TOLVI_WINEPREFIX
"$TOLVI_ROOT/scripts/wine-prefix.sh"
wine=$(tolvi_wine)
if [ -f "$devices_tool" ]; then
  "$wine" "$devices_tool" ensure-default || true
fi

if [ $virtual = 0 ]; then
  exec "$wine" "$exe"
fi

cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  "$(tolvi_wineserver)" -k 2>/dev/null || true
  tolvi_stop_display
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$wine" "$exe" &
pid=$!
for _ in $(seq 120); do
  xdotool search --name '^Tolvi1\.0$' >/dev/null 2>&1 && break
  sleep 0.5
done
sleep 3   # let the picture and the menus settle
shot=$TOLVI_BUILD/screenshot.png
import -window root "$shot"
echo "Tolvi runs in the virtual display $DISPLAY. Screenshot: $shot"
echo "Press Ctrl+C to stop it."
wait "$pid"
