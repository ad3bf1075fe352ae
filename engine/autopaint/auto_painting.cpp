/*
 * Holds the style and state of automatic painting, and the hooks with which two behaviours prepare
 * and finish a run. Selecting a style copies a list, custom or default record, pushes its
 * underpainting values to the underpainting object and fills `settings`, which the run reads. A
 * run passes set_play_state, ValidateCanvas, HandleEmptyCanvas and StartUnderPainting before
 * ApplyAutoPainting; FinalizeUnderPainting follows only when no stop was asked for. The selected
 * style is a 1-based index in g_CurrentAutoPaintingStyle, which creating and removing the custom
 * style also rewrite.
 */
#include "engine/autopaint/auto_painting.h"

#include "engine/autopaint/startup/open_document.h"
#include "engine/autopaint/underpainting.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/brush/definition/brush_state_helper.h"
#include "engine/foundation/services/features.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/methods/cloning/pattern_library.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/readers/menus/xml_menu.h"

bool app_loaded = false;
bool isCustomStyle = false;
bool AP_style_is_set = true;
void* m_pStylePopup = nullptr;
bool random_strokes_button_enabled = true;

AutoPainting* AutoPainting::sInstance = nullptr;

AutoPainting* AutoPainting::instance() {
  if (sInstance == nullptr) {
    if (Ombrix::Tinvolo::Feature::Enabled("AutoPaintingPresets"))
      sInstance = new AutoPaintingCloneBehavior();
    else
      sInstance = new AutoPaintingDefaultBehavior();
  }
  return sInstance;
}

// Lets a caller ask without making the object, since making it also fixes the behaviour for the
// rest of the process.
bool AutoPainting::exists() { return sInstance != nullptr; }

AutoPainting::AutoPainting() = default;
AutoPainting::~AutoPainting() = default;

// ---------------------------------------------------------------------------------------------------------
// State

void AutoPainting::set_stop_state() {
  canvas* c = canvas::main_buffer;
  // FinalizeUnderPainting relies on this rebuild: it marks the clone source invalid and then calls
  // set_stop_state.
  if (c != nullptr && c->IsEmbeddedCloneSourceInvalid()) c->UpdateEmbeddedCloneSource();
  // Without a canvas all three flags end up false, because currently_photopainting needs a canvas
  // too.
  gAutopaintingEnabled = c != nullptr;
  gAutopaintingPlaying = false;
  gAutopaintingDone = currently_photopainting();
}

// Sends the two updates but writes none of the state flags in this body, so callers that need the
// flags reset call set_stop_state as well.
void AutoPainting::stop() {
  update_bool_dispatcher(kUpdateAutoPaintingStopped, true, true);
  update_bool_dispatcher(kUpdateAutoPaintingPlaying, false, true);
}

// play() calls this before ValidateCanvas, so a hook that then refuses the run has to lead back to
// set_stop_state, or the interface would go on showing a run in progress.
void AutoPainting::set_play_state() {
  cancelled = false;
  gAutopaintingEnabled = false;
  gAutopaintingPlaying = true;
  gAutopaintingDone = false;
}

bool AutoPainting::isAutopaintingOrUnderpaintingPlaying() const { return gAutopaintingPlaying; }

bool AutoPainting::currently_photopainting() const {
  return canvas::main_buffer != nullptr && clone_source != nullptr &&
         (clone_source->attributes & kCruiserCloneSource) != 0;
}

void AutoPainting::ApplicationFinishedLoading() {
  app_loaded = true;
  ReadCustomStyle();
  if (!isCustomStyle) ReadLastSelectedAPStyle();
}

// ---------------------------------------------------------------------------------------------------------
// Styles

bool AutoPainting::GetCurrentAutoPaintingStyle(AutoPaintingStyle& out, SInt16 index) {
  // `out` is written in both cases, so a caller may ignore the answer and still hold a usable
  // style; false only tells that the fallback was taken.
  const AutoPaintingStyle* style = AutoPaintingStylesList::instance()->at(index);
  out = style != nullptr ? *style : autopainting_default_style;
  return style != nullptr;
}

