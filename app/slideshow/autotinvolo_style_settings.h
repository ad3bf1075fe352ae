// The painting-style settings: the 41 tunable values of the engine's five pass-painted styles (oil, modern,
// illustration, impressionist, pen and ink), held in memory only and handed to the engine as the 164-byte
// PaintingStyleConfig block at the start of every painting.
//
// Two kinds of value:
//  - loop values (31): 16.16 fixed point (0x10000 is 1.0), the loop count of each stroke pass; oil and
//    illustration have 8 passes, modern and impressionist 6, pen and ink 3;
//  - batch values (10, a start and a step per style): floats, fractions of the painting's progress; below the
//    start every stroke refreshes its changed rectangle, from the start on the whole canvas is refreshed each
//    time the progress has grown by the step.
// Setters store what they are given: no rounding, no clamping (a fraction, zero or a negative loop value, a
// batch value outside 0..1 all stay as given).
//
// Threads: the style editor saves on the main thread while a painting worker may be reading the values into
// its block. Every value is an atomic read and written relaxed, so a single value is never torn; a save that
// falls between the 41 reads of one block can give that painting a mix of old and new values, which is
// harmless (the next painting gets the new ones).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/painting_style_config.h"

namespace lumavista {

// The values in block order: type, getter, setter suffix, default. Loop values of every style first, then
// the start and step pairs in the same style order (the block is not grouped style by style).
#define LUMAVISTA_STYLE_VALUES(X)                                   \
  X(int32_t, oilPaintingLoop0, OilPaintingLoop0, 0x10000)           \
  X(int32_t, oilPaintingLoop1, OilPaintingLoop1, 0x10000)           \
  X(int32_t, oilPaintingLoop2, OilPaintingLoop2, 0x10000)           \
  X(int32_t, oilPaintingLoop3, OilPaintingLoop3, 0x20000)           \
  X(int32_t, oilPaintingLoop4, OilPaintingLoop4, 0x40000)           \
  X(int32_t, oilPaintingLoop5, OilPaintingLoop5, 0x70000)           \
  X(int32_t, oilPaintingLoop6, OilPaintingLoop6, 0xB0000)           \
  X(int32_t, oilPaintingLoop7, OilPaintingLoop7, 0x100000)          \
  X(int32_t, modernPaintingLoop0, ModernPaintingLoop0, 0x10000)     \
  X(int32_t, modernPaintingLoop1, ModernPaintingLoop1, 0x10000)     \
  X(int32_t, modernPaintingLoop2, ModernPaintingLoop2, 0x10000)     \
  X(int32_t, modernPaintingLoop3, ModernPaintingLoop3, 0x20000)     \
  X(int32_t, modernPaintingLoop4, ModernPaintingLoop4, 0x40000)     \
  X(int32_t, modernPaintingLoop5, ModernPaintingLoop5, 0x70000)     \
  X(int32_t, illustrationPaintingLoop0, IllustrationPaintingLoop0, 0x20000) \
  X(int32_t, illustrationPaintingLoop1, IllustrationPaintingLoop1, 0x10000) \
  X(int32_t, illustrationPaintingLoop2, IllustrationPaintingLoop2, 0x10000) \
  X(int32_t, illustrationPaintingLoop3, IllustrationPaintingLoop3, 0x20000) \
  X(int32_t, illustrationPaintingLoop4, IllustrationPaintingLoop4, 0x40000) \
  X(int32_t, illustrationPaintingLoop5, IllustrationPaintingLoop5, 0x70000) \
  X(int32_t, illustrationPaintingLoop6, IllustrationPaintingLoop6, 0xB0000) \
  X(int32_t, illustrationPaintingLoop7, IllustrationPaintingLoop7, 0x100000) \
  X(int32_t, impressionistPaintingLoop0, ImpressionistPaintingLoop0, 0x40000) \
  X(int32_t, impressionistPaintingLoop1, ImpressionistPaintingLoop1, 0x20000) \
  X(int32_t, impressionistPaintingLoop2, ImpressionistPaintingLoop2, 0x10000) \
  X(int32_t, impressionistPaintingLoop3, ImpressionistPaintingLoop3, 0x20000) \
  X(int32_t, impressionistPaintingLoop4, ImpressionistPaintingLoop4, 0x40000) \
  X(int32_t, impressionistPaintingLoop5, ImpressionistPaintingLoop5, 0x70000) \
  X(int32_t, penAndInkPaintingLoop0, PenAndInkPaintingLoop0, 0x60000)       \
  X(int32_t, penAndInkPaintingLoop1, PenAndInkPaintingLoop1, 0xC0000)       \
  X(int32_t, penAndInkPaintingLoop2, PenAndInkPaintingLoop2, 0x180000)      \
  X(float, oilPaintingBatchStart, OilPaintingBatchStart, 0.3f)              \
  X(float, oilPaintingBatchStep, OilPaintingBatchStep, 0.01f)               \
  X(float, modernPaintingBatchStart, ModernPaintingBatchStart, 0.3f)        \
  X(float, modernPaintingBatchStep, ModernPaintingBatchStep, 0.01f)         \
  X(float, illustrationPaintingBatchStart, IllustrationPaintingBatchStart, 0.3f) \
  X(float, illustrationPaintingBatchStep, IllustrationPaintingBatchStep, 0.01f)  \
  X(float, impressionistPaintingBatchStart, ImpressionistPaintingBatchStart, 0.3f) \
  X(float, impressionistPaintingBatchStep, ImpressionistPaintingBatchStep, 0.01f)  \
  X(float, penAndInkPaintingBatchStart, PenAndInkPaintingBatchStart, 0.3f)  \
  X(float, penAndInkPaintingBatchStep, PenAndInkPaintingBatchStep, 0.01f)

class AutotinvoloStyleSettings {
 public:
  // Number of values, and of 4-byte words in the block.
  static constexpr int kValueCount = 41;

  // Holds the defaults.
  AutotinvoloStyleSettings();
  AutotinvoloStyleSettings(const AutotinvoloStyleSettings&) = delete;
  AutotinvoloStyleSettings& operator=(const AutotinvoloStyleSettings&) = delete;

#define LUMAVISTA_STYLE_ACCESSORS(type, name, Name, default_value)                     \
  type name() const { return name##_.load(std::memory_order_relaxed); }              \
  void set##Name(type value) { name##_.store(value, std::memory_order_relaxed); }
  LUMAVISTA_STYLE_VALUES(LUMAVISTA_STYLE_ACCESSORS)
#undef LUMAVISTA_STYLE_ACCESSORS

  // Every value of `other` into this object, through the setters, in block order (the editor's load and
  // save).
  void copyFrom(const AutotinvoloStyleSettings& other);

  // The block the engine takes: the 41 getters in block order, laid into consecutive words.
  PaintingStyleConfig paintingStyleConfig() const;

 private:
#define LUMAVISTA_STYLE_FIELD(type, name, Name, default_value) std::atomic<type> name##_;
  LUMAVISTA_STYLE_VALUES(LUMAVISTA_STYLE_FIELD)
#undef LUMAVISTA_STYLE_FIELD
};

static_assert(std::atomic<int32_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free);

}  // namespace lumavista
