#!/usr/bin/env bash
# The main job: paint the demo pictures. The painter arrives with the engine's first end-to-end painting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
if [ ! -x build/release/lumavista-paint ]; then
  echo "The painter (lumavista-paint) is not built yet: the engine cannot paint a picture end to end so far." >&2
  exit 1
fi
mkdir -p out
for photo in resources/demo/*.png resources/demo/*.jpg; do
  [ -e "$photo" ] || continue
  name=$(basename "${photo%.*}")
  build/release/lumavista-paint "$photo" "out/${name}-painted.png"
done
