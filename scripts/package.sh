#!/usr/bin/env bash
# Builds Tolvi for 64-bit and 32-bit Windows and makes the release a Windows user downloads,
# one zip a flavour in build/dist/:
#   Tolvi-<version>-win64.zip and Tolvi-<version>-win32.zip, each holding
#   Tolvi.exe, README.txt, LICENSE.txt and virtual-devices/ (tolvi-vdev.dll, tolvi-devices.exe
#   and a README.txt on when to use them).
# The version is the project's (CMakeLists.txt), as the build wrote it into the version record.
# The stand-ins and the test programs are never packed; the binaries are stripped; the same
# build gives the same zips byte for byte.
# Usage: package.sh [--no-build] [--dist <folder>]
#   --no-build   pack what build/win64 and build/win32 hold (both built already)
#   --dist       where the zips go (build/dist)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build=1
dist=$TOLVI_BUILD/dist
while (($#)); do
  case $1 in
    --no-build) build=0 ;;
    --dist) dist=$2; shift ;;
    *) echo "usage: package.sh [--no-build] [--dist <folder>]" >&2; exit 2 ;;
  esac
  shift
done

if [ $build = 1 ]; then
  "$TOLVI_ROOT/scripts/install-deps.sh"
  echo "== Building (64-bit)"
  tolvi_build win64
  echo "== Building (32-bit)"
  tolvi_build win32
fi

# The version the build put into the version record.
version_of() {
  local header=$TOLVI_BUILD/$1/app/generated/tolvi_version.h
  [ -f "$header" ] || { echo "$1 is not built ($header is missing): run without --no-build" >&2; return 1; }
  sed -n 's/^#define TOLVI_VERSION_TEXT "\(.*\)"$/\1/p' "$header"
}
version=$(version_of win64)
[ -n "$version" ] || { echo "no version in build/win64's version header" >&2; exit 1; }
if [ "$(version_of win32)" != "$version" ]; then
  echo "build/win32 was built from version $(version_of win32), build/win64 from $version: build both again" >&2
  exit 1
fi

# A text file as Windows' editors read it: CRLF line ends, and a byte order mark when the text
# is not plain ASCII (without one, older Notepads guess the encoding of UTF-8 text).
windows_text() {
  local source=$1 target=$2
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$source"; then printf '\xEF\xBB\xBF' >"$target"; else : >"$target"; fi
  sed 's/\r$//; s/$/\r/' "$source" >>"$target"
}

# The link time a Windows program carries in its header. strip writes the time of the strip
# there unless SOURCE_DATE_EPOCH gives one: the stripped copy keeps the link's, so packing the
# same build again gives the same bytes.
link_time() {
  python3 -c 'import struct, sys
header = open(sys.argv[1], "rb").read(4096)
print(struct.unpack_from("<I", header, struct.unpack_from("<I", header, 0x3C)[0] + 8)[0])' "$1"
}

# strip_copy <strip> <program> <copy>
strip_copy() {
  SOURCE_DATE_EPOCH=$(link_time "$2") "$1" --strip-all -o "$3" "$2"
}

stage=$(mktemp -d "${TMPDIR:-/tmp}/tolvi-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$dist"
for flavour in win64 win32; do
  bin=$TOLVI_BUILD/$flavour/bin
  strip=x86_64-w64-mingw32-strip
  [ $flavour = win32 ] && strip=i686-w64-mingw32-strip
  folder=$stage/$flavour
  mkdir -p "$folder/virtual-devices"
  for file in Tolvi.exe tolvi-vdev.dll tolvi-devices.exe; do
    [ -f "$bin/$file" ] || { echo "$bin/$file is missing: run without --no-build" >&2; exit 1; }
  done
  strip_copy "$strip" "$bin/Tolvi.exe" "$folder/Tolvi.exe"
  strip_copy "$strip" "$bin/tolvi-vdev.dll" "$folder/virtual-devices/tolvi-vdev.dll"
  strip_copy "$strip" "$bin/tolvi-devices.exe" "$folder/virtual-devices/tolvi-devices.exe"
  windows_text "$TOLVI_ROOT/README.md" "$folder/README.txt"
  windows_text "$TOLVI_ROOT/LICENSE" "$folder/LICENSE.txt"
  windows_text "$TOLVI_ROOT/packaging/virtual-devices.txt" "$folder/virtual-devices/README.txt"
  zip=$dist/Tolvi-$version-$flavour.zip
  python3 "$TOLVI_ROOT/scripts/make-zip.py" "$folder" "$zip"
  echo "$zip"
done
