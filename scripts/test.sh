#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer + UBSan and runs every test,
# builds the test programs that run threads with ThreadSanitizer (a small tree of its own) and runs
# them, then builds the release configuration (warnings are errors there too) and runs the tests again,
# and last builds the fuzz targets with clang (built only, not run: fuzz/run.sh runs them) so that a
# change clang refuses is found here.
# TINVOLO_PHASES (a list of the phase names below, all by default) runs only those phases, in their order;
# scripts/time-ci.sh times them one by one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

phases=${TINVOLO_PHASES:-setup asan-build asan-test tsan-build tsan-test release-build release-test fuzz-build}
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
# sanitizers still see every access; -g1 keeps the line tables their reports need.
if phase asan-build; then
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTINVOLO_SANITIZE=ON -DTINVOLO_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1"
  cmake --build build/asan -j "$jobs"
fi
if phase asan-test; then ctest --test-dir build/asan -j "$test_jobs" --output-on-failure; fi

# ThreadSanitizer needs its own tree (line tables are all its reports need: -g1). Some kernels map memory where this sanitizer cannot work with
# address randomisation on: run without it where the system lets us.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt}
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
if phase tsan-build; then
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTINVOLO_TSAN=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1"
  cmake --build build/tsan -j "$jobs"
fi
if phase tsan-test; then "${norandom[@]}" ctest --test-dir build/tsan -j "$test_jobs" --output-on-failure; fi

if phase release-build; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build build/release -j "$jobs"
fi
if phase release-test; then ctest --test-dir build/release -j "$test_jobs" --output-on-failure; fi

# The fuzz targets alone, in a tree of their own. They are only built here, never run: no optimisation,
# debug information, coverage instrumentation or sanitizers, which cost compile time and change nothing
# clang has to say about the code.
if phase fuzz-build; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz-check -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS=-O0 \
    -DCMAKE_CXX_FLAGS=-O0 -DTINVOLO_FUZZ=ON -DTINVOLO_FUZZ_BUILD_ONLY=ON -DTINVOLO_TESTS=OFF -DTINVOLO_BENCH=OFF
  cmake --build build/fuzz-check -j "$jobs" --target fuzz_targets
fi
