// TINVOLO_TEST_ASAN is defined when the tests are built with AddressSanitizer, TINVOLO_TEST_TSAN with
// ThreadSanitizer (GCC or clang), for tests that use the sanitizer's interface or leave out what it cannot
// check.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TINVOLO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TINVOLO_TEST_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TINVOLO_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TINVOLO_TEST_TSAN 1
#endif
#endif
