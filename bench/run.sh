#!/bin/sh
# Runs the benchmarks of a build directory configured with -DYOX_BENCH=ON.
#   bench/run.sh BUILDDIR
set -eu
build=${1:?usage: bench/run.sh BUILDDIR}
"$build/bench/decode_bench" --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
