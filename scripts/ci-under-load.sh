#!/usr/bin/env bash
# Runs .ci/run on fresh clones of the current main, one after another, each with the machine
# loaded by as many busy processes as it has cores, and prints each run's result and time.
#   scripts/ci-under-load.sh [runs=3] [busy processes=nproc]
# The clones go to a temporary folder that is removed afterwards; logs stay beside it.
set -uo pipefail
runs=${1:-3}
busy=${2:-$(nproc)}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tolvi-ci-load.XXXXXX")
loops=()
stop_loops() { ((${#loops[@]})) && kill "${loops[@]}" 2>/dev/null; loops=(); }
trap 'stop_loops; rm -rf "$work/clone"' EXIT
status=0
for run in $(seq "$runs"); do
  rm -rf "$work/clone"
  git clone -q "$root" "$work/clone"
  for _ in $(seq "$busy"); do (while :; do :; done) & loops+=($!); done
  start=$(date +%s)
  (cd "$work/clone" && CI=true bash .ci/run) >"$work/run$run.log" 2>&1 </dev/null
  rc=$?
  stop_loops
  seconds=$(($(date +%s) - start))
  echo "run $run: exit $rc in ${seconds}s with $busy busy processes, commit $(git -C "$work/clone" rev-parse --short HEAD); log $work/run$run.log"
  grep -E 'tests passed|tests failed' "$work/run$run.log" | tail -1
  [ "$rc" = 0 ] || status=1
done
exit "$status"
