#!/usr/bin/env bash
# Installs what is needed, builds everything with clang, AddressSanitizer + UBSan, the fuzz targets
# included (built only, not run: fuzz/run.sh runs them), and runs every test; builds the test programs that
# run threads with clang's ThreadSanitizer (a small tree of its own) and runs them; then builds the release
# configuration with GCC (the library, the programs, the benchmarks; warnings are errors in every tree, so
# both compilers' are heeded) and runs there the tests whose results depend on the optimisation.
# TINVOLO_PHASES (a list of the phase names below, all by default) runs only those phases, in their order;
# scripts/time-ci.sh times them one by one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

phases=${TINVOLO_PHASES:-setup asan-build asan-test tsan-build tsan-test release-build release-test}
phase() { [[ " $phases " == *" $1 "* ]]; }

if phase setup; then bash scripts/setup.sh; fi

jobs=$(nproc)
# Some tests spend part of their time waiting (on the X server, on a painting thread, on a fake server):
# one test more than there are cores keeps the cores busy meanwhile.
test_jobs=$((jobs + 1))
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt}

# The sanitizer tree is optimised lightly: its tests run several times faster than at -O0 and the
# sanitizers still see every access; -g1 keeps the line tables their reports need. clang builds it: with
# the sanitizers it compiles the tree in well under GCC's time (a fifth of it for the largest sources), and
# the fuzz targets, which need clang, are built in it too (no tree of their own). `-DCMAKE_C_COMPILER` in
# place of CC: a tree that GCC configured before is configured again from nothing.
if phase asan-build; then
  cmake -S . -B build/asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DTINVOLO_SANITIZE=ON -DTINVOLO_BENCH=OFF -DTINVOLO_FUZZ=ON -DTINVOLO_FUZZ_BUILD_ONLY=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"
  cmake --build build/asan -j "$jobs"
fi
if phase asan-test; then ctest --test-dir build/asan -j "$test_jobs" --output-on-failure; fi

# ThreadSanitizer needs its own tree (line tables are all its reports need: -g1), built with clang too:
# three quarters of GCC's compile time for it, and its runtime runs the tests in less. Some kernels map
# memory where this sanitizer cannot work with address randomisation on: run without it where the system
# lets us.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt}
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
if phase tsan-build; then
  cmake -S . -B build/tsan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DTINVOLO_TSAN=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1"
  cmake --build build/tsan -j "$jobs"
fi
if phase tsan-test; then "${norandom[@]}" ctest --test-dir build/tsan -j "$test_jobs" --output-on-failure; fi

# The release tree's tests: those whose results depend on the optimisation or the speed, which the
# sanitizer tree cannot show. The application in a real window at full speed (the window tests, the
# display loss), the programs end to end (the painter's, the tools' and the application's command lines,
# the data folder), the bundle images as drawn here, and of the test programs only the painter's end to
# end (engine_autopaint_tests: the golden paintings with the pixel loops' AVX2 forms that GCC builds only
# here, the looks at full size, the memory left after two hundred paintings by the C library's own
# count). The other test programs run once, in the sanitizer tree.
if phase release-build; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINVOLO_TEST_PROGRAMS=engine_autopaint_tests
  cmake --build build/release -j "$jobs"
fi
if phase release-test; then ctest --test-dir build/release -j "$test_jobs" --output-on-failure; fi
