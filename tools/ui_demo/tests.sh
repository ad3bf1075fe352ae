#!/usr/bin/env bash
# The demo's window under a private X server, grabbed from the server, against the same tree composed
# offscreen: once the fade has settled, and again after a synthetic click on the button. Then SIGTERM
# ends the program in order. usage: tests.sh UI_DEMO SOURCE_ROOT
set -u
demo=$1
root=$2
# In the build tree, beside the program, never in TMPDIR; removed at the end.
work=${TEST_OUTPUT_DIR:-$(mktemp -d "$(dirname "$demo")/ui_demo-test.XXXXXX")}
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$demo" --offscreen "$work/ui_demo_offscreen.png" >"$work/offscreen.out" || fail "offscreen rendering"
"$demo" --offscreen "$work/ui_demo_offscreen_tapped.png" --tap >"$work/offscreen_tapped.out" || fail "offscreen tap"
read -r _ bx by < <(grep '^button ' "$work/offscreen.out")
[ -n "${bx:-}" ] || { echo "FAIL: the demo did not say where its button is"; exit 1; }
grep -qx tapped "$work/offscreen_tapped.out" || fail "the offscreen tap did not reach the button"

# The window's leak checker would report the X libraries' lifetime caches.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
  bash "$root/scripts/x11-session.sh" --log "$work/window.out" \
  --wait settled --grab "$work/ui_demo_window.png" \
  --click "$bx" "$by" --wait tapped --grab "$work/ui_demo_window_tapped.png" \
  --stop -- "$demo"
status=$?
[ "$status" -eq 0 ] || fail "the window session ended with status $status"
grep -qx terminating "$work/window.out" || fail "SIGTERM did not reach the delegate: $(cat "$work/window.out")"

# same WINDOW OFFSCREEN: every pixel equal.
same() {
  local differing
  differing=$(compare -metric AE "$1" "$2" null: 2>&1)
  [ "$differing" = "0" ] || fail "$(basename "$1") differs from $(basename "$2") in $differing pixels"
}
same "$work/ui_demo_window.png" "$work/ui_demo_offscreen.png"
same "$work/ui_demo_window_tapped.png" "$work/ui_demo_offscreen_tapped.png"
# The tap changed something: the two states differ.
[ "$(compare -metric AE "$work/ui_demo_offscreen.png" "$work/ui_demo_offscreen_tapped.png" null: 2>&1)" != "0" ] ||
  fail "the tapped button looks the same"

[ -z "${TEST_OUTPUT_DIR:-}" ] && rm -rf "$work"
[ "$failures" -eq 0 ] && echo "ui_demo: all window checks passed"
exit $((failures > 0))
