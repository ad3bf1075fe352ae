// TINVOLO_TEST_ASAN is defined when the tests are built with AddressSanitizer (GCC or clang), for
// tests that use the sanitizer's interface.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TINVOLO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TINVOLO_TEST_ASAN 1
#endif
#endif
