#!/usr/bin/env bash
# Installs what is needed, builds everything with clang, AddressSanitizer + UBSan, the fuzz targets
# included (built only, not run: fuzz/run.sh runs them), and runs every test; builds the test programs that
# run threads with ThreadSanitizer (a small tree of its own) and runs them; then builds the release
# configuration with GCC (the library, the programs, the benchmarks; warnings are errors in every tree, so
# both compilers' are heeded) and runs there the tests whose results depend on the optimisation.
# TINVOLO_PHASES (a list of the phase names below, all by default) runs only those phases, in their order;
# scripts/time-ci.sh times them.
#
# The ThreadSanitizer and release trees are built in the background, at the lowest priority, from the end of
# setup on: they take only what the sanitizer tree's build and tests leave idle (a test that waits on the X
# server, a painting thread or a fake server leaves a core free), and each tree's tests start once it is
# built and the tests before them have ended. Their output goes to build/<tree>-build.log; a failed build
# shows its end and fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

phases=${TINVOLO_PHASES:-setup asan-build asan-test tsan-build tsan-test release-build release-test}
phase() { [[ " $phases " == *" $1 "* ]]; }

# Each phase's end says how long it took (time-ci.sh collects these lines).
began=$(date +%s.%N)
took() { awk -v n="$1" -v a="$2" -v b="$(date +%s.%N)" -v t0="$began" \
  'BEGIN { printf "phase %s took %.1f min (ended %.1f min into the run)\n", n, (b - a) / 60, (b - t0) / 60 }'; }

if phase setup; then t=$(date +%s.%N); bash scripts/setup.sh; took setup "$t"; fi

jobs=$(nproc)
# Some tests spend part of their time waiting (on the X server, on a painting thread, on a fake server):
# one test more than there are cores keeps the cores busy meanwhile.
test_jobs=$((jobs + 1))
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt}
# ThreadSanitizer needs its own tree (line tables are all its reports need: -g1). Some kernels map memory
# where this sanitizer cannot work with address randomisation on: run without it where the system lets us.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt}
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi

# The sanitizer tree is optimised lightly: its tests run several times faster than at -O0 and the
# sanitizers still see every access; -g1 keeps the line tables their reports need. clang builds it: with
# the sanitizers it compiles the tree in well under GCC's time (a fifth of it for the largest sources), and
# the fuzz targets, which need clang, are built in it too (no tree of their own). `-DCMAKE_C_COMPILER` in
# place of CC: a tree that GCC configured before is configured again from nothing.
build_asan() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DTINVOLO_SANITIZE=ON -DTINVOLO_BENCH=OFF -DTINVOLO_FUZZ=ON -DTINVOLO_FUZZ_BUILD_ONLY=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" &&
    cmake --build build/asan -j "$jobs"
}
build_tsan() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTINVOLO_TSAN=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" &&
    cmake --build build/tsan -j "$jobs"
}
# The release tree's tests: those whose results depend on the optimisation or the speed, which the
# sanitizer tree cannot show. The application in a real window at full speed (the window tests, the
# display loss), the programs end to end (the painter's, the tools' and the application's command lines,
# the data folder), the bundle images as drawn here, and of the test programs only the painter's end to
# end (engine_autopaint_tests: the golden paintings with the pixel loops' AVX2 forms that GCC builds only
# here, the looks at full size, the memory left after two hundred paintings by the C library's own
# count). The other test programs run once, in the sanitizer tree.
build_release() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINVOLO_TEST_PROGRAMS=engine_autopaint_tests &&
    cmake --build build/release -j "$jobs"
}

# The background builds: each writes how it ended into build/.background/<phase>.ok or .failed.
# (A build's commands are joined with && : inside an `if`, set -e stops nothing.)
state=$root/build/.background
background=()
for p in tsan-build release-build; do
  if phase "$p" && phase "${p%-build}-test"; then background+=("$p"); fi
done
if [ ${#background[@]} -gt 0 ]; then
  rm -rf "$state"; mkdir -p "$state"
  # A process group of its own (job control on while it starts), so that the run's end ends its compilers too.
  set -m
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    for p in "${background[@]}"; do
      tree=${p%-build}
      t=$(date +%s.%N)
      if "build_$tree" >"build/$tree-build.log" 2>&1; then took "$p" "$t" >"$state/$p.ok"
      else echo failed >"$state/$p.failed"; fi
    done
  ) &
  builder=$!
  set +m
  trap 'kill -- "-$builder" 2>/dev/null || true' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  echo "The ThreadSanitizer and release trees build in the background: build/tsan-build.log, build/release-build.log"
fi

# build_or_wait PHASE: builds the tree in the foreground, or waits for its background build and says how it went.
build_or_wait() {
  local p=$1 tree=${1%-build} t
  if [[ " ${background[*]} " != *" $p "* ]]; then
    t=$(date +%s.%N); "build_$tree"; took "$p" "$t"; return
  fi
  while [ ! -e "$state/$p.ok" ] && [ ! -e "$state/$p.failed" ]; do
    if ! kill -0 "$builder" 2>/dev/null && [ ! -e "$state/$p.ok" ] && [ ! -e "$state/$p.failed" ]; then
      echo "the background build of the $tree tree ended without a word; its output: build/$tree-build.log" >&2
      exit 1
    fi
    sleep 1
  done
  if [ -e "$state/$p.failed" ]; then
    echo "the $tree tree failed to build; the end of build/$tree-build.log:" >&2
    tail -n 40 "build/$tree-build.log" >&2
    exit 1
  fi
  cat "$state/$p.ok"
}

if phase asan-build; then t=$(date +%s.%N); build_asan; took asan-build "$t"; fi
if phase asan-test; then
  t=$(date +%s.%N); ctest --test-dir build/asan -j "$test_jobs" --output-on-failure; took asan-test "$t"
fi
if phase tsan-build; then build_or_wait tsan-build; fi
if phase tsan-test; then
  t=$(date +%s.%N); "${norandom[@]}" ctest --test-dir build/tsan -j "$test_jobs" --output-on-failure; took tsan-test "$t"
fi
if phase release-build; then build_or_wait release-build; fi
if phase release-test; then
  t=$(date +%s.%N); ctest --test-dir build/release -j "$test_jobs" --output-on-failure; took release-test "$t"
fi
