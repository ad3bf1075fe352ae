#include "engine/autopaint/interface/engine_interface.h"

#include <memory>
#include <new>
#include <string>

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/media_layer_drop.h"
#include "engine/autopaint/output/stroke_output.h"
#include "engine/autopaint/startup/engine_startup.h"
#include "engine/autopaint/styles/auto_painting_style.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/paper_colour.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/tiles/tile.h"
#include "engine/picture/views/edit_area.h"
#include "engine/picture/views/view_operations.h"
#include "engine/readers/images/resolution_units.h"
#include "platform/core/bundle.h"

static_assert(kLargestPaintingSide == kLargestPictureSide, "the interface's limit is the picture model's");
static_assert(kPaintingTileSide == kTileSize, "the interface counts the tile pool's tiles");

namespace {

// Set while dozovAutoTinvoloPaintImage runs: a fatal alert then also stops the painting.
bool painting_in_progress = false;

void stop_painting_on_alert(SInt16, SInt16) {
  if (painting_in_progress) dozov_StopPlayback.store(1, std::memory_order_relaxed);
}

}  // namespace

int dozovInitAutoTinvolo(UpdatePaintViewProc update_view, ResizePaintViewProc resize_view,
                         PauseRunloopProc pause_runloop, SetCompletedPaintingProc completed_painting,
                         SetProgressProc set_progress, AllocateMemoryFromAppProc allocate_memory,
                         HideBusyIndicatorProc hide_busy_indicator, const char* application_path,
                         int enable_batch_draw, PaintingStyleConfig config) {
  smartStrokeStyleAppConfig = config;
  dozovUpdatePaintView = update_view;
  dozovResizePaintView = resize_view;
  dozovPauseRunloop = pause_runloop;
  dozovSetCompletedPainting = completed_painting;
  dozovSetProgress = set_progress;
  dozovAllocateMemoryFromApp = allocate_memory;
  dozovHideBusyIndicator = hide_busy_indicator;
  dozovApplicationPath = application_path;
  // The application path is the resource folder every bundle lookup starts from.
  if (application_path != nullptr && *application_path != 0) platform::SetMainBundlePath(application_path);
  dozov_iEnableBatchDraw = enable_batch_draw;
  dozov_StopPlayback.store(0, std::memory_order_relaxed);
  dozov_DontUpdateApplication = 0;
  set_stop_alert_hook(&stop_painting_on_alert);
  autotinvolomain(0, nullptr);
  return tinvolo_engine_started ? kEngineStarted : kEngineStartFailed;
}

void dozovSetViewRect(Rect global_rect, Rect local_rect) {
  dozov_gAppWindowGlobalRect = TKdRect(global_rect.left, global_rect.top, global_rect.right, global_rect.bottom);
  dozov_gAppWindowLocalRect = TKdRect(local_rect.left, local_rect.top, local_rect.right, local_rect.bottom);
}

int dozovAutoTinvoloOpenImage(int style, const platform::Image* image) {
  if (dozov_StopPlayback.load(std::memory_order_relaxed)) return kImageRefused;
  if (!tinvolo_engine_started) return kImageRefused;
  // The style number indexes the compiled-in style list.
  if (style < 1 || style > AutoPaintingStylesList::instance()->count) return kImageRefused;
  g_CurrentAutoPaintingStyle = static_cast<short>(style);
  dozov_CurrentPaintingStyle = style;
  // The stop flag was found clear and stays as it is: clearing it again would lose a stop that another
  // thread asked for since.
  return dozovCreateCanvasFromImage(image) == kImageOpened ? kImageOpened : kImageRefused;
}

