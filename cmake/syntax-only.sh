#!/bin/sh
# The compiler launcher of the test-source check (TINVOLO_CHECK_TEST_SOURCES): runs the compile command it is
# given with -fsyntax-only (the source parsed, its templates instantiated and the front end's warnings given,
# no code generated) and leaves an empty file as the object, so that the build counts the source checked
# until it or a header it reads changes (the dependency file is written as usual). A precompiled header (an
# output ending in .gch) is made as usual.
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
case $out in
  *.gch | "") exec "$@" ;;
esac
"$@" -fsyntax-only && : >"$out"
