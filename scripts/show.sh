#!/usr/bin/env bash
# The main job: installs what is needed, builds the release tree and runs the slideshow, lumavista-show.
# With a display it opens the window (arguments are passed on, e.g. --fullscreen). Without one it runs the
# same application offscreen over the demo pictures for SHOW_SECONDS seconds (60 by default) and writes a
# frame a second and a strip of them into out/show/.
# TINVOLO_PHASES (any of: setup build run; all by default) runs only those steps; scripts/time-ci.sh times them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
phases=${TINVOLO_PHASES:-setup build run}
phase() { [[ " $phases " == *" $1 "* ]]; }
if phase setup; then bash scripts/setup.sh; fi
# Only the application and what it needs (the library and the bundle images): no tests, tools or benchmarks.
if phase build; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build build/release -j "$(nproc)" --target lumavista-show
fi
phase run || exit 0

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/lumavista-show "$@"
fi
echo "No display: the slideshow runs offscreen for ${SHOW_SECONDS:-60} seconds."
mkdir -p out
build/release/lumavista-show --offscreen --seconds "${SHOW_SECONDS:-60}" --out out/show >out/show.log 2>&1 ||
  { status=$?; tail -n 20 out/show.log >&2; exit "$status"; }
echo "Frames in out/show/; the strip is out/show/strip.png."
