#!/usr/bin/env bash
# MP4 (H.264 + AAC through the test encoders) beside MJPEG, at 640 x 480 and 1280 x 720 with
# sound: frames written of those produced, where sound and picture end, CPU seconds, MB a
# minute. The test encoders stand in for Windows' own (an intra-only H.264 of uncompressed
# macroblocks, AAC frames of silence): the MP4's size and the encoder's CPU here say nothing of
# Windows' encoders. Not run by CTest.
# Usage: bench/run_mp4.sh [seconds a recording]   (after a 64-bit build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_common.sh"
bench_need_build mp4_bench.exe tolvi-encoders.dll
out=$(mktemp -d "${TMPDIR:-/tmp}/tolvi-mp4.XXXXXX")
trap 'rm -rf "$out"; bench_stop_wine' EXIT
bench_start_wine
seconds=${1:-10}
"$BENCH_WINE" "$BENCH_BIN/mp4_bench.exe" "Z:${out//\//\\}" "$seconds" 2>/dev/null | tr -d '\r' >"$out/lines"
head -1 "$out/lines"
printf '%-16s %9s %9s %9s %12s %8s %10s\n' recording written produced dropped "sound-pic s" "cpu s" "MB/min"
tail -n +2 "$out/lines" | while read -r name produced dropped cpu file; do
  case "$name" in *refused*|*failed*) echo "$name $produced $dropped $cpu $file"; continue ;; esac
  produced=${produced#produced=} dropped=${dropped#dropped=} cpu=${cpu#cpu=}
  [ "${name%%-*}" = mjpeg ] && path="$out/$name.avi" || path="$out/$name.mp4"
  python3 - "$path" "$name" "$produced" "$dropped" "$cpu" "$seconds" <<'PY'
import json, os, subprocess, sys
path, name, produced, dropped, cpu, seconds = sys.argv[1:]
def packets(stream):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                          "packet=pts_time,duration_time,size", "-of", "json", path], capture_output=True)
    return json.loads(out.stdout or b"{}").get("packets", [])
video, audio = packets("v:0"), packets("a:0")
end = lambda ps: max((float(p.get("pts_time", 0)) + float(p.get("duration_time", 0) or 0) for p in ps), default=0)
# An AVI's dropped frames are empty chunks, which ffprobe lists as packets too.
written = sum(1 for p in video if int(p.get("size", 0)) > 0)
mb_a_minute = os.path.getsize(path) / 1e6 * 60 / float(seconds)
print(f"{name:<16} {written:>9} {produced:>9} {dropped:>9} {end(audio) - end(video):>12.3f} {float(cpu):>8.2f} {mb_a_minute:>10.1f}")
PY
done
