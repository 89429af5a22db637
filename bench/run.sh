#!/bin/sh
# Runs every benchmark of a build directory configured with -DYOX_BENCH=ON and
# prints one table: terminal bytes, latency, start-up, idle cost, memory and
# the decoder.
#   bench/run.sh BUILDDIR [terminal_bench.py options]
set -eu
build=${1:?usage: bench/run.sh BUILDDIR}
shift
exec python3 "$(dirname "$0")/terminal_bench.py" "$build" "$@"
