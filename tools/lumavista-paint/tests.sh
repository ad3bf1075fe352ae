#!/usr/bin/env bash
# Command-line tests of lumavista-paint: bad input gets one line on standard error, a non-zero exit status
# and no file written. usage: tests.sh PAINTER SOURCE_ROOT
set -u
painter=$1
root=$2
work=$(mktemp -d)
trap 'umount "$work/full" 2> /dev/null; rm -rf "$work"' EXIT
failures=0

echo "not a photograph" > "$work/text.jpg"
head -c 3000 "$root/resources/demo/rocket.jpg" > "$work/cut.jpg"
mkdir "$work/folder.png"

# expect STATUS ARGS...: the painter exits with STATUS, says one line on standard error and nothing on
# standard output, and writes no .png into $work/out. With WANT_MESSAGE set, the line must hold it.
expect() {
  local want=$1
  shift
  rm -rf "$work/out" && mkdir "$work/out"
  timeout 120 "$painter" "$@" > "$work/stdout" 2> "$work/stderr"  # a watchdog, never the assertion
  local got=$?
  local lines
  lines=$(wc -l < "$work/stderr")
  if [ "$got" -ne "$want" ] || [ "$lines" -ne 1 ] || [ -s "$work/stdout" ] || [ -n "$(ls -A "$work/out")" ] ||
     ! grep -qF -- "${WANT_MESSAGE:-}" "$work/stderr"; then
    echo "FAIL: $* -> status $got (want $want), $lines lines: $(cat "$work/stderr"); stdout: $(cat "$work/stdout")"
    failures=$((failures + 1))
  fi
}

photo="$root/resources/demo/chelsea.png"
expect 2                                      # nothing to paint
expect 2 --style watercolour "$photo" "$work/out/p.png"
expect 2 --style 11 "$photo" "$work/out/p.png"
expect 2 --style 0 "$photo" "$work/out/p.png"
expect 2 --size 12 "$photo" "$work/out/p.png"
expect 2 --size 20000x10 "$photo" "$work/out/p.png"
expect 2 --seed x "$photo" "$work/out/p.png"
expect 2 --bogus "$photo" "$work/out/p.png"
expect 2 "$photo" "$work/out/p.jpg"           # the output must be a PNG file
expect 2 --style oil --all-styles "$photo" "$work/out/p.png"
expect 1 "$work/missing.jpg" "$work/out/p.png"
expect 1 "$work/text.jpg" "$work/out/p.png"
expect 1 "$work/cut.jpg" "$work/out/p.png"
expect 1 "$work/folder.png" "$work/out/p.png"
# A FIFO named like a picture is refused at once (a generous watchdog only keeps a hang from stalling CI).
mkfifo "$work/fifo.png"
WANT_MESSAGE="not a regular file" expect 1 "$work/fifo.png" "$work/out/p.png"
expect 1 "$photo" "$work/out/no/such/folder/p.png"
expect 1 "$root/tools/lumavista-paint/testdata/too-large.png" "$work/out/p.png"  # 20000 x 20000 claimed
expect 2 --size 16383x10 "$photo" "$work/out/p.png"                       # above the engine's largest side
# More tiles than the tile store holds for a painting: refused at once, before anything is painted.
WANT_MESSAGE="361 tiles of 240 x 240" expect 2 --size 16382x16382 "$photo" "$work/out/p.png"
WANT_MESSAGE="larger than the engine paints" expect 2 --size 4561x4560 "$photo" "$work/out/p.png"
WANT_MESSAGE="larger than the engine paints" expect 2 --size 16382x1201 "$photo" "$work/out/p.png"
# A photograph wider than the engine paints, at its own size: refused before painting.
WANT_MESSAGE="at most 16382 a side" expect 1 --size full "$root/tools/lumavista-paint/testdata/16383x1.png" \
  "$work/out/p.png"
# A link that points to itself is a loop, not a missing file.
ln -s loop.png "$work/loop.png"
WANT_MESSAGE="a loop of symbolic links" expect 1 "$work/loop.png" "$work/out/p.png"
# A write that fails at the end (a file-size limit stands in for a full disk) names the output once and
# leaves nothing behind.
rm -rf "$work/out" && mkdir "$work/out"
(trap '' XFSZ; ulimit -f 1; exec "$painter" --size 64x48 "$photo" "$work/out/p.png") > "$work/stdout" 2> "$work/stderr"
status=$?
if [ "$status" -ne 1 ] || [ "$(grep -oF "$work/out/p.png" "$work/stderr" | wc -l)" -ne 1 ] ||
   [ -n "$(ls -A "$work/out")" ]; then
  echo "FAIL: a failed write -> status $status: $(cat "$work/stderr")"
  failures=$((failures + 1))
