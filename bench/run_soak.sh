#!/usr/bin/env bash
# The long load scenario: two hundred rounds of Stop/Start, a camera pick and a recording
# through the real Tolvi.exe, with windows, private memory and the handles of every type
# flat against Wine's own floor measured in the same run (tests/e2e, scenario
# two-hundred-rounds, CTest label soak). About a quarter of an hour; the test runs
# (scripts/test.sh, CI) do the same scenario with twenty rounds and the same per-round limits.
# Usage: bench/run_soak.sh   (builds as scripts/test.sh does; exits non-zero when it fails)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOLVI_SOAK=1 exec "$root/scripts/test.sh" -L soak "$@"
