#!/usr/bin/env bash
# Soak run of the slideshow (not part of CI): lumavista-show offscreen at the fastest speed over the demo
# pictures, painting continuously, with its resident memory (VmRSS) sampled every 10 seconds beside the
# number of paintings finished. At the end it prints the RSS after the tenth painting and at the end, the
# growth between the two, and the paintings done.
#
#   scripts/soak.sh [MINUTES] [OUT_DIR]       (30 minutes, out/soak by default; needs build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-30}
out=${2:-$root/out/soak}
show=$root/build/release/lumavista-show
[ -x "$show" ] || { echo "soak: build $show first (cmake --build build/release --target lumavista-show)" >&2; exit 2; }
mkdir -p "$out"
rm -rf "$out/data" "$out/frames"
seconds=$((minutes * 60))

LUMAVISTA_DATA_DIR="$out/data" "$show" --offscreen --seconds "$seconds" --out "$out/frames" --speed high \
  >"$out/show.out" 2>"$out/show.err" &
pid=$!
# Only the frames the closing strip shows are kept (the same choice as the program's: six, evenly spaced).
keep=" "
for i in 0 1 2 3 4 5; do keep+="$(printf 'frame-%04d.png' $((i * (seconds - 1) / 5 + 1))) "; done
prune() {
  for f in "$out/frames"/frame-*.png; do
    [ -e "$f" ] || continue
    case "$keep" in *" $(basename "$f") "*) ;; *) rm -f "$f" ;; esac
  done
}
echo "seconds painted rss_kb" >"$out/rss.txt"
start=$(date +%s)
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  painted=$(grep -c '^painted ' "$out/show.out" || true)
  [ -n "$rss" ] && echo "$(($(date +%s) - start)) $painted $rss" >>"$out/rss.txt"
  prune
  sleep 10
done
status=0
wait "$pid" || status=$?

awk 'NR > 1 { if (!t && $2 >= 10) { t = $3; ts = $1 } last = $3; lt = $1; p = $2; if ($2 >= 10 && $3 > peak) peak = $3 }
     END {
       printf "paintings done: %d\n", p
       if (t) printf "RSS after painting 10: %d KiB (at %d s); at the end: %d KiB (at %d s); growth %+d KiB; highest after painting 10: %d KiB\n", t, ts, last, lt, last - t, peak
       else print "fewer than ten paintings: no figure after the tenth"
     }' "$out/rss.txt" | tee "$out/summary.txt"
echo "samples: $out/rss.txt; frames: $out/frames/; exit status $status"
exit "$status"
