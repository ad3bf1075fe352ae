#!/usr/bin/env bash
# Keeps the engine's ground floors clean. Fails, listing the offending lines, when
#   - platform/ includes anything of engine/ or app/, or engine/ anything of app/;
#   - engine/foundation/ includes anything of engine/ outside engine/foundation/;
#   - engine/core/ includes anything of engine/ outside engine/foundation/ and engine/core/;
#   - app/ includes anything of engine/ but the engine interface header, the painting-style block and the
#     application's style map.
# Tests inside those folders are held to the same floor. Also fails when the picture layer's code (its
# tests aside) includes the auto-painting: it calls up only through engine/core/painting_hooks.h, and when
# the includes that reach up the engine's floor order (scripts/upward-includes.sh) outnumber the allowance
# in scripts/upward-includes.allowed. That number may only go down: lower it whenever a change removes some.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

status=0
# check <folder> <allowed include prefix regex>
check() {
  local folder="$1" allowed="$2" hits
  [ -d "$folder" ] || return 0
  hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]engine/' "$folder" \
           --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' |
         grep -vE "#[[:space:]]*include[[:space:]]*[<\"](${allowed})" || true)
  if [ -n "$hits" ]; then
    echo "$folder reaches above its floor:"
    echo "$hits"
    status=1
  fi
}

check platform '$^'
check engine/foundation 'engine/foundation/'
check engine/core 'engine/foundation/|engine/core/'
check app 'engine/autopaint/interface/engine_interface\.h|engine/core/painting_style_config\.h|engine/core/application_styles\.h'

app_hits=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]app/' platform engine \
             --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' 2>/dev/null || true)
if [ -n "$app_hits" ]; then
  echo "platform/ or engine/ reaches into the application:"
  echo "$app_hits"
  status=1
fi

upward=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]engine/autopaint/' engine/picture \
           --include='*.h' --include='*.cpp' | grep -v '/tests/' || true)
if [ -n "$upward" ]; then
  echo "engine/picture calls the auto-painting directly (use engine/core/painting_hooks.h):"
  echo "$upward"
  status=1
fi

allowed_file=scripts/upward-includes.allowed
allowed=$(grep -vE '^[[:space:]]*(#|$)' "$allowed_file" | head -n 1 | tr -d '[:space:]')
if ! [[ "$allowed" =~ ^[0-9]+$ ]]; then
  echo "$allowed_file holds no count"
  status=1
else
  upward_count=$(TINVOLO_ROOT="$root" bash scripts/upward-includes.sh | tail -n 1 | awk '{print $1}')
  if [ "$upward_count" -gt "$allowed" ]; then
    echo "$upward_count includes reach up the engine's floors, $allowed allowed (scripts/upward-includes.sh -v lists them):"
    TINVOLO_ROOT="$root" bash scripts/upward-includes.sh -v | sed '$d'
    status=1
  elif [ "$upward_count" -lt "$allowed" ]; then
    echo "note: $upward_count upward includes, fewer than the $allowed allowed: lower $allowed_file"
  fi
fi

[ "$status" -eq 0 ] && echo "floors clean"
exit "$status"
