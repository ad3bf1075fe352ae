#!/usr/bin/env bash
# The main job: paint every demo photograph in the application's five styles into out/, and lay the
# photographs and their paintings out on out/contact-sheet.png (one row per photograph, labelled).
# The exit status is non-zero when any painting failed; the sheet then marks it missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target lumavista-paint contact_sheet

styles=(oil impressionist modern illustration pen-and-ink)
mkdir -p out
failed=0
sheet=()
for photo in resources/demo/*.png resources/demo/*.jpg; do
  [ -e "$photo" ] || continue
  name=$(basename "${photo%.*}")
  if ! build/release/lumavista-paint --all-styles "$photo" "out/${name}.png"; then
    failed=1
  fi
  row=(--row "${name}=${photo}")
  for style in "${styles[@]}"; do row+=("${style}=out/${name}-${style}.png"); done
  sheet+=("${row[@]}")
done
build/release/contact_sheet out/contact-sheet.png "${sheet[@]}"
echo "Paintings in out/; the contact sheet is out/contact-sheet.png."
exit "$failed"
