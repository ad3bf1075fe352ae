/*
 * Connects the host to the brush engine by filling two tables, one of variables and one of
 * functions, and passing both to BEInit. Most variable slots hold addresses, so engine and host
 * work on the same storage rather than on values taken at start-up. Function slots point at host
 * routines, at small adapters, or at hooks that do nothing where the host has no routine. The one
 * sizeable routine defined here reads paper grain as an endlessly repeating tile.
 */
#include "engine/autopaint/startup/brush_host.h"

#include <cstring>

#include "engine/autopaint/interface/picture_callbacks.h"
#include "engine/autopaint/output/stroke_output.h"
#include "engine/autopaint/playback/stroke_playback.h"
#include "engine/brush/catalogue/methods_category.h"
#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/input/tilt_mapper.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/panels/gradient_hooks.h"
#include "engine/foundation/services/application_defaults.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/fills.h"
#include "engine/picture/selection/masks.h"
#include "engine/readers/colour/printable_color.h"

namespace {

// Hooks for the slots this host has no function of its own for: each does nothing and answers the
// neutral result.
void no_operation() {}
void no_diffusion_prepare(canvas*, Rect*, SInt16) {}
// Answers 0 without touching the database, so a caller gets a definite result although nothing was
// saved.
SInt32 no_undo_save(IPictureDatabase*, SInt16, SInt16, int, int) { return 0; }
SInt32 no_oil_wells_loaded(void*, void*, void*) { return 0; }
void no_oil_wells_stored(void*, UInt8, void*) {}
void no_blend_record(void*) {}
SInt32 no_start_color_sample() { return 0; }
UInt32 no_start_color(SInt32, SInt32) { return 0; }
// Gives the call the exact signature its table slot needs; argument and result pass straight
// through.
SInt16 stop_alert_number(SInt16 alert) { return stop_alert(alert); }
// Same kind of adapter as stop_alert_number, here for the progress display.
bool progress_fraction(float fraction, bool flag) { return wk_fraction(fraction, flag); }

// Copies count bytes of paper-grain row `row` from `column` on, wrapping at the grain's width (and its
// height for the row). Without grain bytes the row reads as zeros.
void get_grain_row(SInt16 row, SInt16 column, SInt16 count, UInt8* buffer) {
  // Must come before the memset: a count of -1 cast to size_t would become an enormous length.
  if (count <= 0) return;
  const int columns = grain_ncols;
  const int rows = grain_nrows;
  // grain_body is a pointer to a pointer, so both levels are tested before use. The sizes must be
  // positive because they serve as divisors in the remainders below. The buffer is still filled,
  // so the caller never reads stale bytes.
  if (grain_body == nullptr || *grain_body == nullptr || columns <= 0 || rows <= 0) {
    std::memset(buffer, 0, static_cast<size_t>(count));
    return;
  }
  // Distance in bytes between the starts of two rows. It may exceed the visible width: with 100
  // columns and a stride of 104, row 2 starts at byte 208, and the 4 extra bytes of each row are
  // never copied. Without a positive grain_x_ncols the rows are taken as packed.
  const int stride = grain_x_ncols > 0 ? grain_x_ncols : columns;
  // The C++ remainder keeps the sign of the dividend, hence the second step. With 64 rows, row -1
  // gives -1, then 63, and stays 63; row 130 gives 2, then 66, and ends at 2.
  const int r = ((row % rows) + rows) % rows;
  const UInt8* source = reinterpret_cast<const UInt8*>(*grain_body) + static_cast<size_t>(r) * stride;
  int c = ((column % columns) + columns) % columns;
  // The wrap is tested after each byte, so count may exceed the grain's width. With 4 columns,
  // column 6 and count 5, the copy starts at 2 and reads columns 2, 3, 0, 1, 2.
  for (int i = 0; i < count; ++i) {
    buffer[i] = source[c];
    if (++c == columns) c = 0;
  }
}

}  // namespace

