#!/usr/bin/env bash
# Times the README's two commands phase by phase on a fresh clone: a measurement, not a test (nothing runs
# it for you; .ci/run does not).
#
#   scripts/time-ci.sh [--cpus LIST] [--keep] [test|show|both]    (both by default)
#
# Clones the committed HEAD of this checkout into a new folder under ${TMPDIR:-/tmp}, then runs scripts/test.sh
# (test: its setup, then the rest in one run, whose builds and tests overlap) and each phase of scripts/show.sh
# up to the start of the slideshow (show; the run itself is a 5-second offscreen run) as CI does (CI=true, no
# input), each pinned to LIST with taskset when --cpus is given (e.g. --cpus 0,1 for a 2-core machine). For
# each phase it prints the wall time, the CPU time (user + system) of everything the phase ran, the machine's
# load average at its end and how busy all the machine's cores were meanwhile (other work included). show runs
# in a clone of its own, so its build starts from nothing as the README's command does. --keep keeps the clones.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

cpus=""; keep=0; what=both
while [ $# -gt 0 ]; do
  case $1 in
    --cpus) cpus=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    test|show|both) what=$1; shift ;;
    *) echo "usage: $0 [--cpus LIST] [--keep] [test|show|both]" >&2; exit 2 ;;
  esac
done
pin=()
if [ -n "$cpus" ]; then pin=(taskset -c "$cpus"); fi

work=$(mktemp -d "${TMPDIR:-/tmp}/time-ci.XXXXXX")
cleanup() { if [ "$keep" = 0 ]; then rm -rf "$work"; else echo "clones kept in $work"; fi; }
trap cleanup EXIT

# Busy fraction of all cores between two readings of /proc/stat's first line.
stat_now() { head -n 1 /proc/stat; }
busy_percent() {
  local -a a b
  read -r -a a <<<"$1"; read -r -a b <<<"$2"
  local total=0 idle=0 i
  for i in 1 2 3 4 5 6 7 8; do total=$((total + b[i] - a[i])); done
  idle=$((b[4] - a[4] + b[5] - a[5]))
  if [ "$total" -gt 0 ]; then echo $(((total - idle) * 100 / total)); else echo 0; fi
}

printf '%s, %s, %s cores%s\n' "$(date -u '+%F %T UTC')" "$(git -C "$root" rev-parse --short HEAD)" "$(nproc --all)" \
  "${cpus:+, pinned to $cpus}"
printf 'load at start:%s\n' "$(uptime | sed 's/.*load average://')"
printf '%-22s %9s %9s %9s %9s %7s %7s\n' phase wall user sys cpu load1 busy%
total_wall=0; total_cpu=0

# run_phase LABEL DIR SCRIPT PHASE [env...]
run_phase() {
  local label=$1 dir=$2 script=$3 name=$4; shift 4
  local before after t0 t1 log=$work/$label.log
  before=$(stat_now); t0=$(date +%s.%N)
  if ! (cd "$dir" && env CI=true TINVOLO_PHASES="$name" "$@" /usr/bin/time -o "$work/$label.time" -f '%U %S' \
        "${pin[@]}" bash "$script" </dev/null >"$log" 2>&1); then
    echo "$label failed; the end of its output ($log):" >&2
    tail -n 30 "$log" >&2
    keep=1
    exit 1
  fi
  t1=$(date +%s.%N); after=$(stat_now)
  local user sys
  read -r user sys <"$work/$label.time"
  awk -v l="$label" -v w="$(echo "$t1 - $t0" | bc)" -v u="$user" -v s="$sys" -v load="$(cut -d' ' -f1 /proc/loadavg)" \
      -v busy="$(busy_percent "$before" "$after")" \
      'BEGIN { printf "%-22s %8.1fm %8.1fm %8.1fm %8.1fm %7s %6s%%\n", l, w/60, u/60, s/60, (u+s)/60, load, busy }'
  total_wall=$(echo "$total_wall + $t1 - $t0" | bc); total_cpu=$(echo "$total_cpu + $user + $sys" | bc)
}

total() {
  awk -v l="$1" -v w="$total_wall" -v c="$total_cpu" 'BEGIN { printf "%-22s %8.1fm %29s %8.1fm\n", l, w/60, "", c/60 }'
  total_wall=0; total_cpu=0
}

if [ "$what" != show ]; then
  git clone -q "$root" "$work/test"
  run_phase "test:setup" "$work/test" scripts/test.sh setup
  # The rest in one run: its builds and tests overlap (the other trees build in the background); the phases'
  # own times come from the run's output.
  run_phase "test:builds and tests" "$work/test" scripts/test.sh \
    "asan-build asan-test tsan-build tsan-test release-build release-test"
  sed -n 's/^phase \(.*\) took \(.*\)/  \1: \2/p' "$work/test:builds and tests.log"
  total "test: total"
fi
if [ "$what" != test ]; then
  git clone -q "$root" "$work/show"
  run_phase "show:setup" "$work/show" scripts/show.sh setup
  run_phase "show:build" "$work/show" scripts/show.sh build
  total "show: until it starts"
  run_phase "show:run (5 s)" "$work/show" scripts/show.sh run SHOW_SECONDS=5 DISPLAY= WAYLAND_DISPLAY=
fi
printf 'load at end:%s\n' "$(uptime | sed 's/.*load average://')"
