#!/usr/bin/env bash
# The bulk of the signal runs: yoxapp in tmux ended by SIGHUP, SIGTERM or
# SIGKILL at random moments of scripted runs, each run checked for a restored
# terminal and for every ended field on the disk (the test suite does 21).
#   fuzz/faults.sh [RUNS] [SEED] [BUILD]     defaults: 210, the time, build
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-210}
seed=${2:-$(date +%s)}
build=${3:-build}
echo "fault runs: $runs, seed $seed"
YOX_FAULT_RUNS=$runs YOX_FAULT_SEED=$seed \
  "$build/tests/app_tests" --gtest_brief=1 --gtest_filter='TerminalFaults.EndedFieldsSurviveSignalsAtRandomMoments'