bool AutoPainting::GetCurrentSmartStrokesStyle(SmartStrokesStyle& out, SInt16 index) {
  const SmartStrokesStyle* style = SmartStrokesStylesList::instance()->at(index);
  out = style != nullptr ? *style : SmartStrokesStyle();
  return style != nullptr;
}

bool AutoPainting::ReadAutoPaintingStyles() {
  AutoPaintingStylesList* list = AutoPaintingStylesList::instance();
  // The test for an empty list keeps repeated calls from appending the compiled-in records a
  // second time.
  if (list->count == 0) append_compiled_in_auto_painting_styles(*list);
  return true;
}

bool AutoPainting::ReadSmartStrokesStyles() {
  SmartStrokesStylesList* list = SmartStrokesStylesList::instance();
  if (list->count == 0) append_compiled_in_smart_strokes_styles(*list);
  return true;
}

void AutoPainting::SetAutoPaintingStyle(SInt16 index, bool custom) {
  // No path returns between here and the end, so the flag comes back to true; an early exit added
  // later must keep that.
  AP_style_is_set = false;

  AutoPaintingStyle style;
  // Tested first, so an empty list selects the default style even when the custom one is asked
  // for.
  if (AutoPaintingStylesList::instance()->count == 0) {
    style = autopainting_default_style;
  } else if (custom) {
    style = custom_style;
  } else {
    // Must come before the lookup: dropping a custom style lowers g_CurrentAutoPaintingStyle by
    // one, and the lookup reads the lowered index.
    RemoveCustomAPStyle(index);
    GetCurrentAutoPaintingStyle(style, g_CurrentAutoPaintingStyle);
  }

  update_fixed_dispatcher(kUpdateUnderpaintValue, style.underpaintValue, true);
  update_short_dispatcher(kUpdateUnderpaintEdge, style.edgeType, true);
  update_short_dispatcher(kUpdateUnderpaintColor, style.colorItem, true);

  push_underpainting_values(style);
  SetAutoPaintingColor(static_cast<SInt16>(style.colorItem + 1));
  ApplyUnderPainting();

  copy_brush_key(settings.category, style.category);
  copy_brush_key(settings.variant, style.variant);
  ActivateRandomStrokesIfNeeded(style);
  settings.SetKindFlags(style.kind);
  settings.CopyStyleValues(style);
  stroke = style.strokeNumber;
  GetCurrentSmartStrokesStyle(settings.smartStyle, settings.smartStrokesStyleIndex);

  AP_style_is_set = true;
}

void AutoPainting::UpdateToCurrentAPStyle() {
  if (isCustomStyle)
    SetAutoPaintingStyle(0, true);
  else
    SetAutoPaintingStyle(g_CurrentAutoPaintingStyle, false);
}

// Callers pass the style's colour item plus one. A style item of 13 arrives as 14 and gives scheme
// 0; 14 arrives as 15 and gives scheme 1.
void AutoPainting::SetAutoPaintingColor(SInt16 item) {
  UnderpaintingBehavior::instance()->colorScheme = item < 15 ? 0 : item - 14;
}

// A style value of 32768 becomes 0.5 and 65536 becomes 1.0.
void push_underpainting_values(const AutoPaintingStyle& style) {
  Underpainting* underpainting = UnderpaintingBehavior::instance();
  // The 16.16 value goes through single precision on its way to the double setting.
  underpainting->style.underpaintValue = static_cast<double>(static_cast<float>(style.underpaintValue)) / 65536.0;
  underpainting->edgeType = style.edgeType;
}

// ---------------------------------------------------------------------------------------------------------
// The custom style

bool AutoPainting::IsCustomAPStyle() const { return isCustomStyle; }

void AutoPainting::CreateCustomAPStyle(bool copyCurrent) {
  // The copy reads the index of the style in force, so it has to happen before the index is set to
  // 1 below.
  if (copyCurrent) GetCurrentAutoPaintingStyle(custom_style, g_CurrentAutoPaintingStyle);
  isCustomStyle = true;
  g_CurrentAutoPaintingStyle = static_cast<short>(1);
  update_void_dispatcher(kUpdateAutoPaintingStyles, false);
}

