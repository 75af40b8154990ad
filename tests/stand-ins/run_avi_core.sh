#!/usr/bin/env bash
# Runs the AVI core test program under Wine, then reads the files it wrote with ffprobe.
# Usage: run_avi_core.sh <wine-exec.sh> <avi_core_tests.exe>
set -euo pipefail
wine_exec=$1
program=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
TOLVI_AVI_OUT="Z:${out//\//\\}" WINEDEBUG=-all "$wine_exec" "$program" --gtest_color=no || status=1
python3 "$(dirname "${BASH_SOURCE[0]}")/check_avi.py" "$out" || status=1
exit $status
