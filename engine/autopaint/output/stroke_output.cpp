#include "engine/brush/host/host_prefs.h"
#include "engine/autopaint/output/stroke_output.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/app_callbacks.h"
#include "engine/core/engine_globals.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/foundation/toolbox/tick_count.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/media/watercolour/water_color_layer.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"

BrushSavePnt* stroke_array = nullptr;

Rect draw_extents{0, 0, 0, 0};
UInt8 draw_extents_virgin = 1;
UInt32 draw_extents_timestamp = 0;
UInt8 draw_in_output_point = 0;
Rect global_extents{0, 0, 0, 0};
UInt8 global_extents_virgin = 1;

float previousProgress = 0.0f;
float previousUpdateProgress = 0.0f;
float gLastPaintProgress = 0.0f;

namespace {

constexpr double kProgressReportStep = 0.1;
constexpr RefreshPair kDefaultRefreshPair{0.3, 0.01};
// How long the pause wait sleeps between polls when the application gives no run-loop pause.
constexpr std::chrono::milliseconds kPausePoll{10};

// Adds r to an area kept with an "empty" flag: copied while the area is empty, else united.
void add_to_area(Rect& area, UInt8& empty, const Rect& r) {
  if (empty) {
    area = r;
    empty = 0;
  } else {
    UnionRect(&area, &r, &area);
  }
}

bool drawing_into_layer() {
  return main_drawing_picture != nullptr && main_drawing_picture != static_cast<picture*>(main_drawing_buffer);
}

// Advances the drawing layer's medium over draw_extents (a watercolour layer holding wet paint runs one
// simulation step unless its diffusion waits, then is rendered; a liquid-ink layer is rendered) and merges
// draw_extents into the layer's changed rectangle. At a dab the watercolour layer first takes the brush's
// "delayed-diffuse" and, while diffusion waits, stamps the deposit time.
void advance_drawing_layer(bool at_dab) {
  picture* p = main_drawing_picture;
  if (auto* water = dynamic_cast<water_color_layer*>(p)) {
    if (!water->is_dry) {
      if (at_dab) water->delayed_diffuse = bdef.delayed_diffuse;
      if (!water->delayed_diffuse) {
        Rect changed;
        if (water->suspension_loop(&changed)) UnionRect(&draw_extents, &changed, &draw_extents);
      } else if (at_dab) {
        water->last_deposit_ticks = TickCount();
      }
      water->draw_R(&draw_extents, false);
    }
  } else if (auto* ink = dynamic_cast<liquid_ink_layer*>(p)) {
    ink->m2d_draw_R(&draw_extents);
  }

  // The changed rectangle is kept in canvas coordinates; it is united and clipped in the layer's own.
  const SInt16 org_h = GetOrgX(nullptr);
  const SInt16 org_v = GetOrgY(nullptr);
  Rect changed = p->changed_rect;
  OffsetRect(&changed, static_cast<SInt16>(-org_h), static_cast<SInt16>(-org_v));
  UnionRect(&changed, &draw_extents, &changed);
  changed.top = std::max<SInt16>(changed.top, 0);
  changed.left = std::max<SInt16>(changed.left, 0);
  changed.bottom = std::min<SInt16>(changed.bottom, p->height);
  changed.right = std::min<SInt16>(changed.right, p->width);
  OffsetRect(&changed, org_h, org_v);
  p->changed_rect = changed;
  p->changed = 1;
}

// Shows a canvas rectangle, or the whole canvas for null, through the display renderer.
void refresh(Rect* r) { Tinvolo_draw_picture(main_drawing_buffer, r); }

// Waits while the painting is paused, polling the stop flag; false when a stop was requested.
bool wait_while_paused() {
  while (dozov_PausePainting.load(std::memory_order_relaxed)) {
    if (dozov_StopPlayback.load(std::memory_order_relaxed)) return false;
    if (dozovPauseRunloop != nullptr)
      dozovPauseRunloop();
    else
      std::this_thread::sleep_for(kPausePoll);
  }
  return !dozov_StopPlayback.load(std::memory_order_relaxed);
}

// The refresh decision of one batch draw at progress p; r is the changed rectangle in canvas coordinates.
void apply_refresh_policy(float p, Rect& r) {
  if (dozov_RefreshEntireCanvas.exchange(0, std::memory_order_relaxed)) refresh(nullptr);

  if (dozov_iEnableBatchDraw) {
    const int percent = static_cast<int>(p * 100);
    if (static_cast<float>(percent) >= gLastPaintProgress + 1) {
      gLastPaintProgress = static_cast<float>(percent);
      refresh(nullptr);
    }
    return;
  }

  const RefreshPair pair = refresh_pair(dozov_CurrentPaintingStyle);
  if (static_cast<double>(p) < pair.start) {
    if (iFistBrushStroke.load(std::memory_order_relaxed)) {
      iFistBrushStroke.store(0, std::memory_order_relaxed);
      refresh(nullptr);
    } else {
      refresh(&r);
    }
    previousProgress = p;
  } else if (static_cast<double>(previousProgress) + pair.step <= static_cast<double>(p)) {
    refresh(nullptr);
    previousProgress = p;
  }
}

}  // namespace

