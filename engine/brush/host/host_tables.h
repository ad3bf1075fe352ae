// The brush engine's only way to its host: a table of host-variable addresses and a table of host
// functions, filled by the host once per painting (InitBrushEngine, engine/autopaint/startup/brush_host.h) and copied by
// the engine (BEInit).
//
// Members are in slot order and carry their slot number, so code that speaks of "context slot N" or
// "function slot N" finds its member at once. The engine reads and writes a host variable only through
// the address in its context slot, so it sees the host's value live; the function table is a copy, so a
// host that changes its own table after BEInit is not heard until the next BEInit. Slots the host leaves
// without a variable of its own hold null or a host variable the requirement names; function slots
// without a host function hold a hook that does nothing and answers the neutral result.
#pragma once

#include "engine/brush/host/host_variables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/pixels/pixel_readers.h"

class BrushDefinition;
class canvas;
class cruiser;
class layer;
class picture;
class user_mask;
class IPictureDatabase;
class mask_entry;

struct TinvoloGlobalContext {
  void* reserved0 = nullptr;                      // 0: null (handed on by deformable media, unused)
  void* reserved1 = nullptr;                      // 1: null
  Handle* color_set = nullptr;                    // 2: colour-set handle variable (null handle: none)
  SInt16* color_set_count = nullptr;              // 3: colours in that set
  double* clone_src = nullptr;                    // 4
  double* clone_dest = nullptr;                   // 5
  SInt16* clone_awaiting = nullptr;               // 6
  SInt16* clone_delta_h = nullptr;                // 7
  SInt16* clone_delta_v = nullptr;                // 8
  SInt16* clone_org_h = nullptr;                  // 9
  SInt16* clone_org_v = nullptr;                  // 10
  SInt16* clone_dest_h = nullptr;                 // 11
  SInt16* clone_dest_v = nullptr;                 // 12
  SInt16* master_clone_delta_h = nullptr;         // 13
  SInt16* master_clone_delta_v = nullptr;         // 14
  SInt16* clone_cnt = nullptr;                    // 15
  SInt16* clone_max = nullptr;                    // 16
  UInt8* clone_following = nullptr;               // 17
  SInt16* grain_x_offset = nullptr;               // 18
  SInt16* grain_y_offset = nullptr;               // 19
  SInt16* grain_ncols = nullptr;                  // 20
  SInt16* grain_nrows = nullptr;                  // 21
  SInt16* grain_x_ncols = nullptr;                // 22
  SInt16* grain_row_org = nullptr;                // 23
  SInt16* grain_col_org = nullptr;                // 24
  UInt8* oil_grain_low = nullptr;                 // 25: lower grain level of the digital oil tool
  UInt8* oil_grain_high = nullptr;                // 26: upper grain level
  void* reserved27 = nullptr;                     // 27: null
  SInt16* penpic_nrows = nullptr;                 // 28
  SInt16* penpic_ncols = nullptr;                 // 29
  SInt16* n_rad_steps = nullptr;                  // 30
  SInt16* n_ang_steps = nullptr;                  // 31
  SInt16* n_squeeze_steps = nullptr;              // 32
  SInt16* clone_buf_height = nullptr;             // 33
  SInt16* clone_buf_width = nullptr;              // 34
  Rect* wellbuf_rect = nullptr;                   // 35
  UInt32* fore_hsv_color = nullptr;               // 36
  UInt32* fore_rgb_color = nullptr;               // 37
  UInt32* gradation_far_color = nullptr;          // 38: far colour of a colour gradation
  SInt16* nvector = nullptr;                      // 39
  UInt32* draw_extents_timestamp = nullptr;       // 40
  void* reserved41 = nullptr;                     // 41: null
  SInt16* main_rsrcid = nullptr;                  // 42
  SInt16* application_rsrcid = nullptr;           // 43
  UInt8* preserve_transparency = nullptr;         // 44: preference byte (0 selects the eraser's alternatives)
  UInt8* layer_pickup = nullptr;                  // 45: preference byte: wells in a layer also pick up the canvas
  Fixed* cur_radius = nullptr;                    // 46
  UInt32* last_dab_color = nullptr;               // 47
  SInt32* stroke_direc = nullptr;                 // 48
  void** sample_ramp = nullptr;                   // 49
  ColorModifyProc* standard_colormodifyproc = nullptr;  // 50
  ColorModifyProc* colormodifyproc = nullptr;           // 51
  StoreProc* storeproc = nullptr;                 // 52
  CBrushGlobals** fBrushGlobals = nullptr;        // 53
  Handle* pen_vector = nullptr;                   // 54
  UInt8*** grain_body = nullptr;                  // 55
  CBrush*** fBrushes = nullptr;                   // 56
  picture** clone_source = nullptr;               // 57
  picture** main_drawing_picture = nullptr;       // 58
  canvas** main_drawing_buffer = nullptr;         // 59
  canvas** main_buffer = nullptr;                 // 60
  mask_entry** main_drawing_mask = nullptr;       // 61
  UInt8* main_drawing_undo = nullptr;             // 62
  BrushStateRec* BSR = nullptr;                   // 63
  BrushDefinition* bdef = nullptr;                // 64
  BrushDefinition* built_bdef = nullptr;          // 65
  UInt8* replaying_stroke = nullptr;              // 66
  Fixed* vpower = nullptr;                        // 67
  Fixed* vscale = nullptr;                        // 68
};

