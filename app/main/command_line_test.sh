#!/usr/bin/env bash
# lumavista-show's command line: bad arguments get one line on standard error, status 2 and no output
# folder; a short offscreen run writes a frame a second and the strip, and saves the settings at its end.
#
#   command_line_test.sh LUMAVISTA_SHOW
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

refused() {  # refused EXPECTED-TEXT ARGS...
  local expected=$1
  shift
  LUMAVISTA_DATA_DIR="$work/data" "$show" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq 2 ] || fail "$* ended with status $status, not 2"
  [ "$(wc -l <"$work/err")" -ge 1 ] && grep -qF -- "$expected" "$work/err" ||
    fail "$*: no \"$expected\" on standard error: $(head -n1 "$work/err")"
  [ ! -s "$work/out" ] || fail "$*: wrote to standard output"
}
refused 'unknown argument "--bogus"' --bogus
refused "--offscreen needs --seconds N" --offscreen --out "$work/frames"
refused "--offscreen needs --out DIR" --offscreen --seconds 3
refused "whole number from 1 to 86400" --offscreen --seconds 0 --out "$work/frames"
refused "whole number from 1 to 86400" --offscreen --seconds 2x --out "$work/frames"
refused "--seconds and --out go with --offscreen" --seconds 3
refused "--speed takes low, medium or high" --speed fast
refused "exclude each other" --fullscreen --offscreen --seconds 3 --out "$work/frames"
touch "$work/a-file"
refused "cannot make the output folder" --offscreen --seconds 3 --out "$work/a-file/frames"
ln -s self "$work/self"
refused "a loop of symbolic links" --offscreen --seconds 3 --out "$work/self"
[ ! -e "$work/frames" ] || fail "a refused run made the output folder"
[ ! -e "$work/data" ] || fail "a refused run made the data folder"

# What a run killed while writing a frame left there: the next run removes that run's temporary files and
# nothing else (not those of a process still running, not other files).
sh -c 'exit 0' &
wait $!
dead=$!
mkdir -p "$work/frames"
touch "$work/frames/.frame-0002.png.tmp-$dead-0" "$work/frames/.strip.png.tmp-$dead-1" \
  "$work/frames/.frame-0002.png.tmp-$$-0" "$work/frames/notes.txt" "$work/frames/.notes.txt.tmp-$dead-0"
LUMAVISTA_DATA_DIR="$work/data" SDL_AUDIODRIVER=dummy "$show" --offscreen --seconds 3 --out "$work/frames" \
  >"$work/out" 2>"$work/err" || fail "the offscreen run failed: $(tail -n3 "$work/err")"
[ ! -e "$work/frames/.frame-0002.png.tmp-$dead-0" ] && [ ! -e "$work/frames/.strip.png.tmp-$dead-1" ] ||
  fail "the temporary files of a dead run were left"
for kept in ".frame-0002.png.tmp-$$-0" notes.txt ".notes.txt.tmp-$dead-0"; do
  [ -e "$work/frames/$kept" ] || fail "$kept was removed"
done
grep -q "removed 2 temporary file(s)" "$work/err" || fail "the removal was not said: $(grep removed "$work/err")"
for n in 1 2 3; do
  [ -s "$work/frames/frame-000$n.png" ] || fail "no frame $n"
done
[ -s "$work/frames/strip.png" ] || fail "no strip"
grep -qx "launched" "$work/out" || fail "the run did not say it launched"
grep -qx "settings saved" "$work/out" || fail "the run did not save its settings"
[ -s "$work/data/Documents/Settings.plist" ] || fail "no Settings.plist after the run"
grep -q "<string>1.11</string>" "$work/data/Documents/VersionInfo.plist" 2>/dev/null || fail "no data version written"

[ "$failures" -eq 0 ] && echo "lumavista-show: all command-line checks passed"
exit $((failures > 0))
