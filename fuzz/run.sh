#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer + UBSan) and runs each in turn for
# SECONDS seconds (default 60), starting from its regression inputs in fuzz/regressions/<target>/ and the
# corpus kept in fuzz/corpus/<target>/ when there is one (with the dictionary fuzz/<target>.dict when there
# is one).
# New inputs that libFuzzer finds go to build/fuzz/corpus/<target>/; a crash stops the run and leaves
# its input in build/fuzz/ (copy it to fuzz/regressions/<target>/ once the fault is mended).
# The engine's picture readers (png_reader, jpeg_reader, tiff_reader, read_file) are held to the bound every
# reader keeps: their inputs stay under 1 KB, and an input that makes one hold 100 MB (the targets' own
# cap, fuzz/allocation_cap.h, and libFuzzer's -malloc_limit_mb for a single allocation) is a finding. A
# valid file under 1 KB can declare a canvas of 7 million pixels (a 1-bit PNG of 16382 x 440 deflates
# 1,000 to 1): reading it takes about 10 s under the fuzzers' instrumentation, so only an input that works
# for more than 60 s is a finding.
#   bash fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true

# Debian's clang, and the fuzzer runtime of its version (libclang-rt-<major>-dev).
fuzzer_works() {
  command -v clang++ >/dev/null &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
      clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null
}
if ! fuzzer_works; then
  apt-get update
  command -v clang++ >/dev/null || apt-get install -y clang
  major=$(clang++ -dumpversion | cut -d. -f1)
  apt-get install -y "libclang-rt-$major-dev" || apt-get install -y libclang-rt-dev
  fuzzer_works || { echo "clang++ -fsanitize=fuzzer does not work" >&2; exit 1; }
fi

# ccache compiles a source that takes a precompiled header without caching it (unless told to be sloppy
# about the header's time stamps): with ccache the tree goes without precompiled headers.
launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache -DTINVOLO_PCH=OFF)
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINVOLO_FUZZ=ON \
  -DTINVOLO_TESTS=OFF -DTINVOLO_BENCH=OFF "${launcher[@]}"
cmake --build build/fuzz -j "${FUZZ_JOBS:-3}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
  name=${t%_fuzz}
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus" "fuzz/regressions/$name"
  echo "== $t for ${seconds}s"
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  case $name in
    png_reader | jpeg_reader | tiff_reader | read_file) limits=(-max_len=1024 -malloc_limit_mb=100 -rss_limit_mb=2048 -timeout=60) ;;
    # The stores' corpus holds a store at their 16 MiB size limit.
    stores) limits=(-max_len=16777216 -rss_limit_mb=2048 -timeout=120) ;;
    *) limits=(-max_len=65536 -rss_limit_mb=2048) ;;
  esac
  kept=()
  [ -d "fuzz/corpus/$name" ] && kept=("fuzz/corpus/$name")
  if ! build/fuzz/fuzz/"$t" -max_total_time="$seconds" "${limits[@]}" -print_final_stats=1 \
         "${dict[@]}" -artifact_prefix=build/fuzz/"$name"- "$corpus" "fuzz/regressions/$name" "${kept[@]}"; then
    echo "== $t FAILED"
    status=1
  fi
done
exit $status
