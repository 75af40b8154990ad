#!/usr/bin/env bash
# Runs a Windows program of the build under Wine in the project's prefix (CTest's emulator).
# When the program fails, scripts/wine-run.py says how (status or signal, Wine's err channel).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
export WINEPREFIX=$TOLVI_WINEPREFIX
wine=$(tolvi_wine)
# Wine's background processes (services, desktop) outlive the program that starts them and keep
# its output open, so CTest would wait for them: make sure they run already, started away from
# our pipes. When they do, this costs a fraction of a second.
started=0
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || started=$?
exec python3 "$TOLVI_ROOT/scripts/wine-run.py" --started-before "$started" "$wine" "$@"
