#!/usr/bin/env bash
# Runs a program's window on a private X server (Xvfb) and drives it: waits for lines the program
# prints, grabs its window as PNG and sends synthetic clicks, in the order given.
#
#   scripts/x11-session.sh [--screen WxH] [--timeout SECONDS] [--log FILE] ACTION... -- PROGRAM [ARGS...]
#
# Waits follow the program, not the clock: an action that waits (--wait, --close, --lose-display, and the
# window's first showing) fails only when the program has printed nothing new for --timeout seconds
# (default 20) while it waits; every line the program prints starts that limit again. A program that
# reports its progress on a long task (a painting) may take as long as it needs on a slow machine, and
# one that stops making progress fails a limit after its last line.
#
# Actions:
#   --wait TEXT     wait until the program has printed a line containing TEXT (fails on the limit or exit)
#   --until COMMAND wait until the shell command COMMAND succeeds (something the program does outside its
#                   window: a file it writes, a program it starts), with the same limit
#   --grab FILE     the program's window, as the X server shows it, written as PNG
#   --geometry FILE where the X server has the program's window (xwininfo's report), written to FILE
#   --resize W H    move the window to the screen's top left corner and resize it to W x H, as a window
#                   manager's maximise does
#   --click X Y     press and release the left button at X, Y of the window
#   --focus-click X Y  give the window the input focus and click at X, Y at once, as a window manager's
#                   click-to-focus does (the press follows the focus change within milliseconds)
#   --pause SECONDS let the window run on that long (an animation that has begun comes to its end)
#   --click-said TEXT  click at X, Y of the last line the program printed as "TEXT X Y" (wait for it first)
#   --focus-click-said TEXT  the same with --focus-click
#   --stop          send SIGTERM and wait for the program to end
#   --close TOOL    ask the window to close as a window manager's close button does, with TOOL (the
#                   x11_close program, given the window id), and wait for the end
#   --lose-display  end the X server under the program (as the end of a desktop session does) and wait for
#                   the program to end
# Once the actions are done a program still running gets SIGTERM. The script's status is the program's
# (0 when it ended by --stop or the final SIGTERM and then exited 0), or 1 when an action failed. The
# program's standard output goes to --log (default: this script's standard error) as it comes.
# SDL renderers are the software one on the X server (SDL_RENDER_DRIVER=software).
set -euo pipefail

screen=1280x1024
timeout=20
log=
actions=()
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --log) log=$2; shift 2 ;;
    --wait | --until | --grab | --geometry | --close | --click-said | --focus-click-said | --pause) actions+=("$1" "$2"); shift 2 ;;
    --click | --focus-click | --resize) actions+=("$1" "$2 $3"); shift 3 ;;
    --stop | --lose-display) actions+=("$1" ""); shift ;;
    --) shift; break ;;
    *) echo "x11-session: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "x11-session: no program given (after --)" >&2; exit 2; }
for tool in Xvfb xdotool xwd xwininfo convert; do
  command -v "$tool" >/dev/null || { echo "x11-session: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "x11-session: $*" >&2
  echo "x11-session: the program's output so far:" >&2
  sed 's/^/  /' "$work/out" >&2 || true
  exit 1
}

# The server picks a free display number and writes it to the descriptor given.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
started=$SECONDS
while [ $((SECONDS - started)) -lt "$timeout" ]; do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "x11-session: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "x11-session: Xvfb gave no display within ${timeout}s" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
export SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-software}

: >"$work/out"
"$@" >"$work/out" &
program_pid=$!
if [ -n "$log" ]; then tail -n +1 -f --pid="$program_pid" "$work/out" >"$log" & else
  tail -n +1 -f --pid="$program_pid" "$work/out" >&2 & fi

running() { kill -0 "$program_pid" 2>/dev/null; }

# What the program has printed, read through a descriptor of its own as it comes: said holds the whole
# lines, partial a line not yet ended; last_said is when anything last came. A wait polls these without
# starting a process (a grep and a stat every 50 ms were a tenth of a session's CPU time).
exec {out_fd}<"$work/out"
said=$'\n'
partial=
last_said=$SECONDS
read_said() {
  local line
  while IFS= read -r -u "$out_fd" line; do
    said+="$partial$line"$'\n'
    partial=
    last_said=$SECONDS
  done
  if [ -n "$line" ]; then
    partial+=$line
    last_said=$SECONDS
  fi
  return 0
}
# has_said TEXT: whether a line the program printed contains TEXT.
has_said() {
  read_said
  [[ "$said$partial" == *"$1"* ]]
}
# A 50 ms nap without a process: a read that times out on a pipe nobody writes to.
exec {nap_fd}<> <(:)
nap() { read -r -t 0.05 -u "$nap_fd" _ || true; }

