// Structured cloning: the dab of image-hose strokes. Each dab copies one item of a nozzle picture (a grid
// of equal cells, numbered from 0 in row-major order) centred on the dab position, straight or turned and
// scaled by the picture rotation, into the picture being painted or, while a mask of kind 2, 3 or 4 is
// selected on the active canvas, into that mask as luminance. The nozzle description travels with every
// stroke point as a StructuredCloneParams filled from the image-hose globals below. Nothing loads a nozzle
// picture in this engine, so the globals stay empty and no image-hose stroke draws; the store is complete
// for a loaded nozzle all the same.
//
// Also here: the combine of a source row into a destination row by the destination's compositing flags,
// the undo save of the tiles under a rectangle, and guarded whole-rectangle reads and writes.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/database_handle.h"

class picture;

// The nozzle description, in the order the stroke entry points take it.
struct StructuredCloneParams {
  SInt16 cols;           // items per row of the nozzle picture
  SInt16 item_width;     // pixels (w)
  SInt16 item_height;    // pixels (h)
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

// The image-hose globals; all start at 0 and nothing in this engine sets them. The work rows and the
// sequential counters are shared by every dab and every stroke; the rows only grow.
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

// A rank fraction that means "take the rank's sequential counter".
inline constexpr SInt32 kSequentialRank = static_cast<SInt32>(0x80000000u);

// Numbered alert of an item lying outside its nozzle picture.
inline constexpr SInt16 kAlertItemOutsideNozzle = 388;

// Paints one image-hose dab centred on position (16.16 x then y, canvas pixels) into dst. Ranks are 16.16
// fractions in [0, 1) or kSequentialRank; angle is a fraction of a turn in its low 16 bits; scale 16.16.
// advance lets the sequential counters move (each is incremented, wrapping at its rank's item count,
// before it is read). Answers true when it drew: changed then holds the destination rectangle and the
// host was told the canvas changed. False, changed untouched, when there is no nozzle, the record is
// unusable (index_rank outside 1 to 3, or no columns, or an empty item size), the item lies outside the
// nozzle (alert 388), the dab misses dst, or a work row cannot be had (alert 11).
// Sets the float-combine opacity to the brush state's 16-bit opacity whenever the dab uses opacity.
bool structured_clone_store(picture* dst, const SInt32* position, SInt32 rank1, SInt32 rank2, SInt32 rank3,
                            SInt32 angle, SInt32 scale, Rect* changed, bool advance, StructuredCloneParams& params);

// Combines count source pixels into the destination row with the host's float-combine procedure picked by
// p's compositing flags: flat (positional clear), normal (positional set) or inverted (positional and
// inverted set), each in its max-mask form, or its opacity form when `opacity`.
void CombineBuffers(picture* p, UInt32* destination, const UInt32* source, SInt16 count, bool opacity);

// Calls the host's save-tile-for-undo hook for every tile r touches, rows outer and columns inner (tile
// columns 960 mask bytes or 240 pixels wide, rows 240 high), with the undo flag set when the host's undo
// mode is 1 and auto_stroking is false. Without a hook nothing is saved.
void save_rt_for_undo(picture_database db, const Rect* r, bool auto_stroking, bool mask);

// Whole-rectangle transfers that only happen when r lies inside the database's owner picture
// (top and left at least 0, bottom and right at most its height and width); otherwise, or without an
// owner, nothing is read or written.
void pb_put_rect(const picture_database& db, const Rect* r, const UInt32* buffer);
void pb_get_rect(const picture_database& db, const Rect* r, UInt32* buffer);
