// The underpainting effect: colour match, brightness and contrast and a feathered edge, with the backup
// that lets a run start again from the pre-effect pixels, be committed or be undone; and the behaviours
// that run it on the clone source.
#include <algorithm>
#include <memory>

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/underpainting.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/mask_bounds.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/fills.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/selection/frisket_render.h"
#include "engine/picture/selection/marquee.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/readers/colour/brightness_contrast.h"

canvas* pCanvasMainBufferBackup = nullptr;

namespace {

constexpr SInt16 kAlertNoMemory = 11;
constexpr short kEdgeTitleList = 400;
constexpr short kEdgeTitle = 235;
constexpr SInt32 kMaxFeather = 181;  // pixels

Rect whole_picture(const picture* p) { return Rect{0, 0, p->height, p->width}; }

}  // namespace

void Underpainting::DoUnderpainting() {
  canvas* c = canvas::main_buffer;
  if (c != nullptr && InitEffect(c)) {
    DoEffect();
    PostEffect();
  }
}

bool Underpainting::InitEffect(canvas* c) {
  if (c == nullptr) return false;
  bool limited = false;
  is_selection_effect(c, &limited, &hasFloater, nullptr, nullptr, false);
  auto* floater = hasFloater ? dynamic_cast<picture*>(c->current_floater) : nullptr;
  // A floating item that holds no pixels (a shape, a group) cannot be the target: the canvas is.
  if (floater == nullptr) hasFloater = false;
  if (hasFloater) {
    target = floater;
    backupRect = floater->effect_rect_local;
  } else {
    target = c;
    backupRect = c->effect_rect;
  }
  matchRect = backupRect;
  invalRect = c->effect_rect;
  frisketActive = c->selection_active != 0;
  matchMaskFlag = !limited || (hasFloater && frisketActive);
  InitForEdgeEffect(target);

  if (backupHeld) {
    // A second run starts again from the pre-effect pixels.
    copy_database(backup, target->image, &backupRect, nullptr, false);
    return true;
  }
  if (!picture_database::new_database(backup, target, target->width, target->height, 0xFF000000u, tile_data_pixels,
                                      false, 0.0, 0.0)) {
    DisposeEffect();
    stop_alert(kAlertNoMemory);
    return false;
  }
  copy_database(target->image, backup, &backupRect, nullptr, false);
  backupHeld = true;
  return true;
}

void Underpainting::InitForEdgeEffect(picture* p) {
  if (p == nullptr) return;
  Rect full = whole_picture(p);
  const bool edge_in_force = frisketActive && GetPercentValue(edgeSize) > 0 && edgeType != kEdgeNone;
  if (edge_in_force) {
    if (backupHeld && partialBackup) {
      copy_database(backup, target->image, &backupRect, nullptr, false);
      inval_picture_rect(canvas::main_buffer, &backupRect);
      DisposeEffect();
      backupHeld = false;
    }
    backupRect = full;
    invalRect = full;
    partialBackup = false;
  } else if (backupHeld && !partialBackup) {
    partialBackup = true;
    copy_database(backup, target->image, &full, nullptr, false);
    inval_picture_rect(canvas::main_buffer, &full);
    DisposeEffect();
    backupHeld = false;
  }
}

void Underpainting::DoEffect() {
  if (colorScheme != 0) DoColorMatch(target, &matchRect, colorScheme, matchMaskFlag);
  appliedStyle.reserved1 = style.reserved1;
  appliedStyle.reserved2 = style.reserved2;
  appliedStyle.reserved3 = style.reserved3;
  if (style.brightness != empty_style.brightness || style.contrast != empty_style.contrast)
    do_brightness_contrast(static_cast<int>(style.brightness), static_cast<int>(style.contrast));
  appliedStyle.brightness = style.brightness;
  appliedStyle.contrast = style.contrast;
  appliedStyle.underpaintValue = style.underpaintValue;
  if (GetPercentValue(edgeSize) > 0 && edgeType != kEdgeNone) {
    // The same edge size always draws the same outline.
    random.SetSeed(static_cast<unsigned long long>(static_cast<long long>(double2int(edgeSize * 65535.0))));
    DoEdgeEffect(true, frisketActive);
  }
}