// Builds both tables as locals, slot by slot, and passes them on only once they are filled. A slot
// added to either table needs its own assignment here, since no loop or default in this function
// covers it.
void InitBrushEngine() {
  // Slots assigned with & let the engine see later changes to the host's variable. Those assigned
  // without it receive the expression's own value, which for an array is the address of its first
  // element.
  TinvoloGlobalContext context;
  // The reserved slots have no host variable behind them and are set to null explicitly, so they
  // never hold an indeterminate pointer.
  context.reserved0 = nullptr;
  context.reserved1 = nullptr;
  context.color_set = &color_set_handle;
  context.color_set_count = &color_set_count;
  context.clone_src = clone_src;
  context.clone_dest = clone_dest;
  context.clone_awaiting = &clone_awaiting;
  context.clone_delta_h = &clone_delta_h;
  context.clone_delta_v = &clone_delta_v;
  context.clone_org_h = clone_org_h;
  context.clone_org_v = clone_org_v;
  context.clone_dest_h = clone_dest_h;
  context.clone_dest_v = clone_dest_v;
  context.master_clone_delta_h = &master_clone_delta_h;
  context.master_clone_delta_v = &master_clone_delta_v;
  context.clone_cnt = &clone_cnt;
  context.clone_max = &clone_max;
  context.clone_following = &clone_following;
  context.grain_x_offset = &grain_x_offset;
  context.grain_y_offset = &grain_y_offset;
  context.grain_ncols = &grain_ncols;
  context.grain_nrows = &grain_nrows;
  context.grain_x_ncols = &grain_x_ncols;
  context.grain_row_org = &grain_row_org;
  context.grain_col_org = &grain_col_org;
  context.oil_grain_low = &oil_grain_low_level;
  context.oil_grain_high = &oil_grain_high_level;
  context.reserved27 = nullptr;
  context.penpic_nrows = &penpic_nrows;
  context.penpic_ncols = &penpic_ncols;
  context.n_rad_steps = &n_rad_steps;
  context.n_ang_steps = &n_ang_steps;
  context.n_squeeze_steps = &n_squeeze_steps;
  context.clone_buf_height = &clone_buf_height;
  context.clone_buf_width = &clone_buf_width;
  context.wellbuf_rect = &wellbuf_rect;
  // Addresses of the foreground pair. UpdateCurrentColor compares its current pointer with this
  // same variable, and brush_color_change reads the RGB word through its slot, so a new colour
  // needs no refilling of the table.
  context.fore_hsv_color = &fore_hsv_color;
  context.fore_rgb_color = &fore_rgb_color;
  context.gradation_far_color = &gradation_far_color;
  context.nvector = &nvector;
  context.draw_extents_timestamp = &draw_extents_timestamp;
  context.reserved41 = nullptr;
  context.main_rsrcid = &main_rsrcid;
  context.application_rsrcid = &application_rsrcid;
  // Points into the preferences themselves, so a changed setting is visible through the slot at
  // once.
  context.preserve_transparency = &prefs.preserve_transparency;
  context.layer_pickup = &prefs.layer_pickup;
  context.cur_radius = &cur_radius;
  context.last_dab_color = &last_dab_color;
  context.stroke_direc = &stroke_direc;
  context.sample_ramp = &sample_ramp;
  context.standard_colormodifyproc = &standard_colormodifyproc;
  context.colormodifyproc = &colormodifyproc;
  context.storeproc = &storeproc;
  // Address of the pointer, not of the object, so the slot can be filled while the pointer is
  // still null. Readers must dereference twice and test the inner pointer, as brush_color_change
  // does.
  context.fBrushGlobals = &fBrushGlobals;
  context.pen_vector = &pen_vector;
  context.grain_body = &grain_body;
  context.fBrushes = &fBrushes;
  context.clone_source = &clone_source;
  context.main_drawing_picture = &main_drawing_picture;
  context.main_drawing_buffer = &main_drawing_buffer;
  context.main_buffer = &canvas::main_buffer;
  context.main_drawing_mask = &main_drawing_mask;
  context.main_drawing_undo = &main_drawing_undo;
  context.BSR = &BSR;
  context.bdef = &bdef;
  context.built_bdef = &built_bdef;
  context.replaying_stroke = &replaying_stroke;
  context.vpower = &vpower;
  context.vscale = &vscale;

  TinvoloGlobalFunctions f;
  f.fdcTouchCanvas = fdcTouchCanvas;
  f.fdcTouchRect = fdcTouchRect;
  f.fdcGetPictureSize = fdcGetPictureSize;
  f.fdcGetPicturePixel = fdcGetPicturePixel;
  f.fdcGetPicturePixelInterp = fdcGetPicturePixelInterp;
  f.fdcGetPictureRow = fdcGetPictureRow;
  f.fdcPutPictureRow = fdcPutPictureRow;
  f.clone_screen_update = clone_screen_update;
  f.fc_max_mask_flat = fc_max_mask_flat;
  f.fc_max_mask_norm = fc_max_mask_norm;
  f.fc_max_mask_inv = fc_max_mask_inv;
  f.fc_opacity_mask_flat = fc_opacity_mask_flat;
  f.fc_opacity_mask_norm = fc_opacity_mask_norm;
  f.fc_opacity_mask_inv = fc_opacity_mask_inv;
  f.load_pixel_layer = load_pixel_layer;
  f.load_pixel = load_pixel;
  f.load_averaged_pixel = load_averaged_pixel;
  f.load_averaged_pixel_depth = load_averaged_pixel_depth;
  f.load_averaged_pixel_composited = load_averaged_pixel_composited;
  f.load_pixel_mask = load_pixel_mask;
  f.load_pixel_composited = load_pixel_composited;
  f.load_pixel_composited_below_floater = load_pixel_composited_below_floater;
  f.load_median_dye_pixel = load_median_dye_pixel;
  f.pixel_combine = pixel_combine;
  f.save_pixel_layer = save_pixel_layer;
  f.pb_get_tmap = pb_get_tmap;
  f.pb_get_tmap_alpha = pb_get_tmap_alpha;
  f.pb_get_tmap_composited = pb_get_tmap_composited;
  f.pb_get_tmap_composited_below_floater = pb_get_tmap_composited_below_floater;
  f.pb_get_tmap_dd = pb_get_tmap_dd;
  f.pb_get_cubic_tmap_alpha = pb_get_cubic_tmap_alpha;
  f.pb_get_composited_below_floater = pb_get_composited_below_floater;
  f.pb_get_tmap_neighborhood = pb_get_tmap_neighborhood;
  f.pb_get_composited = pb_get_composited;
  f.GetOrgX = GetOrgX;
  f.GetOrgY = GetOrgY;
  // Slots without a host routine get a callable hook instead of null, so the engine can call them
  // without testing first.
  f.pen_build_out_of_memory = no_operation;
  f.diffusion_start = no_operation;
  f.SetRealBristleGhost = SetRealBristleGhost;
  f.inval_picture_rect = inval_picture_rect;
  // Both prepare slots share one hook because their signatures agree; it leaves the canvas and
  // rectangle untouched.
  f.diffusion_canvas_prepare = no_diffusion_prepare;
  f.diffusion_picture_prepare = no_diffusion_prepare;
  f.diffusion_end = no_operation;
  f.rec_dry = rec_dry;
  f.add_clone_dest_cp = add_clone_dest_cp;
  f.composite_start = composite_start;
  f.set_drawing_buffer = set_drawing_buffer;
  f.test_update_ramp = test_update_ramp;
  f.get_methods_category = get_methods_category;
  f.interpolate_neighborhood = interpolate_neighborhood;
  // Goes through the adapter defined above, not directly to wk_fraction.
  f.wk_fraction = progress_fraction;
  f.build_brush_notify_change = build_brush_notify_change;
  f.wk_start = wk_start;
  f.wk_done = wk_done;
  f.request_captured_dab = no_operation;
  f.float_combine_setup = float_combine_setup;
  f.start_undo_stroke_start = start_undo_stroke_start;
  f.stop_alert = stop_alert_number;
  f.get_grain_row = get_grain_row;
  f.GetDirectionalGrain = GetDirectionalGrain;
  f.save_tile_for_undo = no_undo_save;
  f.error = error;
  f.Tinvolo_draw_picture = Tinvolo_draw_picture;
  f.printable_color_check = printable_color_check;
  f.get_draw_style_brush_value = get_draw_style_brush_value;
  // brush_color_change calls this slot unconditionally as its last step, so it must hold a
  // function even though this host has nothing to do there.
  f.color_change_done = no_operation;
  // The load hook answers 0 and, like the store hook, leaves the memory behind its pointers
  // unchanged.
  f.load_oil_wells = no_oil_wells_loaded;
  f.store_oil_wells = no_oil_wells_stored;
  f.store_blend_record = no_blend_record;
  f.sample_start_color = no_start_color_sample;
  f.start_color_at = no_start_color;
  f.RIP_memory_prep = RIP_memory_prep;
  f.finish_batch_draw = finish_batch_draw;
  f.output_point_update = output_point_update;
  f.GetMappedTiltHelper = GetMappedTiltHelper;
  f.ValueForMaxBrushRadius = Ombrix::Tinvolo::ApplicationDefaults::ValueForMaxBrushRadius;
  // The liquid-ink row and buffer accessors are qualified names assigned as plain function
  // pointers, so the engine calls them without a layer object.
  f.getRowVal1 = liquid_ink_layer::getRowVal1;
  f.getRowVal2 = liquid_ink_layer::getRowVal2;
  f.getScanBuf = liquid_ink_layer::getScanBuf;
  f.getRowSize = liquid_ink_layer::getRowSize;
  f.getSoftenBuf = liquid_ink_layer::getSoftenBuf;
  f.getSoftenBufSize = liquid_ink_layer::getSoftenBufSize;

  // Comes last because it receives both tables; an assignment to either local after this call
  // would come too late for it.
  BEInit(context, f);
}
