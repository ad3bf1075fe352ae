#!/usr/bin/env bash
# lumavista-show on screens larger than its window, on a private X server without a window manager (as a
# kiosk or a session of one program runs it), over small pictures at high speed:
#  1. --fullscreen on a bare 1920 x 1080 server, with the data folder of an earlier run moved to another
#     place (its list of imported pictures names them where they were): the X server has the window at
#     0,0 in the screen's size (xwininfo), the program lays it out at that size, the painting grows with the
#     screen and lies centred in it, and a grab of the window (fullscreen.png) shows it there; the imported
#     pictures play from the moved folder and the chooser counts both.
#  2. A 1024 x 768 window on a 3840 x 2160 server, resized to the whole screen after the first painting: the
#     painting grows by as much as the window (3840 / 1024) and lies centred, and a grab taken while the
#     painting stands still (large_window.png, or large_window2.png at the second painting's end) shows it
#     there.
#
#   window_screen_test.sh LUMAVISTA_SHOW X11_CLOSE SOURCE_ROOT [FAKE_FACEBOOK_SERVER]
#
# Status 77 (skipped) when the X tools are missing (scripts/setup.sh installs them).
set -u
# shellcheck source=app/main/window_session.sh
source "$3/app/main/window_session.sh"
command -v xwininfo >/dev/null || { echo "SKIP: xwininfo is missing"; exit 77; }

# An earlier run's data folder in DIR/data with two small imported pictures (240 x 160: quick to paint,
# even in the sanitizer tree).
earlier_run() {  # earlier_run DIR
  rm -rf "$1"
  earlier_run_with_photos "$1/data/Documents" 240x160 "$root"
}

# width_of IMAGE: its width in pixels.
width_of() { identify -format '%w' "$1"; }

# placed LOG SCREEN-W SCREEN-H GRAB WHAT: the last "canvas X Y W H" of LOG lies centred (to a pixel) in a
# screen of SCREEN-W x SCREEN-H, and on the grab GRAB its area follows a picture the show played (grey
# 32 x 24 thumbnails correlate above 0.3 with one of them: at high speed the next picture may already be on
# the canvas, at the same place, when the grab is taken). Sets cw to the painting's width.
placed() {
  local log=$1 sw=$2 sh=$3 grab=$4 what=$5 cx cy ch photo photos correlation best=-1
  read -r _ cx cy cw ch < <(grep '^canvas ' "$log" | tail -n1)
  photos=$(grep '^picture ' "$log" | cut -d' ' -f3- | sort -u)
  if [ -z "${ch:-}" ] || [ -z "$photos" ] || [ ! -f "$grab" ]; then
    fail "$what: no painting to look at: $(grep -v '^progress' "$log" | tr '\n' '|')"
    cw=0
    return
  fi
  awk -v x="$cx" -v y="$cy" -v w="$cw" -v h="$ch" -v sw="$sw" -v sh="$sh" \
    'BEGIN { d = 2 * x + w - sw; e = 2 * y + h - sh; exit !(d >= -1 && d <= 1 && e >= -1 && e <= 1) }' ||
    fail "$what: the painting ${cw}x${ch}+${cx}+${cy} is not centred in ${sw}x${sh}"
  convert "$grab" -crop "${cw}x${ch}+${cx}+${cy}" +repage "$grab.canvas.png"
  while IFS= read -r photo; do
    correlation=$(correlation "$grab.canvas.png" "$photo")
    best=$(awk -v c="$correlation" -v b="$best" 'BEGIN { print (c > b ? c : b) }')
  done <<<"$photos"
  echo "$what: painting ${cw}x${ch}+${cx}+${cy} in ${sw}x${sh}, correlation with the photograph $best"
  awk -v c="$best" 'BEGIN { exit !(c > 0.3) }' ||
    fail "$what: the grab does not show the painting where it is said to lie (correlation $best)"
}

# --- 1. Full screen on a bare X server, the data folder moved ---
earlier_run "$work/before"
moved="$work/moved"
rm -rf "$moved"
mkdir -p "$moved"
mv "$work/before/data" "$moved/data"
SCREEN=1920x1080 SHOW_ARGS="--fullscreen --speed high" session "$moved/data" "$work/fullscreen.out" -- \
  --wait "painted 1" --wait "controls hidden 1" --geometry "$work/fullscreen.geometry" --grab "$work/fullscreen.png" \
  --click 960 540 --wait "controls shown 2" --click-said back --wait "selection Photos Selected: 2"
status=$?
[ "$status" -eq 0 ] || fail "the full-screen session ended with status $status"
geometry=$(awk -F: '/Absolute upper-left X|Absolute upper-left Y|Width|Height/ { gsub(/ /, "", $2); printf "%s ", $2 }' \
  "$work/fullscreen.geometry" 2>/dev/null)
[ "$geometry" = "0 0 1920 1080 " ] || fail "the full-screen window is at X Y W H $geometry, not 0 0 1920 1080"
grep -qx "window 1920 1080" "$work/fullscreen.out" || fail "the program did not lay the window out at 1920 x 1080"
[ "$(width_of "$work/fullscreen.png" 2>/dev/null)" = 1920 ] || fail "the grab of the full-screen window is not 1920 wide"
placed "$work/fullscreen.out" 1920 1080 "$work/fullscreen.png" "full screen"
[ "$cw" -gt 240 ] || fail "the painting did not grow with the screen (${cw} wide)"
grep -q "^picture 1 $moved/data/Documents/iPadImages/" "$work/fullscreen.out" ||
  fail "the moved folder's pictures did not play: $(grep '^picture ' "$work/fullscreen.out" | head -n1)"

# --- 2. A window resized up to 3840 x 2160 ---
# At high speed the next picture's change may begin before the grab on a slow machine (3 s after a
# painting's end): a second grab is taken as soon as the second painting has ended, and the first grab is
# looked at only if the show's last step said before the line count taken a second after it is a painting's
# end (the program says a new picture at its next look, a tenth of a second after its change has begun).
earlier_run "$work/large"
out="$work/large_window.out"
SCREEN=3840x2160 SHOW_ARGS="--speed high" session "$work/large/data" "$out" -- \
  --wait "painted 1" --wait "controls hidden 1" --resize 3840 2160 \
  --until "awk '/^canvas / { w = \$4 } END { exit !(w > 240 * 3.7) }' '$out'" \
  --pause 1 --grab "$work/large_window.png" --pause 1 --until "wc -l <'$out' >'$work/large_window.lines'" \
  --wait "painted 2" --grab "$work/large_window2.png"
status=$?
[ "$status" -eq 0 ] || fail "the large window session ended with status $status"
still() {  # still LOG LINES-FILE
  awk -v n="$(cat "$2" 2>/dev/null || echo 0)" 'NR <= n && /^(picture|painted) / { last = $1 }
    END { exit !(last == "painted") }' "$1"
}
if still "$out" "$work/large_window.lines"; then
  placed "$out" 3840 2160 "$work/large_window.png" "window resized up"
else
  placed "$out" 3840 2160 "$work/large_window2.png" "window resized up (at the second painting's end)"
fi
# The painting grows with the window: 3840 / 1024 times its size at 1024 x 768.
[ "$cw" -eq 900 ] || fail "the painting is ${cw} wide in the 3840 x 2160 window, not 240 x 3.75 = 900"

finish window_screen_test