fi
# A folder that cannot take a file is found before painting (/proc refuses new files even to root).
WANT_MESSAGE="cannot be written" expect 1 "$photo" /proc/lumavista-paint-test.png

# The output is the photograph itself, by its own name or another: refused, the photograph kept whole.
mkdir "$work/same"
cp "$photo" "$work/same/photo.png"
ln "$work/same/photo.png" "$work/same/linked.png"
ln -s photo.png "$work/same/symlink.png"
for out in photo.png linked.png symlink.png; do
  WANT_MESSAGE="itself" expect 1 "$work/same/photo.png" "$work/same/$out"
  cmp -s "$photo" "$work/same/photo.png" ||
    { echo "FAIL: painting onto $out changed the photograph"; failures=$((failures + 1)); }
done

# An installation whose template-stroke library is missing or damaged: the random-strokes styles fail
# with the fault, the others are unaffected.
mkdir -p "$work/bundle/Default.bundle/Strokes"
for f in "$root"/resources/*; do [ "$(basename "$f")" = Default.bundle ] || ln -s "$f" "$work/bundle/"; done
ln -s "$root/resources/Default.bundle/Brushes" "$work/bundle/Default.bundle/Brushes"
small="--size 64x48"
TINVOLO_RESOURCES="$work/bundle" expect 1 $small --style 7 "$photo" "$work/out/p.png"
grep -q "TemplateStrokes.xml: cannot be opened" "$work/stderr" ||
  { echo "FAIL: no reason given: $(cat "$work/stderr")"; failures=$((failures + 1)); }
printf '<template-strokes version="1">\n<stroke number="11" points="2">0 0 1</stroke>\n</template-strokes>\n' \
  > "$work/bundle/Default.bundle/Strokes/TemplateStrokes.xml"
TINVOLO_RESOURCES="$work/bundle" expect 1 $small --style 8 "$photo" "$work/out/p.png"
grep -q "TemplateStrokes.xml:2: stroke 11 declares 2 points but holds 1" "$work/stderr" ||
  { echo "FAIL: no reason given: $(cat "$work/stderr")"; failures=$((failures + 1)); }
TINVOLO_RESOURCES="$work/bundle" "$painter" $small --style 9 "$photo" "$work/out/p.png" 2> "$work/stderr" ||
  { echo "FAIL: pen and ink needs the template strokes: $(cat "$work/stderr")"; failures=$((failures + 1)); }

# wait_for_strokes LOG PID: until the progress bar in LOG shows the strokes under way, or PID has ended (a
# watchdog of ten minutes only keeps a hang from stalling CI).
wait_for_strokes() {
  local waited=0
  until grep -q ' [0-9 ][0-9 ][2-9]%' "$1" 2> /dev/null || ! kill -0 "$2" 2> /dev/null || [ "$waited" -ge 6000 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

# stop_while_painting SIGNAL STATUS WxH FOLDER: the painter, on a terminal so that its progress bar tells
# when the strokes are under way, gets SIGNAL then and on until it has ended (while it writes too). One line
# says the painting stopped, the progress bar stays short of 100 %, the partial painting is written whole
# (readable) into FOLDER, no temporary of the painter's is left, and it exits with STATUS.
# Returns non-zero, after a FAIL line, when any of that does not hold.
stop_while_painting() {
  local signal=$1 want=$2 size=$3 folder=$4
  rm -f "$work/stop.log" "$work/stop.pid"  # nothing of an earlier run is taken for this one's
  # The signal's default action, whatever this script was started with (a background job may start with
  # SIGINT ignored, which the painter would keep ignored).
  script -qefc "sh -c 'echo \$\$ > \"$work/stop.pid\"; exec env --default-signal=$signal \"$painter\" --size $size \"$photo\" \"$folder/p.png\"'" \
    /dev/null > "$work/stop.log" 2>&1 &
  local script_pid=$!
  wait_for_strokes "$work/stop.log" "$script_pid"
  # The signal, then the same again and again until the painter has ended: more of it while the painting is
  # written changes nothing.
  local pid
  pid=$(cat "$work/stop.pid")
  while kill "-$signal" "$pid" 2> /dev/null; do sleep 0.01; done
  wait "$script_pid"
  local status=$?
  local said
  said=$(tr -d '\r' < "$work/stop.log" | grep -v '%$')
  if [ "$status" -ne "$want" ] || [ "$(printf '%s\n' "$said" | wc -l)" -ne 1 ] ||
     ! printf '%s\n' "$said" | grep -qF "$folder/p.png: oil ${size/x/ x } in" ||
     ! printf '%s\n' "$said" | grep -qF "(stopped: partial painting)" || grep -qF '100%' "$work/stop.log" ||
     [ -n "$(find "$folder" -name ".p.png.tmp-$(cat "$work/stop.pid")-*")" ] ||
     ! "$painter" --size 8x6 "$folder/p.png" "$work/stop-check.png" 2> /dev/null; then
    echo "FAIL: SIG$signal while painting -> status $status, said: $said; bar: $(tr '\r' '\n' < "$work/stop.log" |
      grep '%$' | tail -1); left: $(ls -lA "$folder")"
    failures=$((failures + 1))
    return 1
  fi
}

# A Ctrl-C while the strokes are painted: the painting is stored fast (at least three bytes a pixel).
mkdir "$work/stop"
if stop_while_painting INT 130 1600x1200 "$work/stop" &&
   { [ "$(ls -A "$work/stop")" != p.png ] || [ "$(stat -c %s "$work/stop/p.png")" -lt $((1600 * 1200 * 3)) ]; }; then
  echo "FAIL: a Ctrl-C while painting left: $(ls -lA "$work/stop")"
  failures=$((failures + 1))
fi

# SIGTERM and a closed terminal (SIGHUP) end the painter as Ctrl-C does. The temporaries of the output that
# runs which are gone left behind are removed; those of a running process and of other names stay. The size
# of the other cases: a small painting (320 x 240, 0.4 s in a release build) could end before the signal came.
mkdir "$work/hup"
sh -c 'exit 0' &
dead=$!
wait "$dead"
for name in ".p.png.tmp-$dead-0" ".p.png.tmp-$$-0" ".q.png.tmp-$dead-0"; do echo partial > "$work/hup/$name"; done
# (The size of the other signal checks, whose painting lasts seconds: a small one may be painted whole on a
# busy machine between two looks at the progress bar.)
if stop_while_painting HUP 129 1600x1200 "$work/hup" &&
   [ "$(ls -A "$work/hup" | sort | tr '\n' ' ')" != ".p.png.tmp-$$-0 .q.png.tmp-$dead-0 p.png " ]; then
  echo "FAIL: SIGHUP: not the dead run's temporary alone was removed: $(ls -A "$work/hup")"
  failures=$((failures + 1))
fi
# The same clean-up whatever form the output's path takes: relative with folders, through "." or "..", a
# bare name in the current folder, absolute.
mkdir -p "$work/forms/paintings"
for out in paintings/p.png ./paintings/p.png ../forms/paintings/p.png "$work/forms/paintings/p.png" p.png ./p.png; do
  at=$work/forms
  case $out in p.png | ./p.png) at=$work/forms/paintings ;; esac
  rm -f "$work/forms/paintings/"* "$work/forms/paintings/".p.png.*
  for name in ".p.png.tmp-$dead-0" ".p.png.tmp-$$-0"; do echo partial > "$work/forms/paintings/$name"; done
  (cd "$at" && "$painter" --size 64x48 "$photo" "$out") 2> "$work/stderr" ||
    { echo "FAIL: painting to $out: $(cat "$work/stderr")"; failures=$((failures + 1)); }
  if [ "$(ls -A "$work/forms/paintings" | sort | tr '\n' ' ')" != ".p.png.tmp-$$-0 p.png " ]; then
    echo "FAIL: output $out: not the dead run's temporary alone was removed:" \
      "$(ls -A "$work/forms/paintings" | tr '\n' ' ')"
    failures=$((failures + 1))
  fi
done

# SIGTERM on a nearly full disk, where the fast file does not fit: the painting is written compact. The
# disk is a small memory file system when one can be mounted (as root); otherwise a file-size limit stands
# in for it (the fast write then fails for the limit rather than for the space).
mkdir "$work/full"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=4m lumavista-paint-test "$work/full" 2> /dev/null; then
  stop_while_painting TERM 143 1600x1200 "$work/full"
  umount "$work/full"
else
  (trap '' XFSZ; ulimit -f 4096; stop_while_painting TERM 143 1600x1200 "$work/full"; exit "$failures")
  failures=$?
fi

# pending-signal DEFAULT|IGNORE SIGNAL COMMAND...: runs COMMAND with SIGNAL's default action or ignored,
# and one SIGNAL already pending (blocked, and sent), as a signal that came while the painter loaded the
# photograph, before it set its own handlers, finds it.
cat > "$work/pending-signal" <<'PERL'
#!/usr/bin/perl
use strict;
use POSIX ();
my ($action, $name) = splice(@ARGV, 0, 2);
my $number = eval "POSIX::SIG$name()" or die "no signal $name\n";
$SIG{$name} = $action;
POSIX::sigprocmask(POSIX::SIG_BLOCK(), POSIX::SigSet->new($number));
kill $name, $$;
exec @ARGV or exit 127;
PERL
chmod +x "$work/pending-signal"

# A Ctrl-C that comes before the engine has started (here: pending as the painter starts) stops the
# painting before it begins.
painter_itself=$painter
painter=$work/pending-signal
WANT_MESSAGE="stopped before the painting began; nothing written" expect 130 DEFAULT INT "$painter_itself" \
  --size 320x240 "$photo" "$work/out/p.png"
painter=$painter_itself

# ignored_throughout SIGNAL: the painter started with SIGNAL ignored (nohup's SIGHUP, the SIGINT of a
# script's background job), the signal pending as it starts, then sent again and again from the moment its
# progress bar shows the strokes under way until it has ended: the painting goes on to its end, the same
# as the one painted from the same seed with no signal, and the painter exits with status 0.
mkdir "$work/ignored"
"$painter" --seed 5 --size 640x480 "$photo" "$work/ignored/reference.png" 2> /dev/null ||
  { echo "FAIL: the reference painting"; failures=$((failures + 1)); }
ignored_throughout() {
  local signal=$1
  rm -f "$work/ignored.log" "$work/ignored.pid" "$work/ignored/p.png"
  script -qefc "sh -c 'echo \$\$ > \"$work/ignored.pid\"; exec \"$work/pending-signal\" IGNORE $signal \"$painter\" --seed 5 --size 640x480 \"$photo\" \"$work/ignored/p.png\"'" \
    /dev/null > "$work/ignored.log" 2>&1 &
  local script_pid=$!
  wait_for_strokes "$work/ignored.log" "$script_pid"
  # Whether the painting was under way when the signals began (else the check proves nothing).
  local under_way=no
  grep -q ' [0-9 ][0-9 ][2-9]%' "$work/ignored.log" && ! grep -qF '100%' "$work/ignored.log" && under_way=yes
  local pid
  pid=$(cat "$work/ignored.pid")
  while kill "-$signal" "$pid" 2> /dev/null; do sleep 0.01; done
  wait "$script_pid"
  local status=$?
  if [ "$status" -ne 0 ] || [ "$under_way" != yes ] || ! grep -qF '100%' "$work/ignored.log" ||
     grep -qF "stopped" "$work/ignored.log" || ! cmp -s "$work/ignored/reference.png" "$work/ignored/p.png"; then
    echo "FAIL: SIG$signal ignored at start -> status $status, signals sent while painting: $under_way;" \
      "said: $(tr '\r' '\n' < "$work/ignored.log" | tail -2 | tr '\n' ' '); the same painting:" \
      "$(cmp -s "$work/ignored/reference.png" "$work/ignored/p.png" && echo yes || echo no)"
    failures=$((failures + 1))
  fi
}
for signal in INT TERM HUP; do ignored_throughout "$signal"; done

"$painter" --help > "$work/help" 2>&1 || { echo "FAIL: --help exits non-zero"; failures=$((failures + 1)); }
grep -q "pen-and-ink" "$work/help" || { echo "FAIL: --help does not list the styles"; failures=$((failures + 1)); }
# The help promises what the --size check accepts.
grep -q "at most 16382 a side and 361 tiles of 240 x 240 pixels (4560 x 4560" "$work/help" ||
  { echo "FAIL: --help does not give the largest painting"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "all command-line checks passed"
exit "$failures"
