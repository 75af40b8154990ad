#!/usr/bin/env bash
# Makes (once) and prepares (every time) the project's private Wine prefix under the build
# folder: the font replacement that makes the Chinese menu captions readable, no crash dialog
# (a crashing test must fail, not wait for a click), and the
# project's stand-in AVI multiplexer and file writer registered over Wine's own, and its test
# H.264 and AAC encoders registered with Media Foundation (Wine has no H.264 encoder).
# Expects DISPLAY to be set. The prefix is TOLVI_WINEPREFIX (build/wineprefix unless set).
# Usage: wine-prefix.sh [--without-standins] [devices-tool.exe]
#   --without-standins   leaves Wine's own AVI components in place and registers no test
#                        encoders, as on a user's machine
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
export WINEPREFIX=$TOLVI_WINEPREFIX
wine=$(tolvi_wine)
standins=1
if [ "${1:-}" = --without-standins ]; then
  standins=0
  shift
fi
devices_tool=${1:-$TOLVI_BUILD/win64/bin/tolvi-devices.exe}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || true
fi

# Debian's Wine does not load its own fonts (Marlett draws the caption buttons' symbols, Tahoma
# is the dialogs' font) from where the fonts-wine package puts them: give the prefix copies.
for font in /usr/share/wine/fonts/*.ttf; do
  [ -e "$font" ] && [ ! -e "$WINEPREFIX/drive_c/windows/Fonts/$(basename "$font")" ] &&
    cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done

fonts=$(mktemp --suffix=.reg)
cat >"$fonts" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"SimSun"="WenQuanYi Micro Hei"
"NSimSun"="WenQuanYi Micro Hei"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
"$wine" regedit /S "Z:${fonts//\//\\}" >/dev/null 2>&1
rm -f "$fonts"

# A virtual display has no window manager. Wine would wait for one at every hide of a window
# (two seconds each), so there it manages its windows itself; on a real desktop the desktop's
# window manager does.
if [ "${TOLVI_VIRTUAL_DISPLAY:-1}" = 1 ]; then
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
else
  "$wine" reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
fi

if [ $standins = 1 ] && [ -f "$devices_tool" ]; then
  "$wine" "$devices_tool" register-standins
  "$wine" "$devices_tool" register-encoders
fi
"$(tolvi_wineserver)" -w
