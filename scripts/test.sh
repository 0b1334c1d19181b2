#!/usr/bin/env bash
# Checks that the SDK's includes go down its floors and that the code is laid out as
# .clang-format says; builds the system twice (plain, and with AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs every test of both builds through CTest; then the
# ThreadSanitizer pass over the tests that start threads and the fuzzers for a bounded time. The
# plain build's end-to-end tests run last, while every core is kept busy.
# Each build of the next pass goes on beside the tests of the one before (a test run leaves cores
# idle while its tests wait for their threads and files), and the fuzzers beside the ThreadSanitizer
# tests. A pass that runs beside another writes to a log of its own, shown whole once it has ended.
# Every pass runs to its end; the run fails when any of them failed, and says which.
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

failed=()
logs=$(mktemp -d /tmp/odj-test-logs-XXXXXX)
busy=()
stop_busy() { if [ ${#busy[@]} -gt 0 ]; then kill "${busy[@]}" 2>/dev/null || true; busy=(); fi; }
# Every test makes its root (and the simulator its memory windows) under TMPDIR. The tests'
# databases commit with fsync, which on a disk costs more than most tests' own work: where the
# machine has a memory file system with room to spare, the roots go there.
roots=
if [ -z "${TMPDIR:-}" ] && [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -gt $((4 * 1024 * 1024)) ]; then
  roots=$(mktemp -d /dev/shm/odj-test-roots-XXXXXX)
  export TMPDIR=$roots
fi
trap 'stop_busy; rm -rf "$logs" ${roots:+"$roots"}' EXIT

# A pass in the foreground: its output as it comes.
pass() {
  local name=$1 start=$SECONDS
  shift
  echo "==== $name"
  if "$@"; then
    echo "==== $name: passed ($((SECONDS - start)) s)"
  else
    echo "==== $name: FAILED ($((SECONDS - start)) s)"
    failed+=("$name")
  fi
}
# A pass beside the one in the foreground, into its log; `joined` waits for it and shows the log.
declare -A beside_pid beside_start
beside() {
  local name=$1
  shift
  beside_start[$name]=$SECONDS
  ("$@") >"$logs/$name.log" 2>&1 &
  beside_pid[$name]=$!
  echo "==== $name: started beside (its log follows once it has ended)"
}
joined() {
  local name=$1 status=0
  wait "${beside_pid[$name]}" || status=$?
  echo "==== $name"
  cat "$logs/$name.log"
  if [ "$status" -eq 0 ]; then
    echo "==== $name: passed ($((SECONDS - ${beside_start[$name]})) s)"
  else
    echo "==== $name: FAILED ($((SECONDS - ${beside_start[$name]})) s)"
    failed+=("$name")
  fi
}

# A build's tests: all but the end-to-end ones, then the end-to-end ones. The first spend much of
# their time waiting (on their own threads, on the files they write, on the encoder that makes
# their songs): two per core keep the cores busy. The end-to-end runs go in lockstep with their
# programs and cost what they compute, so one per core. Both runs go to the end before a failure
# counts.
unit_jobs=$((2 * jobs))
run_tests() {
  local dir=$1 timeout=$2 status=0
  (cd "$dir" && ctest -LE e2e -j "$unit_jobs" --output-on-failure --timeout "$timeout") || status=1
  (cd "$dir" && ctest -L e2e -j "$jobs" --output-on-failure --timeout "$timeout") || status=1
  return "$status"
}
build_plain() {
  cmake -S . -B build -G Ninja -DODJ_WERROR=ON -DODJ_LINE_TABLES=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs"
}
build_asan() {
  cmake -S . -B build-asan -G Ninja -DODJ_WERROR=ON -DODJ_LINE_TABLES=ON -DCMAKE_BUILD_TYPE=Debug -DODJ_SANITIZE=ON -DODJ_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
}
asan_tests() { ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan 600; }
plain_unit_tests() { (cd build && ctest -LE e2e -j "$unit_jobs" --output-on-failure --timeout 300); }
# The plain build's end-to-end tests. They go in lockstep with their programs, so a machine whose
# cores are all busy with other work (three busy loops per core, ended with this pass) must not
# change what they see: they run under that load, two per core, which only adds to the load each
# of them meets (and takes a larger share of the cores from the loops).
plain_e2e_under_load() {
  local status=0
  for _ in $(seq $((3 * jobs))); do (while :; do :; done) & busy+=($!); done
  (cd build && ctest -L e2e -j "$((2 * jobs))" --output-on-failure --timeout 600) || status=1
  stop_busy
  return "$status"
}

pass "plain build" build_plain
if [ ${#failed[@]} -eq 0 ]; then
  beside "ASan build" build_asan
  pass "plain unit tests" plain_unit_tests
  joined "ASan build"
else
  echo "==== the plain build failed: its tests are skipped"
fi

# The ThreadSanitizer pass builds while the AddressSanitizer build's tests run; the fuzzers (the
# package reader, the registry's record readers, the XML collection reader and the USB status
# reader, side by side for a bounded time, with clang) run beside the ThreadSanitizer tests.
beside "ThreadSanitizer pass" env ODJ_JOBS="$jobs" ODJ_CMAKE_ARGS="-DODJ_LINE_TABLES=ON" bash scripts/tsan.sh
if [[ ! " ${failed[*]} " =~ " ASan build " ]]; then
  pass "ASan unit and end-to-end tests" asan_tests
fi
beside "fuzzers" env ODJ_JOBS="$jobs" bash scripts/fuzz.sh
joined "ThreadSanitizer pass"
joined "fuzzers"

if [[ ! " ${failed[*]} " =~ " plain build " ]]; then
  pass "plain end-to-end tests under load" plain_e2e_under_load
fi

if [ ${#failed[@]} -gt 0 ]; then
  printf 'test.sh: failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "test.sh: every pass passed"
