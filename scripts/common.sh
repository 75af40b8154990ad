# Sourced by the other scripts: paths, the Wine command and the virtual display.
TOLVI_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOLVI_BUILD=${TOLVI_BUILD:-$TOLVI_ROOT/build}
export TOLVI_WINEPREFIX=${TOLVI_WINEPREFIX:-$TOLVI_BUILD/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}

tolvi_wine() {
  if [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64
  elif command -v wine64 >/dev/null; then command -v wine64
  else command -v wine; fi
}

tolvi_wineserver() {
  if [ -x /usr/lib/wine/wineserver64 ]; then echo /usr/lib/wine/wineserver64
  elif command -v wineserver >/dev/null; then command -v wineserver
  else echo /usr/lib/wine/wineserver; fi
}

# Rebuilds in another clone or worktree reuse what was compiled once: ccache, when present,
# with paths taken relative to the checkout so that clones share the cache.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$TOLVI_ROOT} CCACHE_NOHASHDIR=1
fi

# Configures and builds one flavour: tolvi_build <win64|win32|win64-clang> [cmake options...]
# (win64-clang: the 64-bit flavour compiled by clang, into build/win64-clang).
tolvi_build() {
  local flavour=$1; shift
  local toolchain
  case $flavour in
    win64) toolchain=$TOLVI_ROOT/cmake/toolchain-mingw64.cmake ;;
    win32) toolchain=$TOLVI_ROOT/cmake/toolchain-mingw32.cmake ;;
    win64-clang) toolchain=$TOLVI_ROOT/cmake/toolchain-mingw64-clang.cmake ;;
    *) echo "tolvi_build: unknown flavour $flavour" >&2; return 1 ;;
  esac
  cmake -S "$TOLVI_ROOT" -B "$TOLVI_BUILD/$flavour" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$TOLVI_ROOT/scripts/wine-exec.sh" "$@" >/dev/null
  cmake --build "$TOLVI_BUILD/$flavour" -j"${TOLVI_JOBS:-$(nproc)}"
}

# Starts a private Xvfb when no display is given (its screen TOLVI_SCREEN, by default
# 1280x1024x24); sets DISPLAY and TOLVI_XVFB_PID.
tolvi_start_display() {
  TOLVI_XVFB_PID=
  export TOLVI_VIRTUAL_DISPLAY=0
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return; fi
  TOLVI_VIRTUAL_DISPLAY=1
  local n
  for n in $(seq 90 120); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 "${TOLVI_SCREEN:-1280x1024x24}" -nolisten tcp >/dev/null 2>&1 &
    TOLVI_XVFB_PID=$!
    export DISPLAY=:$n
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return; sleep 0.1; done
    kill "$TOLVI_XVFB_PID" 2>/dev/null || true
  done
  echo "could not start Xvfb" >&2
  return 1
}

tolvi_stop_display() {
  [ -n "${TOLVI_XVFB_PID:-}" ] && kill "$TOLVI_XVFB_PID" 2>/dev/null || true
}
