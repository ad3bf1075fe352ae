/*
 * Decodes ruler and guide records into a canvas and releases the guides again. The settings reader
 * overwrites fixed fields, while unpack_guides allocates a node per record and links it into a
 * list, so free_guides has to run before the lists are dropped.
 */
#include "engine/panels/rulers_guides.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/model/picture_model.h"

bool unpack_ruler_guide_prefs(canvas* c, const UInt8** cursor, SInt32 length) {
  if (!c || !cursor || !*cursor || length < kRulerGuideSettingsBytes) return false;
  const UInt8* record = *cursor;
  if (c->ruler_info) {
    // Copied bytewise, since the record's position in the resource need not be aligned for wider
    // reads.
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
  // The division leaves out a partial record at the end: 41 bytes give 3 records.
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

// free_guides passes a list element straight to DisposePtr, which works only while the link sits
// at the very start of the allocated node.
static_assert(std::is_standard_layout_v<guide_node> && offsetof(guide_node, link) == 0);

void free_guides(canvas* c) {
  if (!c || !c->guide_info) return;
  for (queue* list : {&c->guide_info->horizontal, &c->guide_info->vertical}) {
    while (!emptyqueue(list)) {
      queue* element = list->next;  // the node's first member: the node itself
      // Unlinking uses the element's own links, so it must come before the memory is released.
      remqueue(element);
      DisposePtr(reinterpret_cast<Ptr>(element));
    }
  }
}

void draw_rulers(TnvlEditArea*) {}

void draw_guides(TnvlEditArea*) {}
