#include "engine/brush/store/store_procs.h"

// Not built yet: each procedure changes nothing.
void pen_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void clone_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void wet_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void digital_wet_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void pen_mask_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void eraser_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void dirgrain_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void pen_depth_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void clone_depth_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
