// Structured cloning: the image-hose nozzle description that travels with every stroke point, and the
// globals it is filled from. No nozzle picture is ever loaded, so the source stays empty and nothing is
// drawn from it.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class picture;

// The nozzle description, in the order the stroke entry points take it.
struct StructuredCloneParams {
  SInt16 cols;           // items per row of the nozzle picture
  SInt16 item_width;     // pixels
  SInt16 item_height;
  SInt16 rank_1_items;   // item count along each rank
  SInt16 rank_2_items;
  SInt16 rank_3_items;
  SInt16 index_rank;     // how many ranks select the item: 1 to 3
  UInt8 grid;            // snap each placement to the item grid
  SInt16* buffer_width;  // capacity in pixels of each of the three work rows
  UInt32** buf;          // work row 1: source pixels
  UInt32** buf_2;        // work row 2: destination pixels or mask row
  UInt32** buf_3;        // work row 3: copy of the destination row
  SInt16* last_rank1;    // sequential counters of the three ranks
  SInt16* last_rank2;
  SInt16* last_rank3;
  picture* source;       // the nozzle picture; none draws nothing
};

// The image-hose globals; all start at 0 and nothing in this engine sets them.
extern SInt16 structured_clone_cols;
extern SInt16 structured_clone_item_width;
extern SInt16 structured_clone_item_height;
extern SInt16 structured_clone_rank_1_items;
extern SInt16 structured_clone_rank_2_items;
extern SInt16 structured_clone_rank_3_items;
extern SInt16 structured_clone_index_rank;
extern UInt8 structured_clone_grid;
extern SInt16 structured_clone_buffer_width;
extern UInt32* structured_clone_buf;
extern UInt32* structured_clone_buf_2;
extern UInt32* structured_clone_buf_3;
extern SInt16 last_rank1;
extern SInt16 last_rank2;
extern SInt16 last_rank3;
extern picture* structured_clone_source;

// Stores one nozzle of the structured-clone source at the 16.16 position with the three ranks, the angle
// (turns) and the scale (16.16); answers whether anything was stored and its rectangle in `damage`. No
// nozzle picture is ever loaded here, so nothing is stored.
bool structured_clone_store(picture* target, SInt32* position, SInt32 rank1, SInt32 rank2, SInt32 rank3,
                            SInt32 angle, SInt32 scale, Rect* damage, bool flag, StructuredCloneParams& clone);
