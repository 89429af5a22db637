#!/bin/sh
# Runs every benchmark of a build directory configured with -DYOX_BENCH=ON and
# prints one table: terminal bytes, latency, start-up, idle cost, memory and
# the decoder; then the door's bytes on an ANSI-BBS line, the wake-ups of a
# waiting door session and the web page's figures.
#   bench/run.sh BUILDDIR [terminal_bench.py options]
set -eu
build=${1:?usage: bench/run.sh BUILDDIR}
shift
python3 "$(dirname "$0")/terminal_bench.py" "$build" "$@"
echo
"$build/bench/door_bytes"
echo
python3 "$(dirname "$0")/door_idle.py" "$build"
echo
# The web page in headless Chromium, where the browser test's tools are there.
if command -v chromium >/dev/null && command -v websockify >/dev/null && command -v socat >/dev/null &&
   [ -d "$(dirname "$0")/../web/node_modules/puppeteer-core" ] && [ -x "$build/tests/programs/screen_cells" ]; then
  node "$(dirname "$0")/web_bench.mjs" "$build/yoxapp" "$build/tests/programs/screen_cells"
else
  echo "web page: skipped (needs chromium, websockify, socat, web/node_modules and the tests built)"
fi
