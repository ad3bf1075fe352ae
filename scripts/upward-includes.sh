#!/usr/bin/env bash
# Counts the includes that reach up the engine's declared floor order (docs/ARCHITECTURE.md), tests left
# out; with -v also lists them. Floors from the ground up; folders on one floor may include each other:
#   foundation < core < picture < readers < brush, panels < brushes, media < methods < autopaint
# Prints the count on its last line.
set -euo pipefail
root="${TINVOLO_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}"
verbose=0
[ "${1:-}" = "-v" ] && verbose=1
cd "$root"

grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]engine/' engine \
    --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' | grep -v '/tests/' | sort |
  awk -v verbose="$verbose" '
    BEGIN {
      split("foundation core picture readers brush panels brushes media methods autopaint", names, " ")
      split("0 1 2 3 4 4 5 5 6 7", levels, " ")
      for (i in names) floor[names[i]] = levels[i]
    }
    {
      split($0, path, "/")
      from = path[2]
      to = $0
      sub(/^[^#]*#[[:space:]]*include[[:space:]]*[<"]engine\//, "", to)
      sub(/\/.*/, "", to)
      if ((from in floor) && (to in floor) && floor[to] > floor[from]) {
        count++
        if (verbose) print
      }
    }
    END { print count + 0 " upward includes" }'
