#!/usr/bin/env bash
# A long recording through the program: 320x240 RGB24 at 30 frames a second with 44100 Hz
# stereo sound (10 minutes, about 4 GB: past the first RIFF, so the file needs its extended
# index), then the figures: frames written against frames produced, the largest gap between
# frame numbers, the sound's length against the picture's, the CPU per second of recording,
# and whether the whole file reads. Not run by CTest.
# Usage: bench/run_recording.sh [seconds] [folder]   (after a 64-bit build; default 600 s)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/common.sh"
seconds=${1:-600}
folder=${2:-$TOLVI_BUILD/bench}
program=$TOLVI_BUILD/win64/bin/recording_bench.exe
[ -f "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
mkdir -p "$folder"

# About 7.1 MB a second, plus room for the indexes.
need_kb=$(( seconds * 7100 + 200000 ))
free_kb=$(df -Pk "$folder" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$need_kb" ]; then
  echo "not enough free disk in $folder: $(( free_kb / 1024 )) MB free, $(( need_kb / 1024 )) MB needed" >&2
  exit 1
fi
echo "free disk: $(( free_kb / 1024 )) MB (needs $(( need_kb / 1024 )) MB)"

file=$folder/recording.avi
rm -f "$file"
"$root/scripts/wine-exec.sh" "$(dirname "$program")/tolvi-devices.exe" register default >/dev/null
"$root/scripts/wine-exec.sh" "$program" "Z:${file//\//\\}" "$seconds" 2>/dev/null | tr -d '\r' | tee "$folder/figures.txt"
produced=$(sed -n 's/^frames produced: //p' "$folder/figures.txt")
echo "file size: $(( $(stat -c %s "$file") / 1048576 )) MB"

python3 - "$file" "$produced" "$root/tests/support" <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
import avi_check
numbers = [n for n in avi_check.frame_numbers(sys.argv[1], 320, 240)]
readable = [n for n in numbers if n is not None]
gaps = [b - a for a, b in zip(readable, readable[1:])]
print(f"frames written: {len(numbers)} of {sys.argv[2]} produced ({len(numbers) - len(readable)} unreadable)")
print(f"largest gap between frame numbers: {max(gaps) if gaps else 0} (1 = none lost)")
PY
start=$(date +%s)
python3 "$root/tests/support/avi_check.py" "$file" --video 320x240 --fps 30 --audio --audio-rate 44100 \
  --audio-channels 2 --audio-bits 16 --sync --duration-tolerance 0.5 || true
echo "read back in $(( $(date +%s) - start )) s"
rm -f "$file"
