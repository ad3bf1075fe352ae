// The engine's side of layer compositing: the merge procedure of a layer, the composite-method state of
// the current floater with its menu responders, and the composited canvas row that brush methods and
// clone sources read.
#pragma once

#include "engine/foundation/types.h"

class canvas;
class cruiser;
class layer;
class picture;

// Composite methods are 0 to 25; 7, 10, 16 and 20 keep the procedure installed before.
inline constexpr SInt16 kMaxCompositeMethod = 25;
inline constexpr SInt16 kMaxDepthMethod = 3;

// Longest row the composited readers take (the depth rows need one word more).
inline constexpr int kCompositeRowPixels = 16384;

// Installs the merge procedure of a layer from its opacity, view mask, method and mask flags; callers
// then fetch it with RIP_instance()->GetFloatCombineProc().
void float_combine_setup(layer* item, bool alpha);

// Normal-mode procedures with the layer's mask bytes, for the brush engine's host table.
void fc_max_mask_flat(UInt32* backdrop, const UInt32* layer_row, SInt16 count);
void fc_max_mask_norm(UInt32* backdrop, const UInt32* layer_row, SInt16 count);
void fc_max_mask_inv(UInt32* backdrop, const UInt32* layer_row, SInt16 count);
void fc_opacity_mask_flat(UInt32* backdrop, const UInt32* layer_row, SInt16 count);
void fc_opacity_mask_norm(UInt32* backdrop, const UInt32* layer_row, SInt16 count);
void fc_opacity_mask_inv(UInt32* backdrop, const UInt32* layer_row, SInt16 count);

// Scratch rows, taken once per engine start from the application's allocator: itembuf (16,384 words),
// itembuf2 and itemdepth (16,385 words each), lastitemdepth (16,384 words) in one block; pLMBuf
// (65,538 bytes). lastitemrow/col/leng name the depth row held in lastitemdepth (-1: none).
extern UInt32* itembuf;
extern UInt32* itembuf2;
extern UInt32* itemdepth;
extern UInt32* lastitemdepth;
extern UInt8* pLMBuf;
extern SInt32 lastitemrow;
extern SInt32 lastitemcol;
extern SInt32 lastitemleng;

// False when the application refuses either block.
bool composite_init();

// The canvas's own row with its wet paint and impasto lighting (the layers above it are not blended in);
// a hidden canvas gives 0xFFFFFFFF words. count is at most 16,384 (16,383 with impasto shown); rows must
// lie inside the canvas's tile grid.
void pb_get_composited(canvas* c, SInt16 row, SInt16 col, SInt16 count, UInt32* buf, bool, bool, bool opaque);
// The row below a floater: the canvas's own row with its wet paint, mask bytes 0 (parts outside the canvas
// read as its nearest pixels), read pixel by pixel with load_pixel_composited.
void pb_get_composited_below_floater(canvas* c, cruiser* item, SInt16 row, SInt16 col, SInt16 count, UInt32* buf);
// A picture's image row with its wet paint applied.
void get_wet_combined(canvas* c, SInt16 row, SInt16 col, SInt16 count, UInt32* buf);
void get_wet_combined(picture* p, SInt16 row, SInt16 col, SInt16 count, UInt32* buf);

// Hooks kept for their callers; none has an effect on this platform.
void composite_start();
void pb_get_depth_composited(picture* p, cruiser* item, SInt16 row, SInt16 col, SInt16 count, UInt32* buf);
void set_buffer_alpha(UInt32* buf, UInt8 alpha, SInt16 count);
void set_composite_depth_method(SInt16 method);
void respond_shape_compositing_method(cruiser* item);

// Composite state of the current floater.
extern SInt16 algorithm;
extern SInt16 composite_method;
extern SInt16 depth_algorithm;
extern UInt8 local_item_protect;
extern UInt8 local_item_inverted;
extern UInt8 local_image_protect;
extern UInt8 local_image_inverted;
extern SInt16 local_item_mode;
extern SInt16 local_image_mode;

// Refuses methods outside 0 to 25 (false, nothing changes).
bool SetAlgorithm(SInt16 method);
SInt16 GetAlgorithm();
bool SetCompositeMethod(SInt16 method);
// Refuses methods outside 0 to 3.
bool SetDepthAlgorithm(SInt16 method);

// The command that sets the current floater's composite method.
void set_composite_method(SInt16 method);
// Stores `algorithm` into the current floater.
void respond_composite_menu();
// 0 unless protect; then 1 when inverted, 2 when not.
SInt16 protect_mode(bool protect, bool inverted);
// The current layer's item mask menu position (1 to 3), 0 without a pixel floater.
SInt16 get_item_mask_value();
void rec_compositing_method(SInt16 method);