int dozovCreateCanvasFromImage(const platform::Image* image) {
  if (image == nullptr || image->empty()) return kImageRefused;
  const int w = image->width(), h = image->height();
  if (!painting_size_fits(w, h)) return kImageRefused;

  // The diagnostics go to the diagnostic sink, the interface named by its file name only.
  const unsigned long long bytes = static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h) * 4;
  if (!RIP_memory_prep(bytes)) {
    const std::string line = "Insufficient memory for image size " + std::to_string(w) + "x" + std::to_string(h) + ".";
    diagnostic_line(line.c_str());
    return kImageRefused;
  }
  canvas* c = make_picture(static_cast<SInt16>(h), static_cast<SInt16>(w), TKdStringUTF8(""), 0xFFFFFF, true);
  if (c == nullptr) {
    diagnostic_line("Error creating canvas in AutotinvoloBsdInterface @ dozovCreateCanvasFromImage[819]");
    return kImageRefused;
  }

  // An image pixel 0x00RRGGBB is the engine pixel of the same colour with mask byte 0: each row goes
  // into the canvas as it is, through one row of room (the store takes a writable row).
  std::unique_ptr<UInt32[]> row(new (std::nothrow) UInt32[static_cast<size_t>(w)]);
  if (!row) {
    dispose_picture(c);
    return kImageRefused;
  }
  for (int y = 0; y < h; ++y) {
    if (dozov_StopPlayback.load(std::memory_order_relaxed) != 0) {
      dispose_picture(c);
      return kImageRefused;
    }
    const uint32_t* in = image->Row(y);
    for (int x = 0; x < w; ++x) row[static_cast<size_t>(x)] = in[x] & 0x00FFFFFFu;
    RIP_pb_put(c->image, static_cast<SInt16>(c->origin_v + y), c->origin_h, static_cast<SInt16>(w), row.get());
  }
  row.reset();

  c->resolution = static_cast<float>(dpi_to_dpu(72.0));
  drop_all(c, false);
  c->attributes &= ~kCruiserHidden;
  c->setFullPathPOSIX(TKdStringUTF8(""));
  c->paper_color = new_picture_paper_color();
  c->loaded = 1;

  dozov_Canvas = c;
  if (dozovResizePaintView != nullptr) dozovResizePaintView(static_cast<float>(w), static_cast<float>(h));
  make_edit_window(c, false, nullptr);  // its answer is not needed
  return kImageOpened;
}

int dozovAutoTinvoloPaintImage() {
  if (dozov_StopPlayback.load(std::memory_order_relaxed)) return kPaintingStopped;
  if (!tinvolo_engine_started) return kPaintingStopped;
  // The stop flag was found clear and is not cleared again (a stop asked for since must hold).
  dozov_DontUpdateApplication = 0;
  reset_painting_progress();

  painting_in_progress = true;
  AutoPainting::instance()->play();
  painting_in_progress = false;

  if (dozovSetProgress != nullptr) dozovSetProgress(1.0f);

  // Paint held in media layers joins the canvas before the finished image is taken.
  drop_media_layers(canvas::main_buffer);

  // With the flag set the redraw renders the whole canvas into the kept finished image. The last painting's
  // image goes first: it is never handed over for this one, and the two are not held at once.
  dozov_CgImageCopy = platform::Image();
  dozov_iCgImageCopyValid = 0;
  dozov_DontUpdateApplication = 1;
  if (canvas::main_buffer != nullptr && canvas::main_buffer->GetEditArea() != nullptr)
    update_canvas(*canvas::main_buffer->GetEditArea());
  if (!dozov_iCgImageCopyValid) {
    // No memory was left to render it: the painting has no image and is not reported finished.
    error("the finished painting could not be rendered (out of memory)");
    if (dozov_iCgImageValid) {
      dozov_CgImage = platform::Image();
      dozov_iCgImageValid = 0;
    }
    return kPaintingStopped;
  }
  if (dozovSetCompletedPainting != nullptr) dozovSetCompletedPainting(dozov_CgImageCopy);

  if (dozov_iCgImageValid) {
    dozov_CgImage = platform::Image();
    dozov_iCgImageValid = 0;
  }
  return dozov_StopPlayback.load(std::memory_order_relaxed) ? kPaintingStopped : kPaintingFinished;
}

void dozovStopPlayback() { dozov_StopPlayback.store(1, std::memory_order_relaxed); }

void dozovPaintInBackground(bool in_background) {
  dozov_PaintInBackground.store(in_background ? 1 : 0, std::memory_order_relaxed);
}

void dozovRefreshEntireCanvas() { iFistBrushStroke.store(1, std::memory_order_relaxed); }

platform::Image dozovGetCanvasImage() { return dozov_CgImageCopy; }