# wait_while WHAT COMMAND...: runs COMMAND every 50 ms while it succeeds. Fails with "no WHAT" once the
# program has printed nothing new for $timeout seconds (each new line starts the limit again).
wait_while() {
  local what=$1 started=$SECONDS
  shift
  while "$@"; do
    read_said
    local since=$((last_said > started ? last_said : started))
    [ $((SECONDS - since)) -lt "$timeout" ] || fail "no $what: the program said nothing for ${timeout}s"
    nap
  done
}

# The program's first visible window. A window that is gone when an action asks for it (the toolkit may
# replace a window it has shown) is looked up again once before the action fails.
window=
no_window_yet() {
  window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n1 || true)
  [ -z "$window" ] || return 1
  running || fail "the program ended before showing a window"
}
find_window() { wait_while "window" no_window_yet; }
find_window
grab() { xwd -silent -id "$window" >"$work/grab.xwd" 2>/dev/null; }
resize() { xdotool windowmove "$window" 0 0 windowsize "$window" "$1" "$2"; }
click() { xdotool mousemove --window "$window" "$1" "$2" mousedown 1 sleep 0.05 mouseup 1; }
focus_click() {
  xdotool mousemove --window "$window" "$1" "$2" &&
    xdotool windowfocus "$window" mousedown 1 sleep 0.05 mouseup 1
}

status=
finish() {
  local code=0
  wait "$program_pid" || code=$?
  program_pid=
  status=$code
}

set -- "${actions[@]+"${actions[@]}"}"
while [ $# -gt 0 ]; do
  action=$1 arg=$2
  shift 2
  case "$action" in
    --wait)
      not_said() { ! has_said "$arg" && running; }
      wait_while "line with \"$arg\"" not_said
      has_said "$arg" || fail "the program ended without a line with \"$arg\""
      ;;
    --until)
      # COMMAND runs until it first succeeds, never once more after (it may click, or count).
      until_done=no
      not_done() {
        if bash -c "$arg"; then until_done=yes; return 1; fi
        running
      }
      wait_while "end of waiting until $arg" not_done
      [ "$until_done" = yes ] || fail "the program ended before $arg"
      ;;
    --grab)
      grab || { find_window && grab; } || fail "cannot grab window $window"
      convert "xwd:$work/grab.xwd" -alpha off "png24:$arg" || fail "cannot convert the grab to $arg"
      ;;
    --geometry)
      xwininfo -id "$window" >"$arg" 2>/dev/null || { find_window && xwininfo -id "$window" >"$arg"; } ||
        fail "cannot ask where window $window is"
      ;;
    --resize)
      read -r x y <<<"$arg"
      resize "$x" "$y" || { find_window && resize "$x" "$y"; } ||
        fail "cannot resize window $window to $x x $y"
      ;;
    --pause)
      sleep "$arg"
      ;;
    --click)
      read -r x y <<<"$arg"
      click "$x" "$y" || { find_window && click "$x" "$y"; } || fail "cannot click at $x $y"
      ;;
    --focus-click)
      read -r x y <<<"$arg"
      focus_click "$x" "$y" || { find_window && focus_click "$x" "$y"; } || fail "cannot click at $x $y"
      ;;
    --click-said | --focus-click-said)
      # (its own variable: said holds everything the program has printed, which later waits look in)
      place=$(grep -E -- "^$arg [0-9]+ [0-9]+$" "$work/out" | tail -n1 || true)
      [ -n "$place" ] || fail "no line \"$arg X Y\" to click at"
      read -r x y <<<"${place#"$arg "}"
      how=click
      [ "$action" = --focus-click-said ] && how=focus_click
      "$how" "$x" "$y" || { find_window && "$how" "$x" "$y"; } || fail "cannot click at $x $y"
      ;;
    --stop)
      running || fail "the program ended before --stop"
      kill -TERM "$program_pid"
      finish
      ;;
    --close)
      running || fail "the program ended before --close"
      "$arg" "$window" || fail "cannot ask window $window to close"
      wait_while "end after the close request" running
      finish
      ;;
    --lose-display)
      running || fail "the program ended before --lose-display"
      kill "$xvfb_pid"
      wait "$xvfb_pid" 2>/dev/null || true
      xvfb_pid=
      wait_while "end after the X server went away" running
      finish
      ;;
  esac
done
if [ -n "$program_pid" ]; then
  running && kill -TERM "$program_pid"
  finish
fi
sleep 0.1  # the log's last lines
exit "$status"