RefreshPair refresh_pair(int style) {
  const PaintingStyleConfig& c = smartStrokeStyleAppConfig;
  switch (style) {
    case 1: return {c.oilPaintingBatchStart, c.oilPaintingBatchStep};
    case 2: return {c.impressionistPaintingBatchStart, c.impressionistPaintingBatchStep};
    case 3: return {c.modernPaintingBatchStart, c.modernPaintingBatchStep};
    case 4: return {c.illustrationPaintingBatchStart, c.illustrationPaintingBatchStep};
    case 9: return {c.penAndInkPaintingBatchStart, c.penAndInkPaintingBatchStep};
    default: return kDefaultRefreshPair;
  }
}

void reset_painting_progress() {
  gnPasses = gnLoops = gnSeeds = 0;
  gnPass = gnLoop = gnSeed = 0;
  gnSeedsWalked = 0;
  gPassesDone = gPassShare = 0.0;
  gShownProgress = 0.0f;
  previousProgress = 0.0f;
  previousUpdateProgress = 0.0f;
  gLastPaintProgress = 0.0f;
}

bool init_stroke() {
  void* block = dozovAllocateMemoryFromApp != nullptr
                    ? dozovAllocateMemoryFromApp(static_cast<SInt32>(kStrokeArrayPoints * sizeof(BrushSavePnt)))
                    : nullptr;
  stroke_array = static_cast<BrushSavePnt*>(block);
  return stroke_array != nullptr;
}

void output_point_update(Rect* r, SInt16, bool force) {
  if (r == nullptr) return;
  if (bdef.wet || bdef.is_water_color_brush())
    if (auto* water = dynamic_cast<water_color_layer*>(main_drawing_picture))
      add_to_area(water->wet_area, water->is_dry, *r);
  add_to_area(draw_extents, draw_extents_virgin, *r);
  if (!draw_in_output_point) return;

  const bool due = force || TickCount() > draw_extents_timestamp + 1;
  if (!due) return;
  if (drawing_into_layer()) advance_drawing_layer(true);
  // The area stays in draw_extents: the batch draw at the stroke's end shows it under the refresh policy,
  // so that a long stroke does not refresh on every dab once its first second has passed.
}

void finish_batch_draw() {
  if (dozov_StopPlayback.load(std::memory_order_relaxed)) return;

  if (!draw_extents_virgin) {
    Rect r = draw_extents;
    OffsetRect(&r, GetOrgX(nullptr), GetOrgY(nullptr));
    if (drawing_into_layer()) advance_drawing_layer(false);

    if (!wait_while_paused()) return;

    const float p = painting_progress();
    const float shown = shown_painting_progress();
    if (dozovSetProgress != nullptr &&
        static_cast<double>(shown) >= static_cast<double>(previousUpdateProgress) + kProgressReportStep) {
      dozovSetProgress(shown);
      previousUpdateProgress = shown;
    }
    if (iFistBrushStroke.load(std::memory_order_relaxed) && dozovHideBusyIndicator != nullptr)
      dozovHideBusyIndicator();
    if (!dozov_PaintInBackground.load(std::memory_order_relaxed)) apply_refresh_policy(p, r);

    add_to_area(global_extents, global_extents_virgin, draw_extents);
    draw_extents_virgin = 1;
    draw_extents_timestamp = TickCount();
  }

  picture* p = main_drawing_picture;
  if (p != nullptr && p->digital_wet != nullptr && p->digital_wet->effects_pending)
    p->digital_wet->ApplyEffects(p, main_drawing_buffer, global_extents, true, true, prefs.preserve_transparency != 0);
}

void start_undo_stroke_start() { start_undo_for_painting(1); }

void start_undo_for_painting(SInt16) {}

bool CheckForUserCancelEx(SInt32) { return false; }

bool test_stroke_abort() { return CheckForUserCancelEx(15); }
