// Smart-strokes recipes: how the smart strokes paint a photograph, as a sequence of up to 20 passes, each a
// full walk of the stroke seeds with its own brush size, stroke lengths, loop count, gradient search and,
// optionally, its own brush and clone setting. Ten recipes are compiled in; they live in the list
// `SmartStrokesStylesList`, addressed 1-based. Five of them copy their per-pass loop counts from the
// application's painting-style block when the list is built, so the list is rebuilt at every initialisation.
#pragma once

#include "engine/autopaint/styles/one_based_list.h"
#include "engine/foundation/types.h"

// The colour setting of one pass. isCloneMode 0: a colour was given, colorOrCloneMode holds it as 0xRRGGBB
// (it only switches the brush's clone sampling off; the colour itself is not painted). isCloneMode 1: the
// low byte of colorOrCloneMode is the clone mode: 0 clone sampling off, 1 on, 2 keep the brush's setting.
struct SmartStrokesPassColor {
  UInt8 isCloneMode = 1;
  UInt32 colorOrCloneMode = 2;
};

inline constexpr UInt8 kPassCloneOff = 0;
inline constexpr UInt8 kPassCloneOn = 1;
inline constexpr UInt8 kPassCloneKeep = 2;

// The colour text of a pass: empty keeps the brush's clone setting; "clone-on" / "clone-off" in any mix of
// cases set clone mode 1 / 0; otherwise a hexadecimal number (leading blanks skipped, optional "0x", as many
// hex digits as follow) that fits in 32 bits is a colour. Anything else keeps the brush's clone setting.
SmartStrokesPassColor parse_pass_color(const char* text);

inline constexpr int kSmartStrokesMaxPasses = 20;
inline constexpr int kBrushKeyLength = 256;

// Copies a brush category or variant key, cut to 255 characters and always zero-terminated.
void copy_brush_key(char (&to)[kBrushKeyLength], const char* from);

// One recipe. Per-pass fields are indexed by pass (0-based); only the first passCount entries mean
// anything. Values marked 16.16 are fixed point (0x10000 is 1.0).
class SmartStrokesStyle {
 public:
  // An empty recipe: no passes, every entry zero and every brush name empty.
  SmartStrokesStyle() = default;

  SInt16 passCount = 0;
  Fixed lowPassRadius[kSmartStrokesMaxPasses] = {};     // pixels; only the first pass's is read
  Fixed strokeLength[kSmartStrokesMaxPasses] = {};      // brush radii
  Fixed minStrokeLength[kSmartStrokesMaxPasses] = {};   // brush radii
  Fixed maxStrokeLength[kSmartStrokesMaxPasses] = {};   // brush radii
  Fixed lengthJitter[kSmartStrokesMaxPasses] = {};      // fraction of (max - min)
  Fixed playbackFraction[kSmartStrokesMaxPasses] = {};  // step between played points, fraction of the count
  Fixed gradientThreshold[kSmartStrokesMaxPasses] = {}; // smallest luminance change that is a gradient
  Fixed searchFraction[kSmartStrokesMaxPasses] = {};    // how far the gradient search may go
  Fixed loops[kSmartStrokesMaxPasses] = {};             // walks of the seed set; 0 or less: until stopped
  char brushCategory[kSmartStrokesMaxPasses][kBrushKeyLength] = {};  // empty keeps the brush in force
  char brushVariant[kSmartStrokesMaxPasses][kBrushKeyLength] = {};
  Fixed brushRadius[kSmartStrokesMaxPasses] = {};       // 0 automatic, > 0 pixels, < 0 the brush's own
  SmartStrokesPassColor passColor[kSmartStrokesMaxPasses] = {};
  // A line drawing (the pen-and-ink recipe): its passes draw edges only. The gradient threshold rises to
  // the photograph's own edge level (kLineDrawingEdgeShare of its luminance differences lie below it), so
  // fine texture does not pass for edges.
  bool lineDrawing = false;
};

// The share of a photograph's luminance differences that a line drawing takes as texture, not edges.
inline constexpr double kLineDrawingEdgeShare = 0.85;
// The working size, 1024 x 768, at which the recipes' pixel sizes (fixed brush radii, the blur radius, the
// shortest stroke) hold as written. On another canvas they scale with its side (the square root of the
// area ratio), so that a painting looks the same at every size: the seeds are a fixed set spread over the
// canvas, and strokes sized to the canvas keep the same density on it.
inline constexpr double kWorkingArea = 1024.0 * 768.0;

// The list of recipes: a count and room for 20 records.
class SmartStrokesStylesList : public OneBasedList<SmartStrokesStyle, 20> {
 public:
  // The list, made empty on first use.
  static SmartStrokesStylesList* instance();
  // Deletes the list; the next instance() makes an empty one.
  static void cleanupMemory();

 private:
  static SmartStrokesStylesList* sInstance;
};

// The compiled-in recipes by their 1-based number in SmartStrokesStylesList, named after the auto-painting
// style that uses each (its number in the comment). The auto-painting styles name their recipe by these.
enum CompiledInRecipe : SInt16 {
  kRecipePencil7 = 1,            // 7, random strokes with the pencil
  kRecipePenAndInk = 2,          // 9, pen and ink: a line drawing
  kRecipeNewSimpleWater = 3,     // 6
  kRecipeIllustration = 4,       // 4
  kRecipeSquareGrainyPastel = 5, // 10
  kRecipeOil = 6,                // 1
  kRecipeImpressionist = 7,      // 2
  kRecipePencil8 = 8,            // 8, random strokes with the pencil
  kRecipeModern = 9,             // 3
  kRecipeSimpleWatercolor = 10,  // 5
};
inline constexpr int kCompiledInRecipeCount = 10;

// Appends the ten compiled-in recipes in table order, their marked loop counts copied from
// smartStrokeStyleAppConfig (each at least 1.0, so that every pass ends).
void append_compiled_in_smart_strokes_styles(SmartStrokesStylesList& list);
