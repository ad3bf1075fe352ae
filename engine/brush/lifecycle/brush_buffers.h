// The per-dab work buffers of the brush engine, sized from the pen cache's largest pen.
#pragma once

// Allocates anew the work buffers from clone_buf_height, clone_buf_width and wellbuf_rect.
void allocate_brush_buffers();
