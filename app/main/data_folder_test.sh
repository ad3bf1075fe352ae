#!/usr/bin/env bash
# lumavista-show and its data folder, run as a user would: a Documents that is a link is moved aside and
# nothing is written through it; SIGTERM or SIGHUP at any moment of a run ends it in order (status 0, nothing
# half-written, the stored settings never replaced by values the run did not load, only written frames and
# strips announced). Waits are watchdogs, never what is asserted.
#
#   data_folder_test.sh LUMAVISTA_SHOW
set -u
show=$1
# shellcheck source=app/main/test_environment.sh
source "$(dirname "${BASH_SOURCE[0]}")/test_environment.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
export SDL_AUDIODRIVER=dummy
data=$work/data
outside=$work/outside

# What a folder holds: every entry with its kind, size and checksum (links as links).
listing() {
  (cd "$1" && find . -printf '%p %y %s %l\n' | sort && find . -type f -exec sha1sum {} + | sort)
}

# A stored Settings.plist with the speed "high" (2), a property list that is whole.
speed_is_high() { tr -d ' \t\n' <"$data/Documents/Settings.plist" | grep -q '<key>Speed</key><integer>2</integer>'; }

# --- Documents as a link to a folder of the user's ---
mkdir -p "$data" "$outside"
echo "the user's" >"$outside/canary.txt"
echo "the user's own" >"$outside/Settings.plist"
ln -s "$outside" "$data/Documents"
before=$(listing "$outside")
LUMAVISTA_DATA_DIR="$data" timeout 300 "$show" --offscreen --seconds 2 --out "$work/frames" --speed high \
  >"$work/out" 2>"$work/err" || fail "the run with a linked Documents failed: $(tail -n3 "$work/err")"
[ "$(listing "$outside")" = "$before" ] || fail "the folder behind the link changed"
[ -L "$data/Documents.moved-aside" ] && [ "$(readlink "$data/Documents.moved-aside")" = "$outside" ] ||
  fail "the link was not moved aside"
[ -d "$data/Documents" ] && [ ! -L "$data/Documents" ] || fail "no private Documents made"
[ "$(grep -c "moved aside" "$work/err")" -eq 1 ] || fail "not one log line for the link: $(cat "$work/err")"
[ -s "$data/Documents/Settings.plist" ] && speed_is_high || fail "the settings were not stored in the private Documents"

