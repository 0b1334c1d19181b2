#!/usr/bin/env bash
# Checks that the SDK's includes go down its floors and that the code is laid out as
# .clang-format says; builds the system twice (plain, and with AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs every test of both builds through CTest;
# then the ThreadSanitizer pass over the tests that start threads and the fuzzers for a bounded
# time. The plain build's end-to-end tests run last, while every core is kept busy.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# Every include of the SDK goes down its floors, and the code is laid out as .clang-format says
# (no build needed: both fail fast).
bash scripts/check-includes.sh
bash scripts/check-format.sh

# The console side of the platform layer (the only code that differs between the two targets)
# must keep compiling, though nothing of it can run here.
cmake -S . -B build-console -G Ninja -DODJ_WERROR=ON -DODJ_TARGET=console -DODJ_BUILD_TESTS=OFF -DODJ_BUILD_BENCH=OFF >/dev/null
cmake --build build-console -j "$jobs" --target oxel-sdk-platform

# A build's tests: all but the end-to-end ones one per core, then the end-to-end ones two per core.
# A lockstep run spends most of its time waiting for the program's time to pass (the control cycle
# sleeps in real time), on about half a core. Both runs go to the end before a failure counts.
run_tests() {
  local dir=$1 timeout=$2 status=0
  (cd "$dir" && ctest -LE e2e -j "$jobs" --output-on-failure --timeout "$timeout") || status=1
  (cd "$dir" && ctest -L e2e -j "$((2 * jobs))" --output-on-failure --timeout "$timeout") || status=1
  return "$status"
}

cmake -S . -B build -G Ninja -DODJ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# The plain build's end-to-end tests run once, at the end, with every core kept busy.
plain_status=0
(cd build && ctest -LE e2e -j "$jobs" --output-on-failure --timeout 300) || plain_status=1

cmake -S . -B build-asan -G Ninja -DODJ_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DODJ_SANITIZE=ON -DODJ_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan 600

# The end-to-end tests and the unit tests that start real threads, with ThreadSanitizer.
ODJ_JOBS=$jobs bash scripts/tsan.sh

# The package reader, the registry's record readers, the XML collection reader and the USB status
# reader, fuzzed side by side for a bounded time (clang).
bash scripts/fuzz.sh

# The plain build's end-to-end tests. They go in lockstep with their programs, so a machine whose
# cores are all busy with other work (three busy loops per core, ended with this script) must not
# change what they see: they run under that load, two per core, which only adds to the load each
# of them meets.
busy=()
stop_busy() { if [ ${#busy[@]} -gt 0 ]; then kill "${busy[@]}" 2>/dev/null || true; busy=(); fi; }
trap stop_busy EXIT
for _ in $(seq $((3 * jobs))); do (while :; do :; done) & busy+=($!); done
busy_status=0
(cd build && ctest -L e2e -j "$((2 * jobs))" --output-on-failure --timeout 600) || busy_status=1
stop_busy
[ "$plain_status" -eq 0 ] && [ "$busy_status" -eq 0 ]
