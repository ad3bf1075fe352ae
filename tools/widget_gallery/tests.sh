#!/usr/bin/env bash
# The gallery composed offscreen, plain, with the popover open and with an alert over it: each run must
# succeed and write a PNG. usage: tests.sh WIDGET_GALLERY SOURCE_ROOT
set -u
gallery=$1
# A failed run keeps its work folder for a look: in the build tree, beside the program, never in TMPDIR.
work=${TEST_OUTPUT_DIR:-$(mktemp -d "$(dirname "$gallery")/widget_gallery-test.XXXXXX")}
mkdir -p "$work"
failures=0
for mode in "" --popover --alert; do
  out="$work/widget_gallery${mode}.png"
  rm -f "$out"
  if ! "$gallery" --offscreen "$out" $mode; then
    echo "FAIL: widget_gallery $mode"
    failures=$((failures + 1))
  elif [ "$(head -c 8 "$out" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
    echo "FAIL: widget_gallery $mode wrote no PNG"
    failures=$((failures + 1))
  fi
done
"$gallery" --alert >/dev/null 2>&1
[ $? -eq 2 ] || { echo "FAIL: --alert without --offscreen was not refused"; failures=$((failures + 1)); }

# The window under a private X server: shown and grabbed, then a click on "Alert" (the program must take it
# and end cleanly on SIGTERM).
root=$2
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
  bash "$root/scripts/x11-session.sh" --screen 1024x768 --log "$work/window.out" \
  --wait shown --grab "$work/widget_gallery_window.png" --click 560 486 \
  --stop -- "$gallery"
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the window session ended with status $status"; failures=$((failures + 1)); }
[ -s "$work/widget_gallery_window.png" ] || { echo "FAIL: no grab of the window"; failures=$((failures + 1)); }
[ -z "${TEST_OUTPUT_DIR:-}" ] && [ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
