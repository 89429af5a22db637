#!/bin/sh
# Runs every benchmark of a build directory configured with -DYOX_BENCH=ON and
# prints one table: terminal bytes, latency, start-up, idle cost, memory and
# the decoder; then the door's bytes on an ANSI-BBS line and the wake-ups of
# a waiting door session.
#   bench/run.sh BUILDDIR [terminal_bench.py options]
set -eu
build=${1:?usage: bench/run.sh BUILDDIR}
shift
python3 "$(dirname "$0")/terminal_bench.py" "$build" "$@"
echo
"$build/bench/door_bytes"
echo
python3 "$(dirname "$0")/door_idle.py" "$build"
