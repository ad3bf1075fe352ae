// The blocks the picture layer borrows from the application for one painting.
//
// The application hands out blocks through its allocation service (dozovAllocateMemoryFromApp) and frees
// them all after each painting. The picture layer keeps some of them in globals so that later draws reuse
// them: the shape line buffer (sr_linebuf), the compositing rows (itembuf, itembuf2, itemdepth,
// lastitemdepth, pLMBuf), the window buffer (span_buffer) with the band image that shows it
// (dozov_CgImage), and the per-thread scratch tiles of the wet and marker display (wet_tiles,
// marker_tiles), which belong to the tile pool that ends with the painting.
#pragma once

// Forgets every block above without touching it (the application has freed them or is about to): each
// pointer becomes null, the window buffer's size 0 and its allocated flag 0, the band image empty and not
// valid, and the remembered depth row none. Nothing is freed and the kept image of the finished painting
// (dozov_CgImageCopy) stays, since the engine owns its pixels. The engine's clean-up calls this after every
// painting; the next painting takes new blocks (composite_init, init_render_shape, the first draw).
void forget_painting_buffers();
