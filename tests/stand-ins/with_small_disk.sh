#!/usr/bin/env bash
# Runs a command with TOLVI_SMALL_DISK set to the Windows path (Z:\...) of an empty folder on
# a 1 MB tmpfs mounted for the run, so that a program writing there fills the disk. Where
# mounting is not allowed (not root) the variable stays unset and the test skips itself (and
# fails where CI is set: tests/support/skips_in_ci.cpp).
# Usage: with_small_disk.sh <command> [arguments...]
set -uo pipefail
disk=$(mktemp -d "${TMPDIR:-/tmp}/tolvi-small-disk.XXXXXX")
mounted=0
if why=$(mount -t tmpfs -o size=1m tolvi-small-disk "$disk" 2>&1); then
  mounted=1
  export TOLVI_SMALL_DISK="Z:${disk//\//\\}"
else
  echo "no small disk: mount said: $why"
fi
cleanup() {
  if [ "$mounted" = 1 ]; then umount "$disk" 2>/dev/null || umount -l "$disk"; fi
  rmdir "$disk" 2>/dev/null || true
}
trap cleanup EXIT
"$@"
