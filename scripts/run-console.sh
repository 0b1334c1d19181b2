#!/usr/bin/env bash
# Runs the console on this PC: installs what the build needs, builds the console simulator, the
# program and the resources, prepares a root (run/root, or $ODJ_RUN_ROOT) with the resources in
# <root>/root/res, and starts the simulator in a window with the program on it: the DJ
# application, oxel-dj, with --dev the bring-up tool, oxel-dev, with --config the launcher,
# oxel-config, with --install the installer, oxel-install, with --drive the drive-mode
# screen, oxel-drive, with --lib the library manager, oxel-lib, or with --sdk-test the SDK test
# shell, oxel-sdk-test. Before the DJ application
# starts, a root whose library holds no song gets the generated starter songs
# (tools/starter-songs), so that there is music to load at once; a library with songs is left as
# it is.
# Other arguments go to the simulator (for example --audio-in song.wav or --audio-out out.wav).
# With --build it only builds: the simulator, every program, the demos and tools and the resources,
# everything the README's commands run from the build folder, and starts nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
program=oxel-dj
build_only=0
sim_args=()
for arg in "$@"; do
  case "$arg" in
    --build) build_only=1 ;;
    --dev) program=oxel-dev ;;
    --config) program=oxel-config ;;
    --install) program=oxel-install ;;
    --drive) program=oxel-drive ;;
    --lib) program=oxel-lib ;;
    --sdk-test) program=oxel-sdk-test ;;
    *) sim_args+=("$arg") ;;
  esac
done
bash scripts/install-deps.sh
build="${ODJ_BUILD_DIR:-build}"
root="${ODJ_RUN_ROOT:-run/root}"

cmake -S . -B "$build" -G Ninja >/dev/null
if [ "$build_only" = 1 ]; then
  cmake --build "$build" -j "$(nproc)" --target console-sim odj-res \
    oxel-dj oxel-dev oxel-config oxel-install oxel-drive oxel-lib oxel-sdk-test \
    ui-demo menu-demo deck-demo waveform-demo widget-demo demo-song starter-songs
  echo "run-console: built into $build"
  exit 0
fi
targets=(console-sim "$program")
[ "$program" = oxel-dj ] && targets+=(starter-songs)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
# Without the fonts oxel-dev still draws every input, only its scan rate text is missing.
cmake --build "$build" -j "$(nproc)" --target odj-res || echo "run-console: resources not built; running without them" >&2

mkdir -p "$root"
ODJ_BUILD_DIR="$build" bash scripts/prepare-root.sh "$root" || true
if [ "$program" = oxel-dj ]; then
  ODJ_ROOT="$(cd "$root" && pwd)" "$build/tools/starter-songs/starter-songs" ||
    echo "run-console: the starter songs could not be added; the library stays as it was" >&2
fi
exec "$build/tools/console-sim/console-sim" --root "$root" ${sim_args[@]+"${sim_args[@]}"} -- "$build/$program/$program"
