#!/usr/bin/env bash
# A fuzz target run once over every input of its corpus folders (no fuzzing): a target that stops on one of
# its own inputs (an abort of its checks, a sanitizer's report) fails the test, which names the input.
# usage: replay_test.sh TARGET FOLDER...
set -u
target=$1
shift
inputs=()
for folder in "$@"; do
  while IFS= read -r -d '' file; do inputs+=("$file"); done < <(find "$folder" -type f -print0 | sort -z)
done
if [ ${#inputs[@]} -eq 0 ]; then
  echo "FAIL: no inputs in $*"
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Given files, libFuzzer runs each once and stops at the first that fails.
if ! "$target" "${inputs[@]}" > "$log" 2>&1; then
  echo "FAIL: $(basename "$target") stopped on $(grep '^Running: ' "$log" | tail -n 1 | cut -c 10-)"
  tail -n 40 "$log"
  exit 1
fi
echo "$(basename "$target"): ${#inputs[@]} inputs replayed"
