#!/usr/bin/env bash
# Fuzzes the AVI reader, repair and writer and the JPEG size reader (fuzz/): builds them for this
# machine with clang, AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer into build/fuzz,
# writes the seed corpus through the program's own recording core, then runs the target for FUZZ_SECONDS
# (60 by default) from those seeds and the files of the folder FUZZ_SEEDS, when set. New
# inputs are kept in build/fuzz/corpus for the next run. A finding (crash, sanitizer report,
# a copy that does not read back whole, too much memory) exits non-zero; its input is left in
# build/fuzz/findings. Longer runs: FUZZ_SECONDS=3600 scripts/fuzz.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
out=$TOLVI_BUILD/fuzz
echo "== Building the fuzz target (clang, ASan, UBSan, libFuzzer)"
cmake -S "$TOLVI_ROOT/fuzz" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out"
rm -rf "$out/seeds"
mkdir -p "$out/seeds" "$out/corpus" "$out/findings"
"$out/avi_fuzz_seeds" "$out/seeds"
corpora=("$out/corpus" "$out/seeds")
if [ -n "${FUZZ_SEEDS:-}" ]; then corpora+=("$FUZZ_SEEDS"); fi
echo "== Fuzzing the AVI repair for ${FUZZ_SECONDS:-60} s"
# Memory is bounded by what a file holds: an input of at most 256 KB may take no allocation
# past 64 MB, and no more than 1 GB in all.
"$out/avi_repair_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=262144 -malloc_limit_mb=64 \
  -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 -artifact_prefix="$out/findings/" "${corpora[@]}"

# The JPEG size reader, from frames of the virtual camera's coder: a tenth of the time (it is
# small), at least 10 s.
rm -rf "$out/jpeg-seeds"
mkdir -p "$out/jpeg-seeds" "$out/jpeg-corpus"
"$out/jpeg_fuzz_seeds" "$out/jpeg-seeds"
jpeg_seconds=$(( ${FUZZ_SECONDS:-60} / 10 ))
[ "$jpeg_seconds" -ge 10 ] || jpeg_seconds=10
echo "== Fuzzing the JPEG size reader for $jpeg_seconds s"
"$out/jpeg_frame_size_fuzz" -max_total_time="$jpeg_seconds" -max_len=65536 -malloc_limit_mb=64 -rss_limit_mb=1024 \
  -timeout=10 -print_final_stats=1 -artifact_prefix="$out/findings/jpeg-" "$out/jpeg-corpus" "$out/jpeg-seeds"
