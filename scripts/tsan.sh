#!/usr/bin/env bash
# The ThreadSanitizer pass: builds the end-to-end tests and the unit tests that start real threads
# (ctest labels e2e and threads, build target odj-tsan-tests) with ThreadSanitizer, runs them, and
# fails when a test fails or when any process of the run reported a race. The reports are read from
# the log files, not only from exit statuses: some programs leave through _Exit, which skips the
# sanitizer's exit status.
# ODJ_JOBS: parallel build and test jobs (default: the number of cores). ODJ_CMAKE_ARGS: more
# options for the build (split at spaces).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ODJ_JOBS:-$(nproc)}

cmake -S . -B build-tsan -G Ninja -DODJ_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DODJ_TSAN=ON -DODJ_BUILD_BENCH=OFF ${ODJ_CMAKE_ARGS:-} >/dev/null
cmake --build build-tsan -j "$jobs" --target odj-tsan-tests

logs=$PWD/build-tsan/tsan-logs
rm -rf "$logs"
mkdir -p "$logs"
# Threads that end unjoined are allowed (detached workers, threads still running at _Exit). Every
# process of the run (the tests, the simulator, the programs it starts) inherits these options and
# writes its reports to a file of its own, tsan.<pid>.
export TSAN_OPTIONS="report_thread_leaks=0 log_path=$logs/tsan second_deadlock_stack=1 history_size=4 suppressions=$PWD/scripts/tsan.supp"

# Kernels that randomise more address bits than this ThreadSanitizer's memory layout allows make
# every instrumented program fail at start; without address randomisation it fits.
run=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]; then
    run=(setarch "$(uname -m)" -R)
fi

status=0
# The end-to-end runs go in lockstep and cost what their programs compute: one per core.
(cd build-tsan && "${run[@]}" ctest -L '^threads$' -j "$jobs" --output-on-failure --timeout 900) || status=1
(cd build-tsan && "${run[@]}" ctest -L '^e2e$' -j "$jobs" --output-on-failure --timeout 900) || status=1

# A report can end up in a test's output (a process that closed its log descriptor) as well.
reports=$(grep -l "ThreadSanitizer" "$logs"/tsan.* build-tsan/Testing/Temporary/LastTest.log 2>/dev/null || true)
if [ -n "$reports" ]; then
    for f in $reports; do
        echo "==== $f"
        cat "$f"
    done
    echo "tsan: ThreadSanitizer reported in $(echo "$reports" | wc -l) file(s) (above)" >&2
    status=1
elif [ "$status" -ne 0 ]; then
    echo "tsan: tests failed" >&2
fi
exit "$status"
