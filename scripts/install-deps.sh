#!/usr/bin/env bash
# Installs what building and running Tolvi on Debian needs, when it is missing.
set -euo pipefail
packages=(cmake ninja-build ccache g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
          googletest wine wine64 xvfb xauth x11-utils ffmpeg imagemagick xdotool
          fonts-wine fonts-wqy-microhei python3 tesseract-ocr tesseract-ocr-eng clang-format clang lld
          libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
