#!/usr/bin/env bash
# lumavista-show when its X server goes away in the middle of a painting (a desktop session that ends): a
# data folder as an earlier run leaves it (one imported photograph, the slideshow at low speed) goes
# straight to the slideshow, launched with --speed high; once the painting is under way the X server ends.
# The program saves its settings as at a close (the stored speed is now high), stops the painting, and ends
# with status 3, with nothing on standard error from the sanitizers.
#
#   display_loss_test.sh LUMAVISTA_SHOW SOURCE_ROOT
#
# Status 77 (skipped) when the X tools are missing (scripts/setup.sh installs them).
set -u
show=$1
root=$2
# shellcheck source=app/main/earlier_run_stores.sh
source "$root/app/main/earlier_run_stores.sh"
# shellcheck source=app/main/test_environment.sh
source "$root/app/main/test_environment.sh"
for tool in Xvfb xdotool xwd convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
# A failed run keeps its work folder for a look: in the build tree, beside the program, never in TMPDIR.
work=${TEST_OUTPUT_DIR:-$(mktemp -d "$(dirname "$show")/display_loss_test.XXXXXX")}
mkdir -p "$work"
documents="$work/data/Documents"
rm -rf "$work/data"
mkdir -p "$documents/iPadImages"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Large enough that the painting is still going when the server ends, even on a fast machine.
convert "$root/resources/demo/coffee.png" -resize 480x360 -quality 95 "$documents/iPadImages/1.jpg"
write_earlier_run_stores "$documents" "<dict><key>\$class</key><string>Picture</string><key>VERSION</key><real>1</real>
<key>url</key><string>$documents/iPadImages/1.jpg</string><key>cap</key><string>photo 1</string>
<key>pid</key><string>1</string><key>iPadPicture</key><true/></dict>"

# The leak checker would report the X libraries' lifetime caches; the program ends through _exit anyway.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 LUMAVISTA_DATA_DIR="$work/data" SDL_AUDIODRIVER=dummy \
  bash "$root/scripts/x11-session.sh" --screen 1280x1024 --timeout 120 --log "$work/window.out" \
  --wait "progress " --lose-display -- "$show" --speed high 2>"$work/window.err"
status=$?
cat "$work/window.err"
[ "$status" -eq 3 ] || fail "the program ended with status $status, not 3, when the X server went away"
for line in "terminating" "settings saved" "painting stopped"; do
  grep -qx "$line" "$work/window.out" || fail "no \"$line\" after the X server went away"
done
grep -q '^painted ' "$work/window.out" && fail "the painting ended before the X server went away: nothing was tested"
grep -qz '<key>Speed</key>\s*<integer>2<' "$documents/Settings.plist" ||
  fail "the settings were not stored (the stored speed is not the high speed of this run)"
grep -qE 'Sanitizer|runtime error' "$work/window.err" && fail "a sanitizer reported a fault on the way out"

[ -z "${TEST_OUTPUT_DIR:-}" ] && [ "$failures" -eq 0 ] && rm -rf "$work"
[ "$failures" -eq 0 ] && echo "lumavista-show: the loss of the display ends the program in order"
exit $((failures > 0))
