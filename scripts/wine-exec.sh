#!/usr/bin/env bash
# Runs a Windows program of the build under Wine in the project's prefix (CTest's emulator).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
export WINEPREFIX=$TOLVI_WINEPREFIX
wine=$(tolvi_wine)
# Wine's background processes (services, desktop) outlive the program that starts them and keep
# its output open, so CTest would wait for them: make sure they run already, started away from
# our pipes. When they do, this costs a fraction of a second.
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
exec "$wine" "$@"
