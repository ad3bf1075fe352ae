// The bound the engine's picture readers keep: an input under 1 KB never makes one hold 100 MB. Under
// AddressSanitizer every allocation passes a hook that compares the bytes held with those held when the
// input began; past the cap the target aborts, so that libFuzzer keeps the input as a finding. (libFuzzer's
// -malloc_limit_mb catches one large allocation only, not many that add up.)
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Weak: a build without AddressSanitizer (one that only checks that the targets build) has no cap.
extern "C" {
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                                    void (*)(const volatile void*));
__attribute__((weak)) size_t __sanitizer_get_current_allocated_bytes();
}

namespace fuzz {

inline constexpr size_t kMostBytesHeld = size_t{100} << 20;

// The bytes held when the running input began; SIZE_MAX between inputs.
inline size_t& BytesHeldAtStart() {
  static size_t bytes = SIZE_MAX;
  return bytes;
}

inline void CheckBytesHeld(const volatile void*, size_t) {
  const size_t start = BytesHeldAtStart();
  if (start == SIZE_MAX) return;
  const size_t now = __sanitizer_get_current_allocated_bytes();
  if (now <= start || now - start < kMostBytesHeld) return;
  BytesHeldAtStart() = SIZE_MAX;
  std::fprintf(stderr, "==ERROR: the input made the reader hold %zu bytes, more than %zu\n", now - start, kMostBytesHeld);
  std::abort();
}

inline void IgnoreFree(const volatile void*) {}

// Caps the bytes held while it lives: one for each input.
class AllocationCap {
 public:
  AllocationCap() {
    if (__sanitizer_install_malloc_and_free_hooks == nullptr || __sanitizer_get_current_allocated_bytes == nullptr) return;
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CheckBytesHeld, IgnoreFree) != 0;
    if (!installed) std::abort();
    BytesHeldAtStart() = __sanitizer_get_current_allocated_bytes();
  }
  ~AllocationCap() { BytesHeldAtStart() = SIZE_MAX; }
  AllocationCap(const AllocationCap&) = delete;
  AllocationCap& operator=(const AllocationCap&) = delete;
};

}  // namespace fuzz
