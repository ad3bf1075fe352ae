/*
 * Expands the one value list into the constructor, the copy and the block read-out, and checks
 * while compiling that the list matches PaintingStyleConfig in order, size and type.
 */
#include "app/slideshow/autotinvolo_style_settings.h"

#include <array>
#include <cstddef>
#include <type_traits>

namespace lumavista {

namespace {

// The list is the block's field order: its i-th value sits at byte 4 * i of the block, with its own type.
constexpr std::array<size_t, AutotinvoloStyleSettings::kValueCount> kListOffsets = {
#define LUMAVISTA_STYLE_OFFSET(type, name, Name, default_value) offsetof(PaintingStyleConfig, name),
    LUMAVISTA_STYLE_VALUES(LUMAVISTA_STYLE_OFFSET)
#undef LUMAVISTA_STYLE_OFFSET
};

// Entry 8, modernPaintingLoop0, must sit at byte 32, for example. A list that is too short leaves
// zeros at the array's end, which fail here too.
constexpr bool ListFollowsTheBlock() {
  for (size_t i = 0; i < kListOffsets.size(); ++i)
    if (kListOffsets[i] != 4 * i) return false;
  return true;
}
static_assert(ListFollowsTheBlock(), "the style values must be listed in block order");
// Catches a member added at the block's end but not to the list, which the offsets can't show.
static_assert(sizeof(PaintingStyleConfig) == 4 * AutotinvoloStyleSettings::kValueCount);

// int32_t and float are the same size, so only this check notices a wrong type.
#define LUMAVISTA_STYLE_TYPE_CHECK(type, name, Name, default_value) \
  static_assert(std::is_same_v<decltype(PaintingStyleConfig::name), type>);
LUMAVISTA_STYLE_VALUES(LUMAVISTA_STYLE_TYPE_CHECK)
#undef LUMAVISTA_STYLE_TYPE_CHECK

}  // namespace

// The atomic fields have no initialisers; these setters give them their first values.
AutotinvoloStyleSettings::AutotinvoloStyleSettings() {
#define LUMAVISTA_STYLE_DEFAULT(type, name, Name, default_value) set##Name(default_value);
  LUMAVISTA_STYLE_VALUES(LUMAVISTA_STYLE_DEFAULT)
#undef LUMAVISTA_STYLE_DEFAULT
}

void AutotinvoloStyleSettings::copyFrom(const AutotinvoloStyleSettings& other) {
#define LUMAVISTA_STYLE_COPY(type, name, Name, default_value) set##Name(other.name());
  LUMAVISTA_STYLE_VALUES(LUMAVISTA_STYLE_COPY)
#undef LUMAVISTA_STYLE_COPY
}

// Later setter calls don't change a block already returned.
PaintingStyleConfig AutotinvoloStyleSettings::paintingStyleConfig() const {
  PaintingStyleConfig block{};
#define LUMAVISTA_STYLE_READ(type, name, Name, default_value) block.name = name();
  LUMAVISTA_STYLE_VALUES(LUMAVISTA_STYLE_READ)
#undef LUMAVISTA_STYLE_READ
  return block;
}

}  // namespace lumavista
