#!/usr/bin/env bash
# The Windows build, cross-built with mingw-w64 and tested here under wine:
#   1. yoxapp.exe and the Windows test programs (build-windows), the build timed;
#   2. the test programs through CTest, wine as the emulator, each in a
#      pseudo-terminal of its own so that it has a console (in-console.sh);
#   3. yoxapp.exe itself under wine in tmux (wine_program_tests, built natively
#      in build/): the start screen, the menu, a whole form, the file byte for
#      byte, the exit screen.
# Skips, with one line, where mingw-w64, wine, script or tmux is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

WINDOWS_BUILD=${WINDOWS_BUILD:-build-windows}
NATIVE_BUILD=${NATIVE_BUILD:-build}
JOBS=${JOBS:-$(nproc)}

for tool in x86_64-w64-mingw32-g++-posix wine wineserver script tmux; do
  if ! command -v "$tool" >/dev/null; then
    echo "Windows tests skipped: $tool is missing (apt-get install g++-mingw-w64-x86-64-posix wine wine64 tmux)"
    exit 0
  fi
done

seconds_since() { awk -v from="$1" -v to="$(date +%s.%N)" 'BEGIN { printf "%.1f", to - from }'; }

start=$(date +%s.%N)
cmake -S . -B "$WINDOWS_BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/tests/windows/in-console.sh" >/dev/null
cmake --build "$WINDOWS_BUILD" -j "$JOBS"
echo "Windows build: $(seconds_since "$start") s; yoxapp.exe $(stat -c %s "$WINDOWS_BUILD/yoxapp.exe") bytes (stripped)"

cmake -S . -B "$NATIVE_BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$NATIVE_BUILD" -j "$JOBS" --target wine_program_tests

# wine's own prefix, no display, no debug channels.
export WINEPREFIX="$PWD/$WINDOWS_BUILD/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# wine's server and its services, started first with their streams closed:
# started by the first test instead, they would hold CTest's output open.
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true  # (one may be running already)
wineboot -i </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT

start=$(date +%s.%N)
ctest --test-dir "$WINDOWS_BUILD" --output-on-failure -j "$JOBS"
YOX_WINDOWS_PROGRAM="$PWD/$WINDOWS_BUILD/yoxapp.exe" "$NATIVE_BUILD/tests/wine_program_tests"
echo "Windows tests under wine: $(seconds_since "$start") s"
