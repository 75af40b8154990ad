#!/usr/bin/env bash
# Takes the README's screenshots (into build/readme-screenshots, or the folder given): Tolvi.exe
# under Wine in a virtual display with the fixture set two-cameras-one-mic, its menus opened by
# clicks and keys through the X server at the 96-DPI layout's positions (the File menu also with
# its Compression submenu open), then a recording killed and repaired through "Repair Avi..."
# (its progress window, its result). Run after a 64-bit build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/common.sh
out=${1:-$TOLVI_BUILD/readme-screenshots}
mkdir -p "$out"
export TOLVI_SCREEN=1024x768x24
unset DISPLAY
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  "$(tolvi_wineserver)" -k 2>/dev/null || true
  tolvi_stop_display
}
trap cleanup EXIT
tolvi_start_display
export WINEPREFIX=$TOLVI_WINEPREFIX
scripts/wine-prefix.sh
wine=$(tolvi_wine)
"$wine" build/win64/bin/tolvi-devices.exe register two-cameras-one-mic
"$wine" build/win64/bin/Tolvi.exe >/dev/null 2>&1 &
pid=$!
for _ in $(seq 120); do
  xdotool search --name '^Tolvi1\.0$' >/dev/null 2>&1 && break
  sleep 0.5
done
sleep 4
geometry() {
  local id
  id=$(xdotool search --onlyvisible --name '^Tolvi1\.0$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$id")"
}
shot() {  # shot <name> [extra height]
  geometry
  import -window root -crop "${WIDTH}x$((HEIGHT + ${2:-0}))+${X}+${Y}" +repage "$out/$1.png"
  echo "$1: ${WIDTH}x${HEIGHT}+${X}+${Y}"
}
key() { for k in "$@"; do xdotool key "$k"; sleep 0.4; done; }
geometry
cx=$((X + WIDTH / 2)); cy=$((Y + HEIGHT / 2))
xdotool mousemove $((X + WIDTH - 20)) $((Y + HEIGHT + 40))
shot main
menu() {  # menu <x of its title> <name> [width]: opened by a click on its title
  xdotool mousemove $((X + $1)) $((Y + 33)) click 1; sleep 1.5
  xdotool mousemove $((X + WIDTH - 20)) $((Y + HEIGHT + 40)); sleep 0.3
  if [ -n "${3:-}" ]; then
    import -window root -crop "${3}x${HEIGHT}+${X}+${Y}" +repage "$out/$2.png"
  else
    shot "$2"
  fi
  key Escape Escape
}
menu 17 menu-file
# The File menu's last item, "Compression", opened by keys: its submenu beside the menu.
xdotool mousemove $((X + 17)) $((Y + 33)) click 1; sleep 1.5
xdotool mousemove $((X + WIDTH - 20)) $((Y + HEIGHT + 40)); sleep 0.3
key Up Right; sleep 0.5
shot menu-compression
key Escape Escape Escape
menu 53 menu-video
menu 116 menu-video-formats
menu 181 menu-audio
xdotool mousemove $((X + 181)) $((Y + 33)) click 1; sleep 1.5
xdotool mousemove $((X + 245)) $((Y + 77)) click 1; sleep 2
xdotool mousemove $((X + 17)) $((Y + 33)) click 1; sleep 1.5
xdotool mousemove $((X + 50)) $((Y + 56)) click 1; sleep 4
menu 245 menu-audio-formats $((1024 - X))
menu 336 menu-audio-lines
menu 411 menu-about $((1024 - X))
xdotool mousemove $((X + 120)) $((Y + 150)) click 3; sleep 1; shot context-menu; key Escape
xdotool mousemove $((X + 120)) $((Y + 150)) click 3; sleep 1; key Up Up Right; sleep 0.5; shot context-shape; key Escape Escape
xdotool mousemove $((X + 120)) $((Y + 150)) click 3; sleep 1; key Up Up Up Return; sleep 2
xdotool mousemove $((X + WIDTH - 20)) $((Y + HEIGHT + 40)); sleep 1; shot mirror
xdotool mousemove $((X + 120)) $((Y + 150)) click 3; sleep 1; key Up Up Up Return; sleep 1

# "Repair Avi...": a recording of 40 s whose process is killed, the program started again and
# the file repaired through the File menu; the progress window over the main window, then the
# box that tells the result.
appears() {  # appears <title regex>: waits for a visible X window of that name; prints its id
  local id=
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "no window $1" >&2; exit 1; }
  echo "$id"
}
answer() {  # answer <dialog title regex> <Windows path> [shot]: types the path into the file dialog
  local id
  id=$(appears "$1")
  xdotool windowfocus "$id"; sleep 1
  [ -z "${3:-}" ] || import -window root "$out/$3.png"
  xdotool key ctrl+a; xdotool type --delay 15 "$2"; xdotool key Return
}
recordings=$(mktemp -d "${TMPDIR:-/tmp}/tolvi-readme.XXXXXX")
trap 'rm -rf "$recordings"; cleanup' EXIT
killed="Z:${recordings//\//\\}\\killed.avi"
xdotool mousemove $((X + 17)) $((Y + 33)) click 1; sleep 1.5
xdotool mousemove $((X + 70)) $((Y + 106)) click 1    # Start Capture Avi
answer '^Save As$' "$killed"
sleep 40
kill -KILL "$pid"; wait "$pid" 2>/dev/null || true
"$wine" build/win64/bin/Tolvi.exe >/dev/null 2>&1 &
pid=$!
appears '^Tolvi1\.0$' >/dev/null; sleep 4; geometry
xdotool mousemove $((X + 17)) $((Y + 33)) click 1; sleep 1.5
xdotool mousemove $((X + 70)) $((Y + 172)) click 1    # Repair Avi...
xdotool mousemove $((X + WIDTH - 20)) $((Y + HEIGHT + 40))
answer '^Open$' "$killed" repair-open-dialog
appears '^Repair Avi$' >/dev/null; sleep 0.3
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/repair-progress.png"
sleep 5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/repair-result.png"
echo done
