#include "engine/panels/rulers_guides.h"

#include <cstring>
#include <new>

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/model/picture_model.h"

bool unpack_ruler_guide_prefs(canvas* c, const UInt8** cursor, SInt32 length) {
  if (!c || !cursor || !*cursor || length < kRulerGuideSettingsBytes) return false;
  const UInt8* record = *cursor;
  if (c->ruler_info) {
    std::memcpy(&c->ruler_info->first, record, 2);  // the two ruler flag bytes
    std::memcpy(&c->ruler_info->second, record + 2, 2);
    std::memcpy(&c->ruler_info->words[0], record + 4, 4);
    std::memcpy(&c->ruler_info->words[1], record + 8, 4);
  }
  if (c->guide_info) {
    c->guide_info->flags[0] = record[12];
    c->guide_info->flags[1] = record[13];
  }
  return true;
}

SInt32 unpack_guides(canvas* c, const UInt8** cursor, SInt32 length) {
  if (!c || !c->guide_info || !cursor || !*cursor || length < kGuideRecordBytes) return 0;
  const SInt32 records = length / kGuideRecordBytes;
  SInt32 read = 0;
  for (; read < records; ++read) {
    const UInt8* record = *cursor;
    Ptr block = NewPtr(static_cast<SInt32>(sizeof(guide_node)));
    if (!block) break;
    auto* node = new (block) guide_node();
    insqueue(record[0] ? &c->guide_info->horizontal : &c->guide_info->vertical, &node->link);
    std::memcpy(&node->first, record + 2, 4);
    std::memcpy(&node->second, record + 6, 4);
    node->flag = record[10];
    *cursor += kGuideRecordBytes;
  }
  return read;
}

void draw_rulers(TnvlEditArea*) {}

void draw_guides(TnvlEditArea*) {}
