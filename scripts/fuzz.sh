#!/bin/sh
# Runs each libFuzzer target for a bounded time: fuzz.sh BUILD SECONDS
# [TARGET...], by default every target the build lists in
# BUILD/fuzz_targets.txt (tests/fuzz/CMakeLists.txt). Each target starts from the committed seeds of
# tests/fuzz/corpus/TARGET and keeps what it finds in BUILD/corpus/TARGET;
# an input that fails is written to BUILD/crash-TARGET-* and ends the run
# with a failure.
set -eu
build=$1
seconds=$2
shift 2
[ $# -gt 0 ] || set -- $(cat "$build/fuzz_targets.txt")
status=0
for target in "$@"; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  log="$build/$target.log"
  if ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
     UBSAN_OPTIONS=print_stacktrace=1 \
     "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=60 \
       -max_len=65536 -print_final_stats=1 \
       -artifact_prefix="$build/crash-$target-" \
       "$work" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "fuzz: $target: $runs runs in ${seconds} s, $cov, no failure"
  else
    echo "fuzz: $target FAILED; the end of $log:"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
