// The ruler settings and guide records of a document on any bytes: the first byte splits the input
// into the settings record and the guide records.
#include <cstdint>
#include <memory>

#include "engine/foundation/panels/rulers_guides.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/model/picture_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static canvas doc;
  ruler_record ruler;
  guide_record guides;
  initqueue(&guides.horizontal);
  initqueue(&guides.vertical);
  doc.ruler_info = &ruler;
  doc.guide_info = &guides;

  const size_t split = data[0] < size - 1 ? data[0] : size - 1;
  // Exact-size copies, so that a read past either record is caught.
  auto settings = std::make_unique<UInt8[]>(split);
  auto records = std::make_unique<UInt8[]>(size - 1 - split);
  for (size_t i = 0; i < split; ++i) settings[i] = data[1 + i];
  for (size_t i = 0; i < size - 1 - split; ++i) records[i] = data[1 + split + i];
  const UInt8* cursor = settings.get();
  unpack_ruler_guide_prefs(&doc, &cursor, static_cast<SInt32>(split));
  cursor = records.get();
  unpack_guides(&doc, &cursor, static_cast<SInt32>(size - 1 - split));

  for (queue* list : {&guides.horizontal, &guides.vertical}) {
    while (!emptyqueue(list)) {
      queue* q = list->next;
      remqueue(q);
      DisposePtr(reinterpret_cast<Ptr>(q));
    }
  }
  doc.ruler_info = nullptr;
  doc.guide_info = nullptr;
  return 0;
}
