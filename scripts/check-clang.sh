#!/usr/bin/env bash
# Builds the 64-bit flavour a second time with clang (cmake/toolchain-mingw64-clang.cmake) into
# build/win64-clang: the program, its DLLs and the test programs. Fails on any warning, the
# compiler's (made errors for this build only) as well as the linker's or the resource
# compiler's. Nothing of this build is run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
log=$(mktemp "${TMPDIR:-/tmp}/tolvi-clang.XXXXXX")
trap 'rm -f "$log"' EXIT
echo "== Building with clang (64-bit, every warning an error)"
status=0
tolvi_build win64-clang -DCMAKE_COMPILE_WARNING_AS_ERROR=ON 2>&1 | tee "$log" || status=$?
if grep -qi 'warning' "$log"; then
  echo "== clang build: warnings above" >&2
  grep -i 'warning' "$log" >&2
  status=1
fi
[ "$status" = 0 ] && echo "== clang build: no warning"
exit "$status"