# --- SIGTERM, and SIGHUP (the terminal closed), at several moments, the first half second included ---
for signal in TERM HUP; do
  for delay in 0.05 0.1 0.2 0.35 0.5 0.8 1.2 2.5; do
    rm -rf "$work/frames"
    state=$(listing "$data")
    # With the two signals' default actions whatever this script was started with: a program started with
    # SIGHUP ignored (under nohup) rightly leaves it ignored, and a background job may start with any of
    # them ignored.
    LUMAVISTA_DATA_DIR="$data" env --default-signal=TERM,HUP "$show" --offscreen --seconds 60 --out "$work/frames" \
      >"$work/out" 2>"$work/err" &
    pid=$!
    sleep "$delay"
    kill -"$signal" "$pid"
    # A watchdog: a run that does not end within a minute is stopped and counted as a failure.
    for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid"
      fail "SIG$signal after ${delay}s: the run did not end"
    fi
    wait "$pid"
    status=$?
    if [ "$status" -eq $((128 + $(kill -l "$signal"))) ]; then
      # Killed before the program began: then nothing may have happened.
      [ ! -s "$work/out" ] && [ "$(listing "$data")" = "$state" ] || fail "SIG$signal after ${delay}s: killed midway"
    elif [ "$status" -ne 0 ]; then
      fail "SIG$signal after ${delay}s: status $status: $(tail -n3 "$work/err")"
    fi
    grep -q '^launched$' "$work/out" && ! grep -q '^settings saved$' "$work/out" &&
      fail "SIG$signal after ${delay}s: launched but the settings were not saved"
    # Only what was written is announced.
    while read -r what path; do
      [ -s "$path" ] || fail "SIG$signal after ${delay}s: announced $what $path, which is not there"
    done < <(grep -E '^(frame|strip) ' "$work/out")
    [ -z "$(find "$data" -name '.*.tmp-*')" ] || fail "SIG$signal after ${delay}s: a temporary file was left"
    for store in "$data"/Documents/*.plist; do
      [ -e "$store" ] || continue
      tail -c 20 "$store" | grep -q '</plist>' || fail "SIG$signal after ${delay}s: $(basename "$store") is not whole"
    done
    speed_is_high || fail "SIG$signal after ${delay}s: the stored speed was replaced"
    [ "$(listing "$outside")" = "$before" ] || fail "SIG$signal after ${delay}s: the outside folder changed"
  done
done

# --- A zero byte in a text, then in a key, of every store the program writes ---
# Each launch finds every store damaged: it ends in order (status 0), says one line naming each file,
# keeps its bytes as a copy and starts the store anew from the defaults. The second damage keeps its own
# copy beside the first.
damaged=$work/damaged
LUMAVISTA_DATA_DIR="$damaged" timeout 300 "$show" --offscreen --seconds 1 --out "$work/frames" --speed high >/dev/null 2>"$work/err" ||
  fail "the first launch failed: $(tail -n3 "$work/err")"
stores=$(cd "$damaged/Documents" && ls -- *.plist)
[ "$(printf '%s\n' "$stores" | wc -l)" -ge 6 ] || fail "the first launch wrote only: $stores"
number=0
for where in string key; do
  number=$((number + 1))
  copy=.damaged
  [ "$number" -eq 1 ] || copy=.damaged-$number
  for store in $stores; do
    sed -i "0,/<$where>\(.\)/s//<$where>\1\x00/" "$damaged/Documents/$store"
    cp "$damaged/Documents/$store" "$work/$store.$where"
  done
  LUMAVISTA_DATA_DIR="$damaged" timeout 300 "$show" --offscreen --seconds 1 --out "$work/frames" >/dev/null 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "a zero byte in a $where: status $status: $(tail -n3 "$work/err")"
  for store in $stores; do
    [ "$(grep -c "damaged store: .*/$store: .*kept as $store$copy" "$work/err")" -eq 1 ] ||
      fail "a zero byte in a $where of $store: not one line naming it: $(cat "$work/err")"
    cmp -s "$work/$store.$where" "$damaged/Documents/$store$copy" || fail "a zero byte in a $where of $store: no copy"
    # Every store starts anew (a damaged data-version file counts as current: nothing was emptied).
    [ "$(tr -d '\0' <"$damaged/Documents/$store" | wc -c)" -eq "$(wc -c <"$damaged/Documents/$store")" ] ||
      fail "a zero byte in a $where of $store: the store was not started anew"
  done
  ! tr -d ' \t\n' <"$damaged/Documents/Settings.plist" | grep -q '<key>Speed</key><integer>2</integer>' ||
    fail "a zero byte in a $where: the settings were not the defaults"
done
# The first copies stay as the first damage left them.
for store in $stores; do
  cmp -s "$work/$store.string" "$damaged/Documents/$store.damaged" || fail "the first copy of $store was replaced"
done

# --- Stores nested far deeper than the reader goes ---
# 200,000 and 1,000,000 arrays one in the other, and 1,048,576 never closed, as the settings and as the
# hint store: each launch ends in order with one line naming each file, a copy of it, and the defaults.
repeat() { yes "$1" | head -n "$2" | tr -d '\n'; }
deep=$work/deep
for levels in 200000 1000000 unclosed; do
  rm -rf "$deep"
  cp -r "$damaged" "$deep"
  rm -f "$deep"/Documents/*.damaged*
  for store in Settings.plist HintDialogSettings.plist; do
    {
      printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n'
      if [ "$levels" = unclosed ]; then repeat '<array>' 1048576; else repeat '<array>' "$levels"; repeat '</array>' "$levels"; fi
      printf '</plist>\n'
    } >"$deep/Documents/$store"
    cp "$deep/Documents/$store" "$work/$store.deep"
  done
  LUMAVISTA_DATA_DIR="$deep" timeout 300 "$show" --offscreen --seconds 1 --out "$work/frames" >/dev/null 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "$levels levels: status $status: $(tail -n3 "$work/err")"
  for store in Settings.plist HintDialogSettings.plist; do
    [ "$(grep -c "damaged store: .*/$store: nested deeper than 64 levels; a copy is kept as $store.damaged\$" "$work/err")" -eq 1 ] ||
      fail "$levels levels in $store: not one line naming it: $(head -c 2000 "$work/err")"
    cmp -s "$work/$store.deep" "$deep/Documents/$store.damaged" || fail "$levels levels in $store: no copy"
    [ "$(wc -c <"$deep/Documents/$store")" -lt 10000 ] && tail -c 20 "$deep/Documents/$store" | grep -q '</plist>' ||
      fail "$levels levels in $store: the store was not started anew"
  done
  ! tr -d ' \t\n' <"$deep/Documents/Settings.plist" | grep -q '<key>Speed</key><integer>2</integer>' ||
    fail "$levels levels: the settings were not the defaults"
done

[ "$failures" -eq 0 ] && echo "lumavista-show: all data-folder checks passed"
exit $((failures > 0))
