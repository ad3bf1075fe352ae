#!/usr/bin/env bash
# The test-source check's launcher (cmake/syntax-only.sh) run as the build runs it, on sources the compiler
# takes and on sources it refuses: a refused source fails the build step and leaves no object (not even
# one an earlier check of the source left), so that the build never counts it checked.
# usage: syntax_only_test.sh CXX_COMPILER SOURCE_ROOT
set -u
cxx=$1
launcher=$2/cmake/syntax-only.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

good='int main() { return 0; }'
error='int main() { return undeclared; }'
warning='int main() { int unused; return 0; }'

# name | source | object left by an earlier check (yes/no) | expected: ok or refused
while IFS='|' read -r name source earlier expect; do
  src=$work/$name.cpp
  obj=$work/$name.o
  printf '%s\n' "${!source}" > "$src"
  rm -f "$obj"
  [ "$earlier" = yes ] && : > "$obj"
  sh "$launcher" "$cxx" -Wall -Werror -MD -MF "$work/$name.d" -o "$obj" -c "$src" > "$work/$name.log" 2>&1
  status=$?
  if [ "$expect" = ok ]; then
    [ $status -eq 0 ] || fail "$name: status $status: $(head -n 3 "$work/$name.log")"
    [ -f "$obj" ] || fail "$name: no object written"
    [ -f "$work/$name.d" ] || fail "$name: no dependency file written"
  else
    [ $status -ne 0 ] || fail "$name: status 0 though the compiler refused the source"
    [ -e "$obj" ] && fail "$name: an object is left, so the build counts the source checked"
    grep -q "$name.cpp" "$work/$name.log" || fail "$name: the compiler's message is not shown"
  fi
done <<'CASES'
good|good|no|ok
good-checked-before|good|yes|ok
error|error|no|refused
error-checked-before|error|yes|refused
warning|warning|no|refused
CASES

# A precompiled header is made as the compiler makes it.
printf '#pragma once\nint header_value();\n' > "$work/header.h"
sh "$launcher" "$cxx" -x c++-header -o "$work/header.h.gch" -c "$work/header.h" > "$work/header.log" 2>&1 ||
  fail "precompiled header: status $?: $(head -n 3 "$work/header.log")"
[ -s "$work/header.h.gch" ] || fail "precompiled header: not made"

[ $failures -eq 0 ] && echo "syntax-only launcher: all cases pass"
exit $((failures > 0))
