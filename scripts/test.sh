#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer + UBSan and runs every test,
# builds the test programs that run threads with ThreadSanitizer (a small tree of its own) and runs
# them, then builds the release configuration (warnings are errors there too) and runs the tests again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTINVOLO_SANITIZE=ON -DTINVOLO_BENCH=OFF
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure

# ThreadSanitizer needs its own tree. Some kernels map memory where this sanitizer cannot work with
# address randomisation on: run without it where the system lets us.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTINVOLO_TSAN=ON
cmake --build build/tsan -j "$jobs"
"${norandom[@]}" ctest --test-dir build/tsan -j "$jobs" --output-on-failure

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure
