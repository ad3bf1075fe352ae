#!/usr/bin/env bash
# Installs what is needed, builds everything with clang, AddressSanitizer + UBSan, the fuzz targets
# included (built only, not run: fuzz/run.sh runs them), and runs every test; builds the test programs that
# run threads with clang's ThreadSanitizer (a small tree of its own) and runs them; then builds the release
# configuration with GCC (the library, the programs, the benchmarks; warnings are errors in every tree the
# command builds, TINVOLO_WERROR, so both compilers' are heeded; a build by hand leaves them warnings) and runs there the tests whose results depend on the optimisation.
# TINVOLO_PHASES (a list of the phase names below, all by default) runs only those phases, in their order;
# scripts/time-ci.sh times them.
#
# The three trees go side by side once setup is done: the sanitizer tree in the foreground, the
# ThreadSanitizer and release trees each in the background, built at the lowest priority (they take what the
# sanitizer tree's build and tests leave idle: a test that waits on the X server, a painting thread or a fake
# server leaves a core free) and tested at the ordinary one as soon as they are built. Their output goes to
# build/<tree>-build.log and build/<tree>-test.log: the tests' output is shown at the end, a failed build's end.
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
# (A build's two commands are joined with &&: in the background, inside an `if`, set -e stops nothing.)
build_asan() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DTINVOLO_WERROR=ON -DTINVOLO_SANITIZE=ON -DTINVOLO_BENCH=OFF -DTINVOLO_FUZZ=ON -DTINVOLO_FUZZ_BUILD_ONLY=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" &&
    "${prio[@]}" cmake --build build/asan -j "$jobs"
}
test_asan() { ctest --test-dir build/asan -j "$test_jobs" --output-on-failure; }

# ThreadSanitizer's tree is built with clang too: three quarters of GCC's compile time for it, and its runtime
# runs the tests in less.
build_tsan() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DTINVOLO_WERROR=ON -DTINVOLO_TSAN=ON -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" &&
    "${prio[@]}" cmake --build build/tsan -j "$jobs"
}
test_tsan() { "${norandom[@]}" ctest --test-dir build/tsan -j "$test_jobs" --output-on-failure; }

# The release tree's tests: those whose results depend on the optimisation or the speed, which the
# sanitizer tree cannot show. The application in a real window at full speed (the window tests, the
# display loss), the programs end to end (the painter's, the tools' and the application's command lines,
# the data folder), the bundle images as drawn here, and of the test programs only the painter's end to
# end (engine_autopaint_tests: the golden paintings with the pixel loops' AVX2 forms that GCC builds only
# here, the looks at full size, the memory left after two hundred paintings by the C library's own
# count). The other test programs run once, in the sanitizer tree; their sources are checked here all the
# same (TINVOLO_CHECK_TEST_SOURCES: GCC's front end with the warnings as errors, no code generated), since a
# build by hand compiles them with GCC.
build_release() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINVOLO_WERROR=ON \
    -DTINVOLO_TEST_PROGRAMS=engine_autopaint_tests -DTINVOLO_CHECK_TEST_SOURCES=ON &&
    "${prio[@]}" cmake --build build/release -j "$jobs"
}
test_release() { ctest --test-dir build/release -j "$test_jobs" --output-on-failure; }

# The trees asked for (by their phases); the first in the foreground, the others in the background.
trees=()
for t in asan tsan release; do
  if phase "$t-build" || phase "$t-test"; then trees+=("$t"); fi
done
prio=()
[ ${#trees[@]} -gt 0 ] || exit 0

# run_tree TREE [LOGS]: the tree's phases that were asked for, each timed; with LOGS, its output goes to
# build/TREE-build.log and build/TREE-test.log. A build runs as "${prio[@]}" says (the background trees':
# at the lowest priority).
run_tree() {
  local t=$1 logs=${2:-} start
  if phase "$t-build"; then
    start=$(date +%s.%N)
    if [ -n "$logs" ]; then "build_$t" >"build/$t-build.log" 2>&1 || return 1; else "build_$t" || return 1; fi
    took "$t-build" "$start"
  fi
  if phase "$t-test"; then
    start=$(date +%s.%N)
    if [ -n "$logs" ]; then "test_$t" >"build/$t-test.log" 2>&1 || return 2; else "test_$t" || return 2; fi
    took "$t-test" "$start"
  fi
}

state=$root/build/.background
pids=()
if [ ${#trees[@]} -gt 1 ]; then
  rm -rf "$state"; mkdir -p "$state"
  for t in "${trees[@]:1}"; do
    # Each in a process group of its own (job control on while it starts), so that the run's end ends it.
    set -m
    ( prio=(nice -n 19); status=0; run_tree "$t" logs >"$state/$t.times" || status=$?
      echo "$status" >"$state/$t.status" ) &
    pids+=($!)
    set +m
  done
  trap 'for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || true; done' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  echo "In the background: the ${trees[*]:1} trees (their output: build/<tree>-build.log, build/<tree>-test.log)"
fi

run_tree "${trees[0]}"

# The background trees' outcome, in order: their tests' output, or a failed build's end.
failed=0
for i in "${!pids[@]}"; do
  t=${trees[$((i + 1))]}
  wait "${pids[$i]}" || true
  status=$(cat "$state/$t.status" 2>/dev/null || echo "none")
  case $status in
    0) cat "build/$t-test.log" "$state/$t.times" ;;
    1) echo "the $t tree failed to build; the end of build/$t-build.log:" >&2
       tail -n 40 "build/$t-build.log" >&2; failed=1 ;;
    2) cat "build/$t-test.log" "$state/$t.times"; echo "the $t tree's tests failed" >&2; failed=1 ;;
    *) echo "the $t tree's run ended without a word (see build/$t-build.log, build/$t-test.log)" >&2; failed=1 ;;
  esac
done
exit "$failed"
