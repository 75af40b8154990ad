#!/usr/bin/env bash
# Runs a test program under Wine with TOLVI_AVI_OUT set to a fresh folder, then reads every
# AVI file it left there (with its NAME.json expectations) with ffprobe/ffmpeg.
# Usage: run_with_ffprobe.sh <wine-exec.sh> <program.exe> [program arguments...]
set -euo pipefail
wine_exec=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
TOLVI_AVI_OUT="Z:${out//\//\\}" "$wine_exec" "$@" --gtest_color=no || status=1
python3 "$(dirname "${BASH_SOURCE[0]}")/check_avi.py" "$out" || status=1
exit $status
