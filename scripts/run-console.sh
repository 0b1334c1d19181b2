#!/usr/bin/env bash
# Runs the console on this PC: installs what the build needs, builds the console simulator, the
# program and the resources, prepares a root (run/root, or $ODJ_RUN_ROOT) with the resources in
# <root>/root/res, and starts the simulator in a window with the program on it. Until the DJ
# application exists the program is the bring-up tool, oxel-dev.
# Extra arguments go to the simulator (for example --audio-in song.wav or --audio-out out.wav).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${ODJ_BUILD_DIR:-build}"
root="${ODJ_RUN_ROOT:-run/root}"

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target console-sim oxel-dev
# Without the fonts oxel-dev still draws every input, only its scan rate text is missing.
cmake --build "$build" -j "$(nproc)" --target odj-res || echo "run-console: resources not built; running without them" >&2

ODJ_BUILD_DIR="$build" bash scripts/prepare-root.sh "$root" || true
exec "$build/tools/console-sim/console-sim" --root "$root" "$@" -- "$build/oxel-dev/oxel-dev"
