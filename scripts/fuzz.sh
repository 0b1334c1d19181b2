#!/usr/bin/env bash
# Builds the fuzzers with clang (AddressSanitizer + UndefinedBehaviorSanitizer + libFuzzer), writes
# their first corpus, and runs each for a bounded time (ODJ_FUZZ_SECONDS, default 60) in a folder of
# its own. A crash, a sanitizer report, or a file written outside the fuzzer's root fails the run.
# ODJ_JOBS: parallel build jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${ODJ_FUZZ_SECONDS:-60}
jobs=${ODJ_JOBS:-$(nproc)}
repo=$(pwd)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DODJ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DODJ_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target odj-fuzzers

work=$(mktemp -d /tmp/odj-fuzz-XXXXXX)
trap 'rm -rf "$work"' EXIT
build-fuzz/fuzz/odj-fuzz-corpus "$work/corpus"

# Each fuzzer's seeds are the corpus folder named by the first word of its name.
fuzzers=(package-reader registry-record collection-reader usb-status)
# The fuzzers run side by side for the same time, however many cores there are (each runs for its
# time on the clock, sharing a core when it must), and are judged once all have ended.
pids=()
for fuzzer in "${fuzzers[@]}"; do
  kind=${fuzzer%%-*}
  run="$work/run-$fuzzer"
  mkdir -p "$run/artifacts"
  echo "fuzz-$fuzzer: ${seconds} s from $(ls "$work/corpus/$kind" | wc -l) seeds"
  # Run from its own folder: a relative path written by mistake would land here, beside the root.
  (cd "$run" && ODJ_FUZZ_ROOT="$run/root" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$repo/build-fuzz/fuzz/fuzz-$fuzzer" -max_total_time="$seconds" -timeout=20 \
       -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$run/artifacts/" \
       "$work/corpus/$kind" 2>"$run/log" ) &
  pids+=($!)
done

status=0
for i in "${!fuzzers[@]}"; do
  fuzzer=${fuzzers[$i]}
  run="$work/run-$fuzzer"
  if ! wait "${pids[$i]}"; then
    echo "fuzz-$fuzzer failed:"; tail -n 60 "$run/log"; status=1; continue
  fi
  echo "fuzz-$fuzzer:"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$run/log" || true
  stray=$(find "$run" -mindepth 1 -maxdepth 1 ! -name root ! -name artifacts ! -name log)
  if [ -n "$stray" ] || [ -n "$(ls -A "$run/artifacts")" ]; then
    echo "fuzz-$fuzzer wrote outside its root or left an artifact:"; echo "$stray"; ls -A "$run/artifacts"
    status=1
  fi
done
exit $status
