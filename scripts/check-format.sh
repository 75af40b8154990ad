#!/usr/bin/env bash
# Fails, naming each file, when clang-format with the committed .clang-format would change a
# tracked C++ file. Fix with: clang-format -i FILE
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 1; }
status=0
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file (clang-format -i $file)"
    status=1
  fi
done < <(git ls-files -z '*.cpp' '*.h' '*.hpp' '*.c')
[ "$status" = 0 ] && echo "== Format: every C++ file as clang-format lays it out"
exit "$status"