void AutoPainting::RemoveCustomAPStyle(SInt16) {
  // Makes repeated calls harmless: the index goes down once for a custom style, not once per call.
  if (!isCustomStyle) return;
  custom_style = autopainting_init_style;
  isCustomStyle = false;
  g_CurrentAutoPaintingStyle = static_cast<short>(g_CurrentAutoPaintingStyle - 1);
  update_void_dispatcher(kUpdateAutoPaintingStyles, false);
}

// ---------------------------------------------------------------------------------------------------------
// The default behaviour

AutoPaintingSettings* AutoPaintingDefaultBehavior::CreateAutoPaintingSettings() { return new AutoPaintingSettings(); }

void AutoPaintingDefaultBehavior::ApplicationFinishedLoading() { AutoPainting::ApplicationFinishedLoading(); }

void AutoPaintingDefaultBehavior::ApplyUnderPainting() {
  if (currently_photopainting()) canvas::main_buffer->UpdateEmbeddedCloneSource();
}

void AutoPaintingDefaultBehavior::GetMenuPath(TKdStringUTF8& path) {
  path = Ombrix::Tinvolo::Legacy::XmlMenu::getMenuFilePath(TKdStringUTF8("Underpainting Color Scheme"));
}

// Only the flags are reset here; the clone behaviour also announces the stop.
bool AutoPaintingDefaultBehavior::ValidateCanvas() {
  if (canvas::main_buffer != nullptr) return true;
  set_stop_state();
  return false;
}

// play() calls this after switching to the style's brush, so the radius in use before the switch
// survives it. The clone behaviour inherits the empty version.
void AutoPaintingDefaultBehavior::RestoreBrushRadius(float radius) { bdef.radius = radius; }

void AutoPaintingDefaultBehavior::ApplyAutoPainting() {
  // auto_stroker reads this flag: while it is set, each random stroke is generated anew from the
  // template and the speed pause applies.
  playing = true;
  do_auto_playback();
  playing = false;
}

// ---------------------------------------------------------------------------------------------------------
// The clone behaviour

AutoPaintingCloneBehavior::AutoPaintingCloneBehavior() {
  // Called from a constructor, so this class's own version runs, even if a further derived class
  // overrides it.
  InitAutoPaintingPreset();
  brushState = new CBrushStateHelper();
}

AutoPaintingCloneBehavior::~AutoPaintingCloneBehavior() { delete brushState; }

void AutoPaintingCloneBehavior::set_stop_state() { AutoPainting::set_stop_state(); }

void AutoPaintingCloneBehavior::UpdateUnderPaintingSettings(AutoPaintingStyle style) {
  SetAutoPaintingColor(static_cast<SInt16>(style.colorItem + 1));
  update_fixed_dispatcher(kUpdateUnderpaintValue, style.underpaintValue, false);
  update_short_dispatcher(kUpdateUnderpaintEdge, style.edgeType, false);
  update_void_dispatcher(kUpdateUnderpaintEdge, false);
  update_short_dispatcher(kUpdateUnderpaintColor, style.colorItem, false);
  update_void_dispatcher(kUpdateUnderpaintColor, false);
}

void AutoPaintingCloneBehavior::ApplicationFinishedLoading() {
  AutoPainting::ApplicationFinishedLoading();
  AutoPaintingSettings filled;  // its construction fills the style lists and pushes the current style
}

void AutoPaintingCloneBehavior::ActivateRandomStrokesIfNeeded(AutoPaintingStyle style) {
  // Copied into the settings because play() reads it there to decide whether to load a template
  // stroke.
  settings.randomStrokes = style.kind == kStyleRandomStrokes;
  SetEnableRandomStrokes(settings.randomStrokes);
}

void AutoPaintingCloneBehavior::GetMenuPath(TKdStringUTF8& path) {
  path = Ombrix::Tinvolo::Legacy::XmlMenu::getMenuFilePath(TKdStringUTF8("Autopainting Color"));
}

bool AutoPaintingCloneBehavior::ValidateCanvas() {
  if (canvas::main_buffer != nullptr) return true;
  stop();
  set_stop_state();
  return false;
}

