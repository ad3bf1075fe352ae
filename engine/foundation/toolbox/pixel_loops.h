// The few pixel loops that run for every pixel of every dab are built twice on x86-64 with GCC: for the
// baseline instruction set and for AVX2, which runs eight 32-bit lanes at once; the C library's resolver
// picks one when the program loads. The loops are plain integer code, so both builds give the same
// results bit for bit. Elsewhere the macro is empty, and so under ThreadSanitizer: the resolver runs while
// the program is relocated, before the sanitizer's runtime is set up, and its instrumented code crashes.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TINVOLO_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define TINVOLO_PIXEL_LOOP
#endif