inline constexpr int kTinvoloContextSlots = 69;
static_assert(sizeof(TinvoloGlobalContext) == kTinvoloContextSlots * sizeof(void*), "one pointer per slot");

using MergeRowProc = void (*)(UInt32* backdrop, const UInt32* layer_row, SInt16 count);

struct TinvoloGlobalFunctions {
  SInt32 (*fdcTouchCanvas)() = nullptr;                                                     // 0
  SInt32 (*fdcTouchRect)(Rect*, void* picture, SInt16) = nullptr;                           // 1
  SInt32 (*fdcGetPictureSize)(void* picture, SInt16* rows, SInt16* columns) = nullptr;      // 2
  SInt32 (*fdcGetPicturePixel)(void*, PictureLayerType, UInt32* out, SInt16 x, SInt16 y) = nullptr;  // 3
  SInt32 (*fdcGetPicturePixelInterp)(void*, PictureLayerType, UInt32* out, SInt32 x, SInt32 y) = nullptr;  // 4
  SInt32 (*fdcGetPictureRow)(void*, PictureLayerType, SInt16 row, SInt16 x, SInt16 count, UInt32* out) = nullptr;  // 5
  SInt32 (*fdcPutPictureRow)(void*, PictureLayerType, SInt16 row, SInt16 x, SInt16 count, UInt32* in) = nullptr;  // 6
  SInt32 (*clone_screen_update)(Point) = nullptr;                                             // 7
  MergeRowProc fc_max_mask_flat = nullptr;                                                  // 8
  MergeRowProc fc_max_mask_norm = nullptr;                                                  // 9
  MergeRowProc fc_max_mask_inv = nullptr;                                                   // 10
  MergeRowProc fc_opacity_mask_flat = nullptr;                                              // 11
  MergeRowProc fc_opacity_mask_norm = nullptr;                                              // 12
  MergeRowProc fc_opacity_mask_inv = nullptr;                                               // 13
  UInt32 (*load_pixel_layer)(picture*, PictureLayerType, SInt16 x, SInt16 y) = nullptr;     // 14
  UInt32 (*load_pixel)(picture*, SInt16, SInt16) = nullptr;                                 // 15
  UInt32 (*load_averaged_pixel)(picture*, SInt16, SInt16, SInt32 radius) = nullptr;         // 16
  UInt32 (*load_averaged_pixel_depth)(picture*, SInt16, SInt16, SInt32) = nullptr;          // 17
  UInt32 (*load_averaged_pixel_composited)(canvas*, SInt16, SInt16, SInt32) = nullptr;      // 18
  UInt32 (*load_pixel_mask)(picture*, user_mask*, SInt16, SInt16) = nullptr;                // 19
  UInt32 (*load_pixel_composited)(canvas*, SInt16, SInt16) = nullptr;                       // 20
  UInt32 (*load_pixel_composited_below_floater)(canvas*, cruiser*, SInt16, SInt16) = nullptr;  // 21
  UInt32 (*load_median_dye_pixel)(picture*, PictureLayerType, SInt16, SInt16, SInt32) = nullptr;  // 22
  void (*pixel_combine)(layer*, UInt32*, UInt32*) = nullptr;                                // 23
  void (*save_pixel_layer)(picture*, PictureLayerType, SInt16, SInt16, UInt32) = nullptr;   // 24
  UInt32 (*pb_get_tmap)(picture*, SInt32, SInt32) = nullptr;                                // 25
  UInt32 (*pb_get_tmap_alpha)(picture*, SInt32, SInt32) = nullptr;                          // 26
  UInt32 (*pb_get_tmap_composited)(canvas*, SInt32, SInt32) = nullptr;                      // 27
  UInt32 (*pb_get_tmap_composited_below_floater)(canvas*, cruiser*, SInt32, SInt32) = nullptr;  // 28
  UInt32 (*pb_get_tmap_dd)(picture*, SInt32, SInt32) = nullptr;                             // 29
  UInt32 (*pb_get_cubic_tmap_alpha)(picture*, SInt32, SInt32) = nullptr;                    // 30
  void (*pb_get_composited_below_floater)(canvas*, cruiser*, SInt16, SInt16, SInt16, UInt32*) = nullptr;  // 31
  void (*pb_get_tmap_neighborhood)(picture*, PictureLayerType, SInt32, SInt32, UInt32*, UInt32*, UInt16*,
                                   UInt16*, const FixRect*, SInt32) = nullptr;              // 32
  void (*pb_get_composited)(canvas*, SInt16, SInt16, SInt16, UInt32*, bool, bool, bool) = nullptr;  // 33
  SInt16 (*GetOrgX)(cruiser*) = nullptr;                                                    // 34
  SInt16 (*GetOrgY)(cruiser*) = nullptr;                                                    // 35
  void (*pen_build_out_of_memory)() = nullptr;                                              // 36: hook
  void (*diffusion_start)() = nullptr;                                                      // 37: hook
  void (*SetRealBristleGhost)(int, int, int, Point*, int, int) = nullptr;                   // 38
  void (*inval_picture_rect)(canvas*, Rect*) = nullptr;                                     // 39
  void (*diffusion_canvas_prepare)(canvas*, Rect*, SInt16) = nullptr;                       // 40: hook
  void (*diffusion_picture_prepare)(canvas*, Rect*, SInt16) = nullptr;                      // 41: hook
  void (*diffusion_end)() = nullptr;                                                        // 42: hook
  void (*rec_dry)() = nullptr;                                                              // 43
  void (*add_clone_dest_cp)(Point) = nullptr;                                               // 44
  void (*composite_start)() = nullptr;                                                      // 45
  bool (*set_drawing_buffer)() = nullptr;                                                   // 46
  void (*test_update_ramp)() = nullptr;                                                     // 47
  SInt16 (*get_methods_category)() = nullptr;                                               // 48
  UInt32 (*interpolate_neighborhood)(const UInt32*, const UInt32*, UInt16, UInt16) = nullptr;  // 49
  bool (*wk_fraction)(float, bool) = nullptr;                                               // 50
  void (*build_brush_notify_change)() = nullptr;                                            // 51
  void (*wk_start)(unsigned char* title) = nullptr;                                         // 52
  void (*wk_done)() = nullptr;                                                              // 53
  void (*request_captured_dab)() = nullptr;                                                 // 54: hook
  void (*float_combine_setup)(layer*, bool) = nullptr;                                      // 55
  void (*start_undo_stroke_start)() = nullptr;                                              // 56
  SInt16 (*stop_alert)(SInt16 alert) = nullptr;                                             // 57
  void (*get_grain_row)(SInt16 row, SInt16 column, SInt16 count, UInt8* buffer) = nullptr;  // 58
  UInt8 (*GetDirectionalGrain)() = nullptr;                                                 // 59
  SInt32 (*save_tile_for_undo)(IPictureDatabase*, SInt16 tile_column, SInt16 tile_row, int undo, int) = nullptr;  // 60
  void (*error)(const char* message) = nullptr;                                             // 61
  bool (*Tinvolo_draw_picture)(canvas*, Rect*) = nullptr;                                   // 62
  void (*printable_color_check)(UInt32* pixel) = nullptr;                                   // 63
  UInt8 (*get_draw_style_brush_value)() = nullptr;                                          // 64
  void (*color_change_done)() = nullptr;                                                    // 65: hook
  SInt32 (*load_oil_wells)(void* buffer, void* well1, void* well2) = nullptr;               // 66: hook
  void (*store_oil_wells)(void* wells, UInt8 count, void* tool) = nullptr;                  // 67: hook
  void (*store_blend_record)(void* record) = nullptr;                                       // 68: hook
  SInt32 (*sample_start_color)() = nullptr;                                                 // 69: hook
  UInt32 (*start_color_at)(SInt32 x, SInt32 y) = nullptr;                                   // 70: hook
  bool (*RIP_memory_prep)(unsigned long long bytes) = nullptr;                              // 71
  void (*finish_batch_draw)() = nullptr;                                                    // 72
  void (*output_point_update)(Rect*, SInt16, bool) = nullptr;                               // 73
  double (*GetMappedTiltHelper)(double) = nullptr;                                          // 74
  float& (*ValueForMaxBrushRadius)() = nullptr;                                             // 75
  void* (*getRowVal1)() = nullptr;                                                          // 76
  void* (*getRowVal2)() = nullptr;                                                          // 77
  void* (*getScanBuf)() = nullptr;                                                          // 78
  SInt32 (*getRowSize)() = nullptr;                                                         // 79
  void* (*getSoftenBuf)() = nullptr;                                                        // 80
  SInt32 (*getSoftenBufSize)() = nullptr;                                                   // 81
};

inline constexpr int kTinvoloFunctionSlots = 82;
static_assert(sizeof(TinvoloGlobalFunctions) == kTinvoloFunctionSlots * sizeof(void (*)()),
              "one function pointer per slot");

// The engine's copies of the two tables (pBSR, beside the record, is the third thing BEInit sets).
// Empty until the first BEInit; only BEInit writes them.
extern TinvoloGlobalContext glbTinvolo;

// The current definition through context slot 64; the host's own `bdef` before the first BEInit.
BrushDefinition& engine_bdef();
extern TinvoloGlobalFunctions glbFunc;

// Engine side: copies both tables whole and sets pBSR from context slot 63.
void BEInit(TinvoloGlobalContext& context, TinvoloGlobalFunctions& functions);
