#!/usr/bin/env bash
# lumavista-show in a real window on a private X server: the show goes on after the about panel, and a
# log-out while Start's photo query is pending leaves the user on the chooser.
#
# 1. About over a finished painting. Two small device pictures at high speed: while the second is painted
#    a click brings the controls, and the painting ends under them. The gear, "About Lumavista Show" and OK
#    (about.png is a grab of the open panel); then, with no further click, the next picture is painted.
# 2. About left open while the show goes on behind it, a painting's flight into the strip among them; then
#    OK (the show goes on) or SIGTERM with About still up (an orderly end, the settings saved).
# 3. Log out with Start's query pending. A stored login, no remembered albums, and a fake server whose photo
#    query answers 8 s late: the start panel's button opens the chooser, "Start Slideshow" asks for the
#    photos (the busy sign beside it turns), and "Log out" is clicked at once. The session file goes, the
#    busy sign stops, and when the late reply has come and been dropped the chooser is still on screen
#    (logout.png): no show was opened.
#
#   window_show_flow_test.sh LUMAVISTA_SHOW X11_CLOSE SOURCE_ROOT [FAKE_FACEBOOK_SERVER]
#
# Status 77 (skipped) when the X tools are missing (scripts/setup.sh installs them).
set -u
# shellcheck source=app/main/window_session.sh
source "$3/app/main/window_session.sh"

# --- About over a finished painting ---
# The click must land while the second picture is painted; on a loaded machine the painting can end before
# the click comes through the X server. Such a run proves nothing either way: it is run again (three tries).
about_over_finished_painting() {
  about="$work/about"
  rm -rf "$about"
  local documents="$about/data/Documents"
  # Large enough that a click lands while the second is painted, small enough to keep the session short.
  earlier_run_with_photos "$documents" 320x240 "$root"
  # High speed: 3 s between paintings.
  perl -0pi -e 's|(<key>Speed</key><integer>)\d+|${1}2|' "$documents/Settings.plist"
  log="$about/window.out"
  session "$about/data" "$log" -- \
    --wait "painted 1" --wait "controls hidden 1" \
    --until "sed -n '/^picture 2 /,\$p' '$log' | grep -q '^progress '" --click 150 400 --wait "controls shown 2" \
    --wait "painted 2" --pause 1 --click-said gear --wait "setting about " --click-said "setting about" \
    --wait "about ok " --pause 1 --grab "$about/about.png" --click-said "about ok" \
    --wait "painted 3" --close "$x11_close"
}
for try in 1 2 3; do
  about_over_finished_painting
  status=$?
  # Where the second painting ended: under the controls (up), or before the click brought them (down).
  ended=$(awk '/^controls shown 2$/ { up = 1 } /^controls hidden 2$/ { up = 0 }
               /^painted 2$/ { print (up ? "up" : "down"); exit }' "$log")
  [ "$status" -eq 0 ] && [ "$ended" = down ] || break
  echo "About over a finished painting, try $try: the second painting ended before the click came; again"
done
[ "$status" -eq 0 ] || fail "the About session ended with status $status: $(tr '\n' '|' <"$log")"
# The painting ended with the controls up, and no click came after OK.
[ "$ended" = up ] || fail "the second painting did not end under the controls: $(tr '\n' '|' <"$log")"
[ -f "$about/about.png" ] || fail "no grab of the about panel"
grep -q '^picture 3 ' "$log" || fail "no next picture after About"

# --- About left open while the show goes on behind it ---
# Two small pictures at high speed, a click while the first painting stands (the show holds under the
# controls), the gear and About. The show goes on behind About: the third painting starts the round again,
# and its flight into the emptied strip brings the controls up by a tap of its own, which About holds back.
# The fourth painting comes after it; then OK and the show goes on (a fifth), or SIGTERM with About still up
# ends the run in order, the settings saved.
for ending in ok term; do
  left="$work/about-left-$ending"
  rm -rf "$left"
  earlier_run_with_photos "$left/data/Documents" 320x240 "$root"
  perl -0pi -e 's|(<key>Speed</key><integer>)\d+|${1}2|' "$left/data/Documents/Settings.plist"
  log="$left/window.out"
  if [ "$ending" = ok ]; then
    last=(--click-said "about ok" --wait "painted 5" --stop)
  else
    last=(--pause 1 --grab "$left/about-left.png" --stop)
  fi
  session "$left/data" "$log" -- \
    --wait "painted 1" --wait "controls hidden 1" --click 150 400 --wait "controls shown 2" --click-said gear \
    --wait "setting about " --click-said "setting about" --wait "about ok " --wait "painted 4" "${last[@]}"
  status=$?
  [ "$status" -eq 0 ] || fail "About left open ($ending) ended with status $status: $(tr '\n' '|' <"$log")"
  grep -qx "settings saved" "$log" || fail "About left open ($ending): the settings were not saved"
done

# --- Log out with Start's query pending ---
if [ -n "$fake_facebook" ]; then
  start_fake fake_logout --fail facebook.fql.multiquery delay:8000 "from photo where aid"
  logout="$work/logout"
  rm -rf "$logout"
  seen_before "$logout/data"
  stored_login "$logout/data"
  mkdir -p "$logout/pictures"
  log="$logout/window.out"
  session "$logout/data" "$log" \
    LUMAVISTA_FACEBOOK_API_URL="$api" LUMAVISTA_FACEBOOK_LOGIN_URL="$login" LUMAVISTA_NETWORK_PROBE_URL="${api%/api}/ping" \
    XDG_PICTURES_DIR="$logout/pictures" -- \
    --wait "panel " --pause 1 --click-said panel --wait "chooser " --wait "album " --wait "login " --pause 1 \
    --until "wc -l <'$log' >'$logout/start-line'" --click-said chooser \
    --until "tail -n +\$((\$(cat '$logout/start-line') + 1)) '$log' | grep -qx 'chooser busy 1'" --click-said login \
    --until "tail -n +\$((\$(cat '$logout/start-line') + 1)) '$log' | grep -qx 'chooser busy 0'" \
    --until "grep -q 'facebook.fql.multiquery ended with its login' '$logout/window.err'" --pause 1 \
    --grab "$logout/logout.png" \
    --close "$x11_close" 2>"$logout/window.err"
  status=$?
  [ "$status" -eq 0 ] || fail "the log-out session ended with status $status: $(tr '\n' '|' <"$log") $(tail -n 20 "$logout/window.err")"
  [ -f "$logout/data/facebook-session.json" ] && fail "the session file is still there after the log-out"
  # The demo show behind the start panel says its own pictures, and the chooser's busy sign turns while its
  # albums are awaited: only the lines after the click on Start count.
  after_start=$(tail -n +$(($(cat "$logout/start-line") + 1)) "$log")
  grep -q '^picture ' <<<"$after_start" && fail "a show was opened after the log-out: $(tr '\n' '|' <"$log")"
  grep -q '^show left' <<<"$after_start" && fail "the chooser was left"
  [ "$(grep '^chooser busy ' <<<"$after_start" | tail -n1)" = "chooser busy 0" ] || fail "the busy sign turns on"
  [ -f "$logout/logout.png" ] || fail "no grab of the chooser after the log-out"
  # The log-out ends Start's query at once: no reply of it comes to be dropped.
  grep -q 'given up is dropped' "$logout/window.err" && fail "Start's query ran on after the log-out"
  stop_fake
fi

finish "window show flow"
