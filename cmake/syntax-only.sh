#!/bin/sh
# The compiler launcher of the test-source check (TINVOLO_CHECK_TEST_SOURCES): runs the compile command it is
# given with -fsyntax-only (the source parsed, its templates instantiated and the front end's warnings given,
# no code generated) and leaves an empty file as the object, so that the build counts the source checked
# until it or a header it reads changes (the dependency file is written as usual); a source the compiler
# refuses fails the step and leaves no object. A precompiled header (an output ending in .gch) is made as
# usual. cmake/syntax_only_test.sh runs it.
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
case $out in
  *.gch | "") exec "$@" ;;
esac
# An object an earlier check left goes first: a source the compiler refuses now leaves none, as a compile does.
rm -f "$out"
"$@" -fsyntax-only && : >"$out"
