#!/usr/bin/env bash
# lumavista-show in a real window on a private X server, with the real engine: a data folder as an earlier
# run leaves it (two demo photographs imported as device pictures, the device source chosen) goes through
# the album chooser straight to the slideshow, which paints the first picture. Once the controls that fly
# in after the first painting have gone again, a grab of the window shows the painting in the canvas area
# (not uniform; grey 32 x 24 thumbnails of the canvas area and of the photograph correlate above 0.3); a
# click shows the controls and a second grab shows them; a close request ends the program cleanly with the
# settings saved. A second, shorter run at high speed over small pictures goes past the show's
# wrap-around and checks a grab taken after it. A third paints in pen and ink and measures the contrast of
# the Effect sub-menu's captions on a grab of the open menu.
#
#   window_test.sh LUMAVISTA_SHOW X11_CLOSE SOURCE_ROOT [FAKE_FACEBOOK_SERVER]
#
# With FAKE_FACEBOOK_SERVER, short Facebook journeys follow (see their sections).
#
# Every session waits on what the program says, not on the clock (see session below): a slow machine makes
# it slower, never fails it, and a painting that stops coming fails it.
#
# Status 77 (skipped) when the X tools are missing (scripts/setup.sh installs them).
set -u
# shellcheck source=app/main/window_session.sh
source "$3/app/main/window_session.sh"
data="$work/data"
rm -rf "$data"
documents="$data/Documents"
mkdir -p "$documents/iPadImages"

# --- The data folder of an earlier run ---
photos=("$root/resources/demo/coffee.png" "$root/resources/demo/chelsea.png")
# Small enough to be painted at its own size, which keeps the test quick in the sanitizer tree.
earlier_run_with_photos "$documents" 480x360 "$root"
settings_before=$(stat -c %Y.%s "$documents/Settings.plist")

# --- The window ---
session "$data" "$work/window.out" -- \
  --wait "painted 1" --wait "controls hidden 1" --grab "$work/show_painted.png" \
  --click 150 400 --wait "controls shown 2" --pause 1 --grab "$work/show_controls.png" \
  --close "$x11_close"
status=$?
[ "$status" -eq 0 ] || fail "the window session ended with status $status"
grep -qx "terminating" "$work/window.out" || fail "the close request did not reach the delegate"
grep -qx "settings saved" "$work/window.out" || fail "the settings were not saved at the end"
[ -f "$documents/Settings.plist" ] && [ "$(stat -c %Y.%s "$documents/Settings.plist")" != "$settings_before" ] ||
  fail "Settings.plist was not written again"

# --- The pictures ---
read -r _ cx cy cw ch < <(grep '^canvas ' "$work/window.out" | head -n1)
photo=$(grep -m1 '^picture 1 ' "$work/window.out" | cut -d' ' -f3-)
if [ -z "${cw:-}" ] || [ -z "$photo" ] || [ ! -f "$work/show_painted.png" ]; then
  fail "no painting to look at: $(tr '\n' '|' <"$work/window.out")"