bool AutoPaintingCloneBehavior::HandleEmptyCanvas() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) {  // ValidateCanvas comes first; without a canvas there is nothing to paint
    set_stop_state();
    return false;
  }
  // All three conditions must hold: one change on a blank canvas is enough to have it painted as
  // it is, without opening a document.
  const bool empty = c->loaded == 0 && !c->isTutorial() && !c->changes;
  if (!empty) return true;
  TKdStringUTF8 name("");
  if (open_document(name, false, nullptr, nullptr, nullptr, true)) return true;
  set_stop_state();
  return false;
}

bool AutoPaintingCloneBehavior::StartUnderPainting() {
  brushState->capture();
  currentStyle = autopainting_init_style;
  GetCurrentAutoPaintingStyle(currentStyle, g_CurrentAutoPaintingStyle);

  canvas* c = canvas::main_buffer;
  if (c == nullptr) {  // ValidateCanvas comes first; without a canvas there is no clone source to make
    stop();
    set_stop_state();
    return false;
  }
  // Has to be kept before white overwrites it; FinalizeUnderPainting puts it back.
  savedPaperColor = c->paper_color;
  c->paper_color = 0xFFFFFF;
  DryDigitalWetWithUndo();
  c->DeleteEmbeddedCloneSource();
  SetAutoPaintingStyle(g_CurrentAutoPaintingStyle, false);
  // A stop asked for during the set-up (its row loops end at the next row) ends the painting before any
  // stroke.
  const auto stop_asked = [] { return dozov_StopPlayback.load(std::memory_order_relaxed) != 0; };
  c->EmbedCloneSourceFromSelf();
  if (c->IsEmbeddedCloneSourceInvalid() && !stop_asked()) c->UpdateEmbeddedCloneSource();
  if (stop_asked()) return false;  // the stop state is left as a stop during the strokes leaves it

  // A clone source that is still the library's current pattern counts as none, as the run needs
  // the canvas's own picture to clone from.
  if (clone_source == nullptr || clone_source == GetCurrentPatternFromLibrary()) {
    stop();
    set_stop_state();
    return false;
  }
  cruiser* floater = c->current_floater;
  if (floater != nullptr && (floater->attributes & kCruiserCloneSource) != 0) deselect_floater(c, true);
  return true;
}

void AutoPaintingCloneBehavior::FinalizeUnderPainting() {
  canvas* c = canvas::main_buffer;
  if (c != nullptr) {
    // Marked invalid first so that set_stop_state rebuilds it from the finished painting. The
    // paper colour returns only after that and the drying, so both still work with white paper.
    c->InvalidateEmbeddedCloneSource();
    set_stop_state();
    if (c->digital_wet != nullptr) c->digital_wet->DryAll(c, global_wet_fringe);
    c->paper_color = savedPaperColor;
  } else {
    set_stop_state();
  }
  // Runs with or without a canvas, to match the capture at the start of StartUnderPainting.
  brushState->restore();
}

void AutoPaintingCloneBehavior::SetCloneMode() { bdef.clone_sample = 1; }

void AutoPaintingCloneBehavior::RestoreCloneMode(bool clone) { bdef.clone_sample = clone ? 1 : 0; }

void AutoPaintingCloneBehavior::ApplyAutoPainting() {
  playing = true;
  // Every suppression needs its resume with the same id; do_auto_playback returns normally on a
  // stop, so the resume below is reached.
  suppress_updates(kUpdateSuppressedWhilePlaying);
  do_auto_playback();
  resume_updates(kUpdateSuppressedWhilePlaying);
  playing = false;
}

void AutoPaintingCloneBehavior::OnClonerToolActivate() {
  // Switching the clone source during a run would change what the remaining strokes copy from.
  if (isAutopaintingOrUnderpaintingPlaying()) return;
  if (canvas::main_buffer != nullptr) canvas::main_buffer->SwitchCloneSource(true);
}

void AutoPaintingCloneBehavior::OnBrushToolActivate() {
  if (isAutopaintingOrUnderpaintingPlaying()) return;
  picture* pattern = GetCurrentPatternFromLibrary();
  // Skipped when there is no clone source or the pattern is already in use.
  if (clone_source != nullptr && clone_source != pattern) set_clone_to_pattern(pattern);
}
