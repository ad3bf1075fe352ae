# Sourced by the window tests, whose arguments it reads (LUMAVISTA_SHOW X11_CLOSE SOURCE_ROOT
# [FAKE_FACEBOOK_SERVER], as show, x11_close, root and fake_facebook): the private X server sessions and
# the checks they share.
# Exits with status 77 (skipped) when the X tools are missing (scripts/setup.sh installs them).
#
# Every session waits on what the program says, not on the clock (see session below): a slow machine makes
# it slower, never fails it, and a painting that stops coming fails it.
show=$1
x11_close=$2
root=$3
fake_facebook=${4:-}

# shellcheck source=app/main/earlier_run_stores.sh
source "$root/app/main/earlier_run_stores.sh"
# shellcheck source=app/main/test_environment.sh
source "$root/app/main/test_environment.sh"
for tool in Xvfb xdotool xwd convert compare python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
# A failed run keeps its work folder for a look: in the build tree, beside the program, never in TMPDIR.
work=${TEST_OUTPUT_DIR:-$(mktemp -d "$(dirname "$show")/$(basename "$0" .sh).XXXXXX")}
mkdir -p "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# pixels_changed A B: how many pixels of the two pictures differ by more than 8 %.
pixels_changed() {
  compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | cut -d' ' -f1
}

# correlation A B: how closely two pictures follow each other: the Pearson correlation (-1 to 1) of the grey
# values of their 32 x 24 thumbnails.
correlation() {
  local grey="-colorspace Gray -resize 32x24! -depth 8 -compress none pgm:-"
  # shellcheck disable=SC2086 # grey is split into convert's options
  paste <(convert "$1" $grey | tail -n +4 | tr -s ' \n' '\n' | grep .) \
        <(convert "$2" $grey | tail -n +4 | tr -s ' \n' '\n' | grep .) |
    awk '{ n++; sx += $1; sy += $2; sxx += $1 * $1; syy += $2 * $2; sxy += $1 * $2 }
         END { d = sqrt((n * sxx - sx * sx) * (n * syy - sy * sy)); print (d > 0 ? (n * sxy - sx * sy) / d : 0) }'
}

# How long the program may say nothing while a session waits on it. The program says each step of the
# show ("picture N", "painted N", ...) and a painting's progress every 5 % ("progress P"), so the limit
# restarts all along a painting: a machine many times slower only spaces the lines out, and a painting
# that stops (or never starts) fails the wait one limit after the last line.
quiet=120

# session DATA LOG [VAR=VALUE...] -- ACTION...: the application on a private X server with the data folder
# DATA, its standard output in LOG, the environment VAR=VALUE added, driven by the actions of
# scripts/x11-session.sh. A journey waits with --wait on the line it needs (never with a --pause of its
# own length) and gives no limit: the quiet limit above is every wait's limit. SCREEN (1280x1024 unless set)
# is the X server's size; SHOW_ARGS (words, none unless set) are the program's arguments.
session() {
  local data=$1 log=$2
  shift 2
  local vars=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    vars+=("$1")
    shift
  done
  shift
  # The window's leak checker would report the X libraries' lifetime caches.
  # shellcheck disable=SC2086 # SHOW_ARGS is split into words
  env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" LUMAVISTA_DATA_DIR="$data" SDL_AUDIODRIVER=dummy \
    "${vars[@]}" bash "$root/scripts/x11-session.sh" --screen "${SCREEN:-1280x1024}" --timeout "$quiet" --log "$log" \
    "$@" -- "$show" ${SHOW_ARGS:-}
}

# start_fake NAME ARGS...: the fake Facebook server run with ARGS in the background (fake_pid), its output in
# NAME.out; once it has said where it listens (or ended, or said nothing for the quiet limit), api and
# login hold its addresses. stop_fake ends it.
start_fake() {
  local out="$work/$1.out"
  shift
  "$fake_facebook" "$@" >"$out" 2>"${out%.out}.err" &
  fake_pid=$!
  local started=$SECONDS
  while ! grep -q '^login ' "$out" 2>/dev/null && kill -0 "$fake_pid" 2>/dev/null && [ $((SECONDS - started)) -lt "$quiet" ]; do
    sleep 0.1
  done
  api=$(sed -n 's/^api //p' "$out")
  login=$(sed -n 's/^login //p' "$out")
}
stop_fake() {
  kill "$fake_pid" 2>/dev/null
  wait "$fake_pid" 2>/dev/null
}

seen_before() {  # seen_before DATA-FOLDER: a data folder of an earlier run of this version
  mkdir -p "$1/Documents"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>Version</key><string>1.11</string></dict></plist>\n' \
    >"$1/Documents/VersionInfo.plist"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>HintDialogsConfigured</key><string>YES</string></dict></plist>\n' \
    >"$1/Documents/HintDialogSettings.plist"
}
stored_login() {  # stored_login DATA-FOLDER: the fake server's user logged in by an earlier run
  printf '{"uid":"1001","session_key":"session-from-login","expires":0}' >"$1/facebook-session.json"
  chmod 600 "$1/facebook-session.json"
}
remembered_albums() {  # remembered_albums DATA-FOLDER ALBUM-ID...: the albums an earlier run's user chose
  local data=$1 ids=
  shift
  for id in "$@"; do ids+="<string>$id</string>"; done
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>UserId</key><string>1001</string><key>arrayofalbum</key><array>%s</array></dict></plist>\n' \
    "$ids" >"$data/Documents/rememberData.plist"
}

# finish NAME: the test's verdict; the work folder is removed when every check passed (and no
# TEST_OUTPUT_DIR asked to keep it).
finish() {
  [ -z "${TEST_OUTPUT_DIR:-}" ] && [ "$failures" -eq 0 ] && rm -rf "$work"
  [ "$failures" -eq 0 ] && echo "$1: all window checks passed"
  exit $((failures > 0))
}
