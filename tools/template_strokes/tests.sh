#!/usr/bin/env bash
# The template-stroke library in resources/ is what the generator writes: regenerate it and compare.
# usage: tests.sh GENERATOR SOURCE_ROOT
set -u
generator=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
library="$root/resources/Default.bundle/Strokes/TemplateStrokes.xml"

"$generator" "$work/strokes.xml" --preview "$work/strokes.png" || { echo "FAIL: the generator failed"; exit 1; }
if ! cmp -s "$work/strokes.xml" "$library"; then
  echo "FAIL: $library is not what tools/template_strokes writes; regenerate it:"
  echo "  build/release/template_strokes \"$library\""
  diff "$work/strokes.xml" "$library" | head -20
  exit 1
fi
[ -s "$work/strokes.png" ] || { echo "FAIL: no preview written"; exit 1; }
echo "the template-stroke library is what the generator writes"
