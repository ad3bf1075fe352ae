// The auto-painting object: paints the current picture automatically in the style in force. It holds the
// settings of that style, reports whether it is playing, and carries the hooks by which a painting is
// prepared and finished. Two behaviours exist: the clone behaviour (used while the feature
// "AutoPaintingPresets" is on) makes the canvas its own clone source, clears it to white and paints by
// cloning from the photograph; the default behaviour paints over the canvas with the style's brush.
// One object exists per process, made on first use and never deleted; it keeps the style between paintings.
//
// The state the interface sees goes through three data sources: "autopainting-enabled" (a run could
// start), "autopainting-playing" (a run is in progress) and "autopainting-done" (at the last stop a
// photograph was being painted).
#pragma once

#include "engine/autopaint/auto_painting_settings.h"
#include "engine/autopaint/styles/auto_painting_style.h"
#include "engine/autopaint/styles/smart_strokes_style.h"
#include "engine/foundation/types.h"

class TKdStringUTF8;
class CBrushStateHelper;
struct BrushSavePnt;

// Update ids the auto-painting announces.
inline constexpr SInt16 kUpdateAutoPaintingStopped = 403;      // bool: true when stopped
inline constexpr SInt16 kUpdateAutoPaintingPlaying = 404;      // bool: true when playing
inline constexpr SInt16 kUpdateAutoPaintingStyles = 407;       // void: style list or selection changed
inline constexpr SInt16 kUpdateUnderpaintValue = 398;          // 16.16
inline constexpr SInt16 kUpdateUnderpaintEdge = 431;           // short
inline constexpr SInt16 kUpdateUnderpaintColor = 420;          // short
inline constexpr SInt16 kUpdateSuppressedWhilePlaying = 147;   // not delivered while the playback runs

class AutoPainting {
 public:
  // The singleton, made on first use: the clone behaviour when "AutoPaintingPresets" is on, else the default
  // behaviour. Later calls return the same object whatever the switch then says.
  static AutoPainting* instance();
  // Whether the singleton has been made.
  static bool exists();

  virtual ~AutoPainting();
  AutoPainting(const AutoPainting&) = delete;
  AutoPainting& operator=(const AutoPainting&) = delete;

  // --- Behaviour hooks, in the order of the behaviour table.
  // Rebuilds the current canvas's embedded clone source when it is marked invalid, then
  // "autopainting-enabled" := a canvas is current, "autopainting-playing" := false,
  // "autopainting-done" := currently_photopainting().
  virtual void set_stop_state();
  virtual void InitAutoPaintingPreset() {}
  // Announces the style's underpainting values (clone behaviour).
  virtual void UpdateUnderPaintingSettings(AutoPaintingStyle style) { (void)style; }
  // Settings for a new canvas, owned by the caller; null when canvases carry none.
  virtual AutoPaintingSettings* CreateAutoPaintingSettings() = 0;
  // Marks the application loaded; no custom style file or last selection exists to restore.
  virtual void ApplicationFinishedLoading();
  virtual void ApplyUnderPainting() {}
  virtual void ActivateRandomStrokesIfNeeded(AutoPaintingStyle style) { (void)style; }
  // The path of the behaviour's colour menu.
  virtual void GetMenuPath(TKdStringUTF8& path) = 0;
  // True when a canvas is current; otherwise the stopped state and false.
  virtual bool ValidateCanvas() = 0;
  virtual bool HandleEmptyCanvas() { return true; }
  virtual bool StartUnderPainting() { return true; }
  virtual void FinalizeUnderPainting() {}
  virtual void SetCloneMode() {}
  virtual void RestoreCloneMode(bool clone) { (void)clone; }
  virtual void RestoreBrushRadius(float radius) { (void)radius; }
  // Runs the playback with `playing` set.
  virtual void ApplyAutoPainting() = 0;
  virtual void OnClonerToolActivate() {}
  virtual void OnBrushToolActivate() {}
  virtual void OnDocumentStructureChanged() {}
  virtual bool test_cancel() = 0;
  virtual bool ShouldWarnMergeWithCanvas() = 0;