void Underpainting::DoEdgeEffect(bool showProgress, bool keepFrisket) {
  canvas* P = canvas::main_buffer;
  if (P == nullptr) return;
  const SInt32 H = P->height, W = P->width;
  wk_suppress_progress = true;
  if (showProgress) {
    unsigned char title[256];
    GetIndexString(title, kEdgeTitleList, kEdgeTitle);
    wk_suppress_progress = false;
    wk_offset = 0.0f;
    wk_start(title);
    wk_fraction(wk_offset, true);
    wk_suppress_progress = true;
  }
  std::unique_ptr<frisket_backup> saved;
  if (keepFrisket) {
    saved = std::make_unique<frisket_backup>(P, true);
    do_selection_none(P);
  }
  bool limited = false, floater = false;
  is_selection_effect(P, &limited, &floater, nullptr, nullptr, false);
  if (!floater) {
    // The pixels are lifted into a floater, so that clearing its border shows the paper beneath.
    if (showProgress) wk_stepfactor = 1.0f / 7.0f;
    float_selection(P, P, limited, false, false, false);
    UpdateEdgeProgress(showProgress);
  } else if (showProgress) {
    wk_stepfactor = 0.2f;
  }

  const SInt32 m = double2int(edgeSize * 0.25 * static_cast<double>(std::min(W, H)));
  Rect r{static_cast<SInt16>(m), static_cast<SInt16>(m), static_cast<SInt16>(H - m), static_cast<SInt16>(W - m)};
  if (!keepFrisket) {
    switch (edgeType) {
      case kEdgeRectangle:
        make_new_rect_selection(P, &r, false);
        break;
      case kEdgeOval:
        make_new_oval_selection(P, &r);
        break;
      case kEdgeJagged:
        make_new_jagged_selection(P, &r, m);
        break;
      default:
        break;
    }
  } else {
    saved->RestoreAndActivate();
  }
  UpdateEdgeProgress(showProgress);

  Rect feathered = r;
  feather_frisket_rendering(&feathered, std::min(kMaxFeather, m) << 16, P, false, false);
  UpdateEdgeProgress(showProgress);
  invert_selection(false, false);  // the border outside r becomes the selection
  UpdateEdgeProgress(showProgress);
  clear(P->GetEditArea(), false);
  UpdateEdgeProgress(showProgress);
  if (!floater) {
    drop(P, false);
    UpdateEdgeProgress(showProgress);
  }
  if (keepFrisket && saved) {
    saved->RestoreAndActivate();
    saved.reset();
    dirty_selection(nullptr);
  } else {
    do_selection_none(P);
  }
  UpdateEdgeProgress(showProgress);
  if (showProgress) {
    wk_suppress_progress = false;
    wk_done();
  }
  wk_suppress_progress = false;
}

void Underpainting::UpdateEdgeProgress(bool showProgress) {
  if (!showProgress) return;
  wk_suppress_progress = false;
  wk_offset += wk_stepfactor;
  wk_fraction(wk_offset, true);
  wk_suppress_progress = true;
}

// A jagged outline of r could be traced with RandomFloat (ten displaced points per side, the amplitude
// the inset), but nothing turns such an outline into a selection: the selection is removed and no new one
// is made, so the edge steps that follow work without a selection.
void Underpainting::make_new_jagged_selection(canvas* c, Rect*, int) { do_selection_none(c); }

void Underpainting::PostEffect() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return;
  inval_picture_rect(c, &invalRect);
  if (hasFloater) recompute_mask_bounds(dynamic_cast<layer*>(c->current_floater), false);
  c->changes = true;
}

void Underpainting::ApplyEffect() {
  if (canvas::main_buffer == nullptr) {
    ResetEffect();
    return;
  }
  if (!backupHeld) return;
  backupHeld = false;  // the target keeps its changed pixels
  PostEffect();
  DisposeEffect();
}

void Underpainting::ResetEffect() {
  if (!backupHeld) return;
  if (canvas::main_buffer != nullptr && target != nullptr) {
    copy_database(backup, target->image, &backupRect, nullptr, false);
    PostEffect();
  }
  DisposeEffect();
  backupHeld = false;
}

void Underpainting::DisposeEffect() {
  RIP_dispose_database(backup);
  backup.release();
}

void UnderpaintingCloneBehavior::ApplyUnderpainting() {
  canvas* c = canvas::main_buffer;
  if (AutoPainting::instance()->currently_photopainting() && c != nullptr && c->IsEmbeddedCloneSourceInvalid())
    c->UpdateEmbeddedCloneSource();
}

void UnderpaintingCloneBehavior::DoEffectIfStyleChanged() {
  if (style != appliedStyle) ApplyUnderpainting();
}

void UnderpaintingCloneBehavior::DoUnderpainting() {
  pCanvasMainBufferBackup = canvas::main_buffer;
  // Only a clone source that is a canvas can be worked on; any other leaves no active canvas, and nothing
  // runs.
  canvas::main_buffer = dynamic_cast<canvas*>(clone_source);
  if (clone_source != nullptr) clone_source->effect_rect = whole_picture(clone_source);
  Underpainting::DoUnderpainting();
  Underpainting::ApplyEffect();
  canvas::main_buffer = pCanvasMainBufferBackup;
  redo_flo_list();
}
