#include "engine/methods/imagehose/structured_clone.h"

SInt16 structured_clone_cols = 0;
SInt16 structured_clone_item_width = 0;
SInt16 structured_clone_item_height = 0;
SInt16 structured_clone_rank_1_items = 0;
SInt16 structured_clone_rank_2_items = 0;
SInt16 structured_clone_rank_3_items = 0;
SInt16 structured_clone_index_rank = 0;
UInt8 structured_clone_grid = 0;
SInt16 structured_clone_buffer_width = 0;
UInt32* structured_clone_buf = nullptr;
UInt32* structured_clone_buf_2 = nullptr;
UInt32* structured_clone_buf_3 = nullptr;
SInt16 last_rank1 = 0;
SInt16 last_rank2 = 0;
SInt16 last_rank3 = 0;
picture* structured_clone_source = nullptr;

bool structured_clone_store(picture*, SInt32*, SInt32, SInt32, SInt32, SInt32, SInt32, Rect*, bool,
                            StructuredCloneParams&) {
  return false;
}