else
  convert "$work/show_painted.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage "$work/canvas_area.png"
  spread=$(convert "$work/canvas_area.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)
  awk -v s="$spread" 'BEGIN { exit !(s > 0.03) }' || fail "the canvas area is uniform (deviation $spread)"
  correlation=$(correlation "$work/canvas_area.png" "$photo")
  echo "canvas area ${cw}x${ch}+${cx}+${cy}: grey deviation $spread, correlation with the photograph $correlation"
  awk -v c="$correlation" 'BEGIN { exit !(c > 0.3) }' || fail "the painting does not follow the photograph (correlation $correlation)"
fi
if [ -f "$work/show_controls.png" ] && [ -f "$work/show_painted.png" ]; then
  # The controls (navigation bar, option menu, play panel) change a good part of the window.
  changed=$(pixels_changed "$work/show_painted.png" "$work/show_controls.png")
  echo "pixels changed by the controls: $changed"
  awk -v c="$changed" 'BEGIN { exit !(c > 20000) }' || fail "the controls do not show (only $changed pixels changed)"
else
  fail "no screenshot with the controls"
fi

# A copy of the first run's data folder in DIR/data, its list of imported photos naming them in the copy's
# own picture folder, and the show's integer setting KEY set to VALUE.
copy_data() {  # copy_data DIR KEY VALUE
  rm -rf "$1"
  mkdir -p "$1"
  cp -r "$data" "$1/data"
  sed -i "s|$documents/|$1/data/Documents/|g" "$1/data/Documents/ipadimages.plist"
  # The first run stored the settings again, one value a line.
  perl -0pi -e "s|(<key>$2</key>\\s*<integer>)\\d+|\${1}$3|" "$1/data/Documents/Settings.plist"
  grep -qz "<key>$2</key>\\s*<integer>$3<" "$1/data/Documents/Settings.plist" || fail "the setting $2 was not set to $3"
}

# --- Past a wrap-around ---
# The same two pictures, made small (three paintings take seconds, even in the sanitizer tree), at high
# speed (3 s between paintings): the show paints both, starts over by itself and paints the first again;
# a grab taken after that third painting shows a painting, not a black canvas.
wrap="$work/wrap"
copy_data "$wrap" Speed 2
for picture in "$wrap"/data/Documents/iPadImages/*.jpg; do convert "$picture" -resize 160x120 "$picture"; done
session "$wrap/data" "$wrap/window.out" -- --wait "painted 3" --pause 2 --grab "$wrap/after_wrap.png"
status=$?
[ "$status" -eq 0 ] || fail "the wrap-around session ended with status $status"
[ "$(grep -c '^picture ' "$wrap/window.out")" -ge 3 ] || fail "the show did not start over after its last picture"
read -r _ wx wy ww wh < <(grep '^canvas ' "$wrap/window.out" | head -n1)
if [ -z "${ww:-}" ] || [ ! -f "$wrap/after_wrap.png" ]; then
  fail "no grab after the wrap-around: $(tr '\n' '|' <"$wrap/window.out")"
else
  wrap_spread=$(convert "$wrap/after_wrap.png" -crop "${ww}x${wh}+${wx}+${wy}" +repage -colorspace Gray \
    -format '%[fx:standard_deviation] %[fx:mean]' info:)
  echo "canvas area after the wrap-around: grey deviation and mean $wrap_spread"
  awk -v s="$wrap_spread" 'BEGIN { split(s, v, " "); exit !(v[1] > 0.03 && v[2] > 0.05) }' ||
    fail "the canvas is blank after the wrap-around ($wrap_spread)"
fi

# --- The option menu over a pen-and-ink painting ---
# The first picture painted in pen and ink (light paper, dark lines); a click shows the controls, a click on
# Effect opens its sub-menu, and a grab of it (effect_menu.png) has every caption of the sub-menu standing
# out at least 4.5 : 1 from the pixels around it (scripts/text-contrast.py, on the grab's pixels).
ink="$work/ink"
copy_data "$ink" PaintStyle 14
session "$ink/data" "$ink/window.out" -- \
  --wait "painted 1" --wait "controls hidden 1" --click 150 400 --wait "controls shown 2" --pause 1 \
  --click-said "menu 1" --wait "submenu 1" --pause 1 --grab "$ink/effect_menu.png"
status=$?
[ "$status" -eq 0 ] || fail "the pen-and-ink session ended with status $status"
captions=$(sed -n '/^submenu 1$/,$p' "$ink/window.out" | grep '^caption ' || true)
if [ ! -f "$ink/effect_menu.png" ] || [ "$(printf '%s\n' "$captions" | grep -c '^caption ')" -lt 6 ]; then
  fail "no grab of the Effect sub-menu with its captions: $(tr '\n' '|' <"$ink/window.out")"
else
  while read -r _ cx cy cw ch text; do
    read -r ratio _ <<<"$(python3 "$root/scripts/text-contrast.py" "$ink/effect_menu.png" "$cx" "$cy" "$cw" "$ch")"
    echo "Effect caption \"$text\": contrast ${ratio:-none}"
    awk -v r="${ratio:-0}" 'BEGIN { exit !(r >= 4.5) }' || fail "the Effect caption \"$text\" reads at ${ratio:-no} contrast over the pen-and-ink painting"
  done <<<"$captions"
fi

# --- Facebook: a failure at start-up, and no server at all ---
# 1. A stored login and a remembered album, no device pictures, and a server that answers the album query
#    with HTTP 500: the alert shows (fb_alert.png), and its OK opens the chooser (fb_chooser.png).
# 2. No Facebook server configured, but a connection-check address that answers: the start panel invites
#    to the user's own pictures only (nofb_panel.png), and its button opens the chooser without a greeting,
#    a login button or a Facebook tab (nofb_chooser.png), with the photo picker up. A click on the picker's
#    picture imports it, and one click on "Start Slideshow" (the picker still up) starts the show.
if [ -n "$fake_facebook" ]; then
  start_fake fake --fail facebook.fql.multiquery 500 "from album where owner"
  ping=${api%/api}/ping
  fb_data="$work/fb_data"
  rm -rf "$fb_data"
  seen_before "$fb_data"
  stored_login "$fb_data"
  remembered_albums "$fb_data" 11
  session "$fb_data" "$work/fb_window.out" \
    LUMAVISTA_FACEBOOK_API_URL="$api" LUMAVISTA_FACEBOOK_LOGIN_URL="$login" LUMAVISTA_NETWORK_PROBE_URL="$ping" -- \
    --wait "alert " --pause 1 --grab "$work/fb_alert.png" --click-said alert --wait "chooser " --pause 1 \
    --grab "$work/fb_chooser.png" --close "$x11_close"
  status=$?
  [ "$status" -eq 0 ] || fail "the Facebook failure journey ended with status $status: $(tr '\n' '|' <"$work/fb_window.out")"
  [ -f "$fb_data/facebook-session.json" ] || fail "the stored login was lost"
  [ -f "$fb_data/Documents/rememberData.plist" ] || fail "the remembered albums were lost"
  if [ -f "$work/fb_alert.png" ] && [ -f "$work/fb_chooser.png" ]; then
    changed=$(pixels_changed "$work/fb_alert.png" "$work/fb_chooser.png")
    echo "pixels changed from the alert to the chooser: $changed"
    awk -v c="$changed" 'BEGIN { exit !(c > 20000) }' || fail "the chooser did not follow the alert (only $changed pixels changed)"
  else
    fail "no screenshots of the alert and the chooser"
  fi

  nofb_data="$work/nofb_data"
  nofb_pictures="$work/nofb_pictures"
  rm -rf "$nofb_data" "$nofb_pictures"
  seen_before "$nofb_data"
  mkdir -p "$nofb_pictures"
  convert "${photos[0]}" -resize 480x360 -quality 95 "$nofb_pictures/coffee.jpg"
  session "$nofb_data" "$work/nofb_window.out" \
    LUMAVISTA_FACEBOOK_API_URL= LUMAVISTA_FACEBOOK_LOGIN_URL= LUMAVISTA_NETWORK_PROBE_URL="$ping" \
    XDG_PICTURES_DIR="$nofb_pictures" -- \
    --wait "panel " --pause 1 --grab "$work/nofb_panel.png" --click-said panel --wait "chooser " --pause 1 \
    --grab "$work/nofb_chooser.png" --wait "picker " --click-said picker --wait "selection Photos Selected: 1" \
    --click-said chooser --wait "/iPadImages/1.jpg" --close "$x11_close"
  status=$?
  [ "$status" -eq 0 ] || fail "the journey without a Facebook server ended with status $status: $(tr '\n' '|' <"$work/nofb_window.out")"
  [ -f "$work/nofb_panel.png" ] && [ -f "$work/nofb_chooser.png" ] || fail "no screenshots of the start panel and the chooser"
  # The demo pictures play behind the start panel: the show of the imported picture is its own.
  grep -q '^picture [0-9]* .*/iPadImages/1\.jpg$' "$work/nofb_window.out" ||
    fail "one click on Start Slideshow with the picker up did not start the show"
  stop_fake

  # --- Facebook: an album name with an emoji ---
  # A stored login and no album chosen yet: the chooser shows the user's albums, one of them named with an
  # emoji; its tile's name is drawn with the colour emoji font (colourful pixels below the frame, where a
  # missing glyph's box would be grey), grabbed as emoji_chooser.png.
  start_fake fake_emoji --album-name 12 "Winter 🎿 Trip"
  emoji_data="$work/emoji_data"
  rm -rf "$emoji_data"
  seen_before "$emoji_data"
  stored_login "$emoji_data"
  session "$emoji_data" "$work/emoji_window.out" \
    LUMAVISTA_FACEBOOK_API_URL="$api" LUMAVISTA_FACEBOOK_LOGIN_URL="$login" LUMAVISTA_NETWORK_PROBE_URL="${api%/api}/ping" -- \
    --wait "panel " --pause 1 --click-said panel --wait "chooser " --wait "album " --pause 1 --grab "$work/emoji_chooser.png" \
    --close "$x11_close"
  status=$?
  [ "$status" -eq 0 ] || fail "the emoji journey ended with status $status: $(tr '\n' '|' <"$work/emoji_window.out")"
  read -r _ ex ey ew eh _ < <(grep -F 'album ' "$work/emoji_window.out" | grep -F 'Winter 🎿 Trip' | head -n1)
  read -r _ sx sy sw sh _ < <(grep -F 'album ' "$work/emoji_window.out" | grep -F 'Summer' | head -n1)
  if [ -z "${eh:-}" ] || [ -z "${sh:-}" ] || [ ! -f "$work/emoji_chooser.png" ]; then
    fail "no tiles of the albums Summer and Winter 🎿 Trip: $(tr '\n' '|' <"$work/emoji_window.out")"
  else
    # The names lie below the 110-point frames. The name's pixels are mixes of the chooser's ground and the
    # text's colour (the pixel of Summer's name farthest from the ground); the emoji adds pixels of other
    # colours, which a missing glyph's box, drawn in the text's colour, would not.
    name_pixels() {  # name_pixels X Y W H: one "R G B" line per pixel of a tile's name
      convert "$work/emoji_chooser.png" -crop "$3x$(($4 - 110))+$1+$(($2 + 110))" +repage -depth 8 txt:- |
        awk 'NR > 1 { split($2, c, /[(),]/); print c[2], c[3], c[4] }'
    }
    ground=$(name_pixels "$sx" "$sy" "$sw" "$sh" | sort | uniq -c | sort -rn | head -n1 | awk '{ print $2, $3, $4 }')
    text=$(name_pixels "$sx" "$sy" "$sw" "$sh" | awk -v g="$ground" 'BEGIN { split(g, a, " ") }
      { d = ($1 - a[1]) ^ 2 + ($2 - a[2]) ^ 2 + ($3 - a[3]) ^ 2; if (d > best) { best = d; p = $0 } } END { print p }')
    other_colours() {  # pixels farther than 40 from every mix of the ground and the text's colour
      awk -v g="$ground" -v t="$text" 'BEGIN { split(g, a, " "); split(t, b, " "); for (i = 1; i <= 3; i++) { e[i] = b[i] - a[i]; ee += e[i] ^ 2 } }
        { s = 0; for (i = 1; i <= 3; i++) s += ($i - a[i]) * e[i]; s = ee > 0 ? s / ee : 0; s = s < 0 ? 0 : s > 1 ? 1 : s
          d = 0; for (i = 1; i <= 3; i++) d += ($i - a[i] - s * e[i]) ^ 2; if (d > 1600) n++ } END { print n + 0 }'
    }
    plain=$(name_pixels "$sx" "$sy" "$sw" "$sh" | other_colours)
    emoji=$(name_pixels "$ex" "$ey" "$ew" "$eh" | other_colours)
    echo "pixels of other colours than the text's: $plain in Summer's name, $emoji in Winter 🎿 Trip's"
    [ "$plain" -le 2 ] && [ "$emoji" -ge 20 ] || fail "the emoji in the album name is not drawn in colour ($emoji pixels of its own colours, $plain in a plain name)"
  fi
  stop_fake

  # --- Facebook: the first click after a cancelled login ---
  # No stored login: the start panel's button opens the login in the browser, a stand-in for xdg-open that
  # takes the input focus with a window of its own and follows the login page, which the user cancels. The
  # application says so ("notice Not logged in" on its output) and opens the chooser (cancel_notice.png);
  # there the first click on "Log in" (the window focused by that very click, as a window manager does)
  # opens the login again.
  start_fake fake_cancel --login refuse
  cancel_data="$work/cancel_data"
  browser="$work/browser"
  rm -rf "$cancel_data" "$browser"
  seen_before "$cancel_data"
  mkdir -p "$browser"
  cat >"$browser/xdg-open" <<'BROWSER'
#!/usr/bin/env bash
echo "$1" >>"$(dirname "$0")/opened"
xclock -geometry 200x200+1060+800 &
window=$(xdotool search --sync --onlyvisible --pid $! | head -n1)
[ -n "$window" ] && xdotool windowfocus --sync "$window"
python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=10).read()' "$1"
BROWSER
  chmod +x "$browser/xdg-open"
  session "$cancel_data" "$work/cancel_window.out" \
    PATH="$browser:$PATH" LUMAVISTA_FACEBOOK_API_URL="$api" LUMAVISTA_FACEBOOK_LOGIN_URL="$login" \
    LUMAVISTA_NETWORK_PROBE_URL="${api%/api}/ping" -- \
    --wait "panel " --pause 1 --click-said panel --wait "login " --pause 1 --grab "$work/cancel_notice.png" \
    --focus-click-said login --until "[ \$(cat '$browser/opened' 2>/dev/null | wc -l) -ge 2 ]" --close "$x11_close"
  status=$?
  [ "$status" -eq 0 ] || fail "the cancelled-login journey ended with status $status: $(tr '\n' '|' <"$work/cancel_window.out")"
  opened=$(grep -c . "$browser/opened" 2>/dev/null)
  echo "logins opened in the browser: ${opened:-0}"
  [ "${opened:-0}" -eq 2 ] || fail "the first click after the cancelled login was not acted on (${opened:-0} logins opened)"
  grep -qx "notice Not logged in" "$work/cancel_window.out" || fail "the cancelled login's notice was not announced"
  stop_fake
fi

# --- Facebook: a slow photo host ---
# A stored login and two remembered albums (three photos), and a photo host that answers only after two
# minutes (each photo may take one). While the first photo is awaited the busy indicator in sight turns
# (of six grabs 0.3 to 0.9 s apart, at least two differ from the one before where it is:
# slow_busy_1..6.png), a click brings the navigation bar (slow_controls.png), and its "Back to Albums" opens
# the chooser at once (slow_chooser.png), long before any photo has come.
slow_photo_host_journey() {
  start_fake fake_slow --delay-images 120000
  local slow_data="$work/slow_data"
  rm -rf "$slow_data"
  seen_before "$slow_data"
  stored_login "$slow_data"
  remembered_albums "$slow_data" 11 12
  session "$slow_data" "$work/slow_window.out" \
    LUMAVISTA_FACEBOOK_API_URL="$api" LUMAVISTA_FACEBOOK_LOGIN_URL="$login" \
    LUMAVISTA_NETWORK_PROBE_URL="${api%/api}/ping" LUMAVISTA_FACEBOOK_PHOTO_TIMEOUT=120 -- \
    --wait "busy " --pause 1 --grab "$work/slow_busy_1.png" --pause 0.3 --grab "$work/slow_busy_2.png" \
    --pause 0.45 --grab "$work/slow_busy_3.png" --pause 0.6 --grab "$work/slow_busy_4.png" \
    --pause 0.75 --grab "$work/slow_busy_5.png" --pause 0.9 --grab "$work/slow_busy_6.png" \
    --click 150 400 --wait "controls shown 1" --wait "back " --pause 1 --grab "$work/slow_controls.png" \
    --click-said back --wait "show left 1" --pause 1 --grab "$work/slow_chooser.png" --close "$x11_close"
  local status=$?
  [ "$status" -eq 0 ] || fail "the slow photo host journey ended with status $status: $(tr '\n' '|' <"$work/slow_window.out")"
  grep -q '^painted ' "$work/slow_window.out" && fail "a photo was painted although none had come"
  # While the photo is awaited a tap shows the navigation bar alone: no menu button is said to be there.
  sed -n '/^controls shown 1$/,/^show left 1$/p' "$work/slow_window.out" | grep -q '^menu ' &&
    fail "menu buttons were announced while only the navigation bar shows"
  local bx by bw bh
  read -r _ bx by bw bh < <(grep '^busy ' "$work/slow_window.out" | head -n1)
  if [ -z "${bh:-}" ] || [ ! -f "$work/slow_busy_6.png" ]; then
    fail "no grabs of the busy indicator: $(tr '\n' '|' <"$work/slow_window.out")"
  else
    # Six grabs: a turning indicator differs between most of them, a still one between none. It turns once
    # a second, so a grab that takes half a second on a loaded machine would bring a half-second pause round
    # to the same spoke every time: the pauses differ by more than a spoke's step, so that at most two of
    # the five gaps can come round to their starting spoke, whatever a grab takes. Two changes suffice.
    local turns=0 a b changed i
    for i in 1 2 3 4 5 6; do
      convert "$work/slow_busy_$i.png" -crop "${bw}x${bh}+${bx}+${by}" +repage "$work/slow_busy_crop_$i.png"
    done
    for a in 1 2 3 4 5; do
      b=$((a + 1))
      changed=$(pixels_changed "$work/slow_busy_crop_$a.png" "$work/slow_busy_crop_$b.png")
      echo "busy indicator pixels changed from grab $a to $b: $changed"
      awk -v c="$changed" 'BEGIN { exit !(c > 20) }' && turns=$((turns + 1))
    done
    [ "$turns" -ge 2 ] || fail "the busy indicator does not turn while the photo is awaited"
  fi
  if [ -f "$work/slow_controls.png" ] && [ -f "$work/slow_chooser.png" ]; then
    changed=$(pixels_changed "$work/slow_controls.png" "$work/slow_chooser.png")
    echo "pixels changed from the waiting show to the chooser: $changed"
    awk -v c="$changed" 'BEGIN { exit !(c > 20000) }' || fail "\"Back to Albums\" did not open the chooser (only $changed pixels changed)"
  else
    fail "no screenshots of the controls and the chooser over the slow photo host"
  fi
  stop_fake
}
if [ -n "$fake_facebook" ]; then
  slow_photo_host_journey
fi

finish lumavista-show
