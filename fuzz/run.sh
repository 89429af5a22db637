#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (ASan + UBSan) and runs each for
# a number of seconds on a corpus seeded from the stored screens, real key
# sequences and the program's own texts.
#   fuzz/run.sh [SECONDS] [TARGET...]     (default 60 seconds, all targets)
# Environment: BUILD (default build-fuzz), JOBS (default 1: one fuzzing
# process per target), FUZZ_LOG (a file that receives the summary lines).
# A crash leaves its input in $BUILD/findings and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_decode fuzz_keys fuzz_console fuzz_dropfile fuzz_telnet)
build=${BUILD:-build-fuzz}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz/run.sh: clang++ not found; the fuzzers are skipped"
  exit 0
fi

CXX=clang++ cmake -S . -B "$build" -DYOX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)" >/dev/null

corpus=$build/corpus
seeds=$build/seeds
findings=$build/findings
mkdir -p "$corpus" "$findings"
rm -rf "$seeds"
"$build/fuzz/fuzz_seeds" "$seeds"

declare -A seedsOf=([fuzz_decode]=decode [fuzz_keys]=keys [fuzz_console]=console [fuzz_dropfile]=dropfile
  [fuzz_telnet]=telnet)
declare -A maxLen=([fuzz_decode]=8192 [fuzz_keys]=4096 [fuzz_console]=4096 [fuzz_dropfile]=4096
  [fuzz_telnet]=4096)

status=0
for target in "${targets[@]}"; do
  kind=${seedsOf[$target]}
  mkdir -p "$corpus/$kind"
  log=$build/$target.log
  echo "== $target: ${seconds}s"
  if "$build/fuzz/$target" "$corpus/$kind" "$seeds/$kind" \
      -max_total_time="$seconds" -max_len="${maxLen[$target]}" -timeout=10 -rss_limit_mb=2048 \
      -dict=fuzz/keys.dict -artifact_prefix="$findings/$target-" -print_final_stats=1 \
      >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
    grep -E "ERROR|SUMMARY|Fail|abort|==[0-9]+==" "$log" | head -20 || true
  fi
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo "?")
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+' || echo "?")
  line="$target: $result, $runs executions in ${seconds}s, coverage $cov, corpus $(ls "$corpus/$kind" | wc -l)"
  echo "$line"
  [ -z "${FUZZ_LOG:-}" ] || echo "$(date -u +%FT%TZ) $line" >>"$FUZZ_LOG"
done
exit $status
