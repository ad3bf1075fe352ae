#!/usr/bin/env bash
# Soak run of the slideshow (not part of CI): lumavista-show offscreen at the fastest speed over the demo
# pictures, painting continuously, with its resident memory (VmRSS) sampled every 10 seconds beside the
# number of paintings finished. At the end it prints the paintings done, the RSS after the tenth painting
# and at the end, its range and trend over the samples after the tenth painting, and the peak.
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
# Sampling ends when the show says it is terminating: its clean-up is no part of the show.
while kill -0 "$pid" 2>/dev/null && ! grep -q '^terminating' "$out/show.out"; do
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  painted=$(grep -c '^painted ' "$out/show.out" || true)
  [ -n "$rss" ] && echo "$(($(date +%s) - start)) $painted $rss" >>"$out/rss.txt"
  prune
  sleep 10
done
status=0
wait "$pid" || status=$?
prune

# The RSS rises and falls with each painting (its tiles come and go), so the trend is the least-squares
# slope over every sample after the tenth painting, not the difference of two samples.
awk 'NR > 1 { p = $2; last = $3; lt = $1; if ($3 > peak) peak = $3
       if ($2 < 10) next
       if (!n) { t = $3; ts = $1; low = $3 }
       n++; sx += $1; sy += $3; sxx += $1 * $1; sxy += $1 * $3; if ($3 > high) high = $3; if ($3 < low) low = $3 }
     END {
       printf "paintings done: %d\n", p
       if (n) {
         printf "RSS after painting 10: %d KiB (at %d s); at the end: %d KiB (at %d s)\n", t, ts, last, lt
         printf "after painting 10: lowest %d KiB, highest %d KiB, mean %d KiB over %d samples\n", low, high, sy / n, n
         if (n > 1 && n * sxx - sx * sx > 0)
           printf "trend after painting 10: %+.1f KiB a minute (least squares)\n", 60 * (n * sxy - sx * sy) / (n * sxx - sx * sx)
       } else print "fewer than ten paintings: no figure after the tenth"
       printf "peak RSS: %d KiB\n", peak
     }' "$out/rss.txt" | tee "$out/summary.txt"
echo "samples: $out/rss.txt; frames: $out/frames/; exit status $status"
exit "$status"
