#!/usr/bin/env bash
# Builds the system twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# every test of both builds through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# The console side of the platform layer (the only code that differs between the two targets)
# must keep compiling, though nothing of it can run here.
cmake -S . -B build-console -G Ninja -DODJ_TARGET=console -DODJ_BUILD_TESTS=OFF -DODJ_BUILD_BENCH=OFF >/dev/null
cmake --build build-console -j "$jobs" --target oxel-sdk-platform

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure --timeout 300)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DODJ_SANITIZE=ON -DODJ_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest -j "$jobs" --output-on-failure --timeout 600)