  // --- The run (auto_painting_run.cpp).
  // Paints the current picture from start to end in the style in force: prepares the canvas through the
  // behaviour, switches to the style's brush, seeds the random generator and runs the playback. Returns when
  // the painting is done or the engine stop flag was seen; the canvas keeps what was painted. A random-strokes
  // style first loads its template stroke from the bundle's library (playback/template_strokes.h); when that
  // fails the fault is reported, stop alert 641 raised and nothing painted.
  void play();
  // Fills the stroke array with the template stroke, its pressure, scale and angle spread at random by the
  // style's randomness (pressure at most 1.0).
  void generateNextStroke();
  // Waits the pause the style's speed asks for (none at speed 1.0); false when cancelled while waiting.
  bool YieldToSpeedSettings();
  // Stroke budget of a random-strokes run: clone-source area / 1,000,000 x density x 50,000, with the
  // density clamped to [0.01, 1.0].
  float NumberOfRandomStrokes();

  // --- State.
  // Announces the stop: update 403 := true, 404 := false.
  void stop();
  // cancelled := false; "autopainting-enabled" := false, "autopainting-playing" := true,
  // "autopainting-done" := false, in this order.
  void set_play_state();
  bool isPlaying() const { return playing; }
  bool isCancelled() const { return cancelled; }
  // The value of "autopainting-playing".
  bool isAutopaintingOrUnderpaintingPlaying() const;
  // A canvas is current, a clone source exists and it is marked as a clone source (0x4000).
  bool currently_photopainting() const;
  // stroke := n + 1.
  void set_stroke(SInt16 n) { stroke = static_cast<SInt16>(n + 1); }
  bool SmartStrokesActive() const { return settings.smartStrokes; }
  bool SmartSettingsActive() const { return settings.smartSettings; }
  // Serves the style pop-up; none is ever attached, so nothing happens.
  void SetEnableRandomStrokes(bool enable);

  // --- Styles.
  // Copies the style with the 1-based index; outside 1 to the list's count the destination becomes
  // autopainting_default_style and the answer is false.
  bool GetCurrentAutoPaintingStyle(AutoPaintingStyle& out, SInt16 index);
  // Copies the smart-strokes recipe with the 1-based index; outside 1 to the list's count the destination
  // becomes an empty recipe (no passes) and the answer is false.
  bool GetCurrentSmartStrokesStyle(SmartStrokesStyle& out, SInt16 index);
  // Fill the style lists with the compiled-in records when they are empty; true in every case.
  bool ReadAutoPaintingStyles();
  bool ReadSmartStrokesStyles();
  // Makes a style current: the custom style when `custom`, else the list style that
  // "current-autopainting-style" names (the index only reaches RemoveCustomAPStyle). An empty list selects
  // autopainting_default_style, and so does an index outside the list.
  void SetAutoPaintingStyle(SInt16 index, bool custom);
  // Re-selects the current style (the custom one when it is current).
  void UpdateToCurrentAPStyle();
  // The underpainting's colour scheme := 0 for items below 15, else item - 14.
  void SetAutoPaintingColor(SInt16 item);

  // --- The custom style.
  bool IsCustomAPStyle() const;
  void CreateCustomAPStyle(bool copyCurrent);
  void RemoveCustomAPStyle(SInt16 index);
  // No custom style file exists: the path is left unchanged and nothing is read or restored.
  void GetCustomStylePath(TKdStringUTF8& path) { (void)path; }
  void ReadCustomStyle() {}
  void ReadLastSelectedAPStyle() {}

  // A canvas's settings are neither taken over nor filled.
  void SetSettings(const AutoPaintingSettings& settings) { (void)settings; }
  void GetSettings(AutoPaintingSettings& out) const { (void)out; }

