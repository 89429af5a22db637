#!/usr/bin/env bash
# Runs whole headless sessions under valgrind's memcheck: every form with
# every editing key, the key storms and the form faults. Any memory error or
# leak fails the run.
#   fuzz/memcheck.sh [BUILD]    a build without sanitizers (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if ! command -v valgrind >/dev/null 2>&1; then
  echo "fuzz/memcheck.sh: valgrind not found; the memory check is skipped"
  exit 0
fi

valgrind --quiet --error-exitcode=1 --leak-check=full \
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
  --suppressions=fuzz/valgrind.supp \
  "$build/tests/app_tests" --gtest_brief=1 --gtest_filter='Session.*:KeyStorm.Hundred*:FormFaults.*'
echo "memcheck: no errors, no leaks"
