// How the ruler and guide fuzz target reads its input, shared with the unit test that replays the
// regression inputs: the first byte gives the length of the settings record that follows (at most what
// is left), the rest are guide records. Both go to a canvas of their own in exact-size copies, so that a
// read past either record is caught.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/panels/rulers_guides.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/model/picture_model.h"

namespace fuzz {

struct RulerGuideResult {
  bool settings_read = false;
  SInt32 guides_read = 0;
  size_t settings_bytes = 0;
  size_t guide_bytes = 0;
};

inline RulerGuideResult ReadRulerGuideInput(const uint8_t* data, size_t size) {
  RulerGuideResult result;
  if (size == 0) return result;
  result.settings_bytes = std::min<size_t>(data[0], size - 1);
  result.guide_bytes = size - 1 - result.settings_bytes;
  auto settings = std::make_unique<UInt8[]>(result.settings_bytes);
  auto records = std::make_unique<UInt8[]>(result.guide_bytes);
  std::copy(data + 1, data + 1 + result.settings_bytes, settings.get());
  std::copy(data + 1 + result.settings_bytes, data + size, records.get());

  canvas doc;
  ruler_record ruler;
  guide_record guides;
  initqueue(&guides.horizontal);
  initqueue(&guides.vertical);
  doc.ruler_info = &ruler;
  doc.guide_info = &guides;
  const UInt8* cursor = settings.get();
  result.settings_read = unpack_ruler_guide_prefs(&doc, &cursor, static_cast<SInt32>(result.settings_bytes));
  cursor = records.get();
  result.guides_read = unpack_guides(&doc, &cursor, static_cast<SInt32>(result.guide_bytes));

  free_guides(&doc);
  doc.ruler_info = nullptr;
  doc.guide_info = nullptr;
  return result;
}

}  // namespace fuzz