  AutoPaintingSettings settings;
  BrushSavePnt* templateStroke = nullptr;  // the template stroke of the current run
  bool playing = false;                    // ApplyAutoPainting is running the playback
  SInt16 stroke = 1;                       // stroke number of the current style
  bool cancelled = false;                  // nothing sets it; a run stops through the engine's stop flag

 protected:
  AutoPainting();

 private:
  static AutoPainting* sInstance;
};

// Paints over the existing canvas with the style's brush; each canvas carries its own settings.
class AutoPaintingDefaultBehavior : public AutoPainting {
 public:
  AutoPaintingDefaultBehavior() = default;

  AutoPaintingSettings* CreateAutoPaintingSettings() override;
  void ApplicationFinishedLoading() override;
  // Rebuilds the canvas's embedded clone source while a photograph is being painted.
  void ApplyUnderPainting() override;
  void GetMenuPath(TKdStringUTF8& path) override;
  bool ValidateCanvas() override;
  // The current brush's radius := radius.
  void RestoreBrushRadius(float radius) override;
  void ApplyAutoPainting() override;
  bool test_cancel() override { return false; }
  bool ShouldWarnMergeWithCanvas() override { return true; }
};

// Paints by cloning from the photograph: a run makes the canvas its own clone source, clears it to white,
// switches every stroke to clone colour and pushes the style's underpainting values.
class AutoPaintingCloneBehavior : public AutoPainting {
 public:
  AutoPaintingCloneBehavior();
  ~AutoPaintingCloneBehavior() override;

  void set_stop_state() override;
  void InitAutoPaintingPreset() override {}
  // Sets the colour scheme from the style's colour item and announces the underpaint value, the edge type
  // and the colour item.
  void UpdateUnderPaintingSettings(AutoPaintingStyle style) override;
  AutoPaintingSettings* CreateAutoPaintingSettings() override { return nullptr; }
  // Also builds and discards a settings object, which fills the style lists and pushes the current style's
  // underpainting values.
  void ApplicationFinishedLoading() override;
  // settings.randomStrokes := the style paints random strokes.
  void ActivateRandomStrokesIfNeeded(AutoPaintingStyle style) override;
  void GetMenuPath(TKdStringUTF8& path) override;
  bool ValidateCanvas() override;
  // Opens a document into an empty current canvas (one neither built from an image, nor a tutorial, nor
  // changed); false, in the stopped state, when that fails.
  bool HandleEmptyCanvas() override;
  // Takes the current style, makes the canvas (cleared to white) its own clone source and selects the
  // style; false, in the stopped state, when no usable clone source results.
  bool StartUnderPainting() override;
  // Finishes the run on the canvas and gives it back its paper colour.
  void FinalizeUnderPainting() override;
  void SetCloneMode() override;
  void RestoreCloneMode(bool clone) override;
  void ApplyAutoPainting() override;
  void OnClonerToolActivate() override;
  void OnBrushToolActivate() override;
  bool test_cancel() override { return isCancelled(); }
  bool ShouldWarnMergeWithCanvas() override { return false; }

  UInt32 savedPaperColor = 0;  // the canvas's paper colour while a run paints on white
  AutoPaintingStyle currentStyle;
  CBrushStateHelper* brushState = nullptr;
};

// Process state of the auto-painting.
extern bool app_loaded;                      // the application has finished loading
extern bool isCustomStyle;                   // the custom style is current
extern bool AP_style_is_set;                 // false while SetAutoPaintingStyle runs
extern void* m_pStylePopup;                  // the style pop-up; nothing attaches one
extern bool random_strokes_button_enabled;   // written only while a style pop-up is attached

// The underpainting's underpaint value := the style's 16.16 value / 65536 (through single precision), and
// its edge type := the style's.
void push_underpainting_values(const AutoPaintingStyle& style);

// Runs the playback of the current run (auto_painting_run.h has the rest of the run).
void do_auto_playback();
