// The selection marquee: the outline of the selection as straight edges along pixel boundaries, traced
// from the mask byte of the canvas's image (0 to 127 inside, 128 to 255 outside). Edges come from a pool of
// chunks of 1,000 kept with the active canvas.
#pragma once

#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/database_handle.h"

class canvas;
class TnvlEditArea;
struct edge_chunk;

// One edge from (x0, y0) to (x1, y1), 16.16 picture coordinates. The link comes first, so that a list
// element is the edge.
struct edge {
  queue link;  // in a marquee list or the free list
  SInt32 x0;
  SInt32 y0;
  SInt32 x1;
  SInt32 y1;
  edge_chunk* chunk;
};

inline constexpr int kEdgesPerChunk = 1000;

struct edge_chunk {
  queue link;  // in the canvas's chunk list
  SInt16 in_use;
  edge edges[kEdgesPerChunk];
};

// Set when a marquee has been drawn; cleared after each trace.
extern UInt8 gMarqueeRendered;

void init_edges(canvas* c);
void cleanup_edges(canvas* c);
void alloc_edge_chunk();
edge* new_edge();
void free_edge(edge* e);
void free_edge_chunk(edge_chunk* chunk);

// Discards a marquee (the rectangle is not read); a list never used is initialised.
void invalidate_marquee(Rect* r, queue* edges);
void inval_marquee_bits();

// Appends the marquee of the mask bytes inside r to the list and answers the bounds of the pixels in r whose
// mask byte is not 255; (0, 0, 0, 0) when there are none or memory runs out.
Rect trace_marquee(const picture_database& plane, Rect* r, queue* edges);
bool add_edge(const SInt32* p0, const SInt32* p1, queue* edges);
bool do_sel_edges(SInt16 code, SInt32 x, SInt32 y, SInt16 ul, SInt16 ur, SInt16 dl, SInt16 dr, queue* edges);

// Discards the current canvas's marquee; with null traces the whole canvas anew.
void dirty_selection(Rect* r);
void set_marquee_state(TnvlEditArea& area, bool shown);
