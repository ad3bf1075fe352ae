// The underpainting: a preparation of the clone source (colour match, brightness and contrast, a feathered
// edge) before the automatic painting copies from it. The auto-painting style code writes its settings
// (`style.underpaintValue`, `edgeType`, `colorScheme`) into the one object, reached through
// `UnderpaintingBehavior::instance`; the document layer commits a pending effect (`ApplyEffect`) before the
// current canvas changes or closes. A painting stores the settings but never runs the effect.
//
// Nothing in a painting runs the effect: the behaviour operations (`ApplyUnderpainting`, `DoUnderpainting`,
// `DoEffectIfStyleChanged`) are its whole interface, reachable and tested on their own.
#pragma once

#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/database_handle.h"

class canvas;
class picture;

// One colour scheme: target mean and standard deviation of Y, Cb and Cr (0 to 255 scale), how far the
// photograph's luma and chroma statistics move towards them (0 keeps the photograph's, 1 takes the
// scheme's), and factors applied to the blended deviations.
struct UnderpaintingColorScheme {
  double yMean;
  double ySigma;
  double cbMean;
  double cbSigma;
  double crMean;
  double crSigma;
  double lumaWeight;
  double lumaContrast;
  double chromaWeight;
  double chromaContrast;
};

// The number of compiled-in colour schemes (numbered 1 to 7).
inline constexpr SInt32 kUnderpaintingSchemes = 7;

// The requested underpainting settings. brightness and contrast are neutral at 50; the reserved values and
// underpaintValue are carried and compared only.
struct UnderpaintStyle {
  double brightness = 50;
  double contrast = 50;
  double reserved1 = 0;
  double reserved2 = 0;
  double reserved3 = 0;
  double underpaintValue = 0;
};

// The neutral record: {50, 50, 0, 0, 0, 0}.
inline constexpr UnderpaintStyle empty_style{};

// v in hundredths, rounded to the nearest integer (ties to even): double2int(v x 100).
SInt32 GetPercentValue(double v);
// Two records are equal when each of their six fields gives the same GetPercentValue.
bool operator==(const UnderpaintStyle& a, const UnderpaintStyle& b);
bool operator!=(const UnderpaintStyle& a, const UnderpaintStyle& b);

// The active canvas saved while the clone behaviour works on the clone source.
extern canvas* pCanvasMainBufferBackup;

// Edge effects.
inline constexpr SInt32 kEdgeNone = 0;
inline constexpr SInt32 kEdgeRectangle = 1;
inline constexpr SInt32 kEdgeOval = 2;
inline constexpr SInt32 kEdgeJagged = 3;

class Underpainting {
 public:
  // No backup, the generator seeded with 0, the colour schemes filled, every setting at its default
  // (Initialize).
  Underpainting();
  // Releases the backup handle; pixels are not restored.
  virtual ~Underpainting() = default;
  Underpainting(const Underpainting&) = delete;
  Underpainting& operator=(const Underpainting&) = delete;

  // Resets backupHeld, style, edgeType, edgeSize, colorScheme, appliedStyle, hasFloater, matchMaskFlag,
  // frisketActive, partialBackup and target to their defaults, then sends short 0 to update 422 and
  // disables update category 424.
  void Initialize();

  // --- Colour matching. Pixels of the YCbCr work database hold the mask byte in bits 24-31, Y in 16-23,
  // Cb in 8-15 and Cr in 0-7; channels are numbered 1 to 4 from the top byte down. Rectangles are read
  // whole rows at a time; a row buffer that cannot be had skips the work.

  // Writes the seven colour schemes.
  void InitUnderpaintingColorSchemes();
  // The rectangle of src as YCbCr pixels in dst (Y 16 to 235, Cb and Cr 17 to 240); mask bytes kept.
  void RGB2YCbCr(const picture_database& src, const picture_database& dst, const Rect* r);
  // The inverse conversion, each channel clamped to 0..255; src and dst may be the same database.
  void YCbCr2RGB(const picture_database& src, const picture_database& dst, const Rect* r);
  // Mean and population standard deviation of each selected channel over the rectangle; outputs of
  // unselected channels, and every output for an empty rectangle, are not written.
  void GetChannelStatistics(const picture_database& db, const Rect* r, bool c1, bool c2, bool c3, bool c4,
                            double& mean1, double& sigma1, double& mean2, double& sigma2, double& mean3,
                            double& sigma3, double& mean4, double& sigma4);
  // Remaps the selected channels in place so that the source statistics become the target ones:
  // v = target mean + (byte - source mean) x target sigma / source sigma (a source sigma below 0.00001
  // counts as 1), rounded half up and clamped to 0..255.
  void MatchChannels(const picture_database& db, const Rect* r, bool c1, bool c2, bool c3, bool c4,
                     double targetMean1, double targetSigma1, double targetMean2, double targetSigma2,
                     double targetMean3, double targetSigma3, double targetMean4, double targetSigma4,
                     double sourceMean1, double sourceSigma1, double sourceMean2, double sourceSigma2,
                     double sourceMean3, double sourceSigma3, double sourceMean4, double sourceSigma4);
  // Matches the rectangle of the picture's image to the scheme through a work database of the picture's
  // size; with `mask` the picture's frisket-protected pixels are restored into each row written back.
  // Nothing without a picture or rectangle; alert 11 when the work database cannot be made.
  void MatchColourToPreset(const UnderpaintingColorScheme& scheme, picture* pic, const Rect* r, bool mask);
  // MatchColourToPreset with scheme n (1 to 7); any other number changes nothing.
  void DoColorMatch(picture* pic, const Rect* r, SInt32 n, bool mask);
  // A uniform draw in [lo, hi] from `random`: lo + (hi - lo) x f in single precision, f being the next
  // 16-bit value / 65535.
  float RandomFloat(float lo, float hi);

  // --- The effect.
  // With an active canvas whose preparation succeeds: DoEffect, then PostEffect.
  void DoUnderpainting();
  // Chooses the target (c or its floater), then restores the held backup into it or takes a new one.
  // False only when there is no canvas.
  bool InitEffect(canvas* c);
  // Widens the backup to the whole picture while an edge effect is in force, or goes back to a partial
  // backup when it no longer is; each switch first restores and drops the old backup.
  void InitForEdgeEffect(picture* p);
  // Colour match, brightness and contrast, edge effect.
  void DoEffect();
  // The edge of the active canvas: a rectangle, oval or jagged outline inset edgeSize x 0.25 x the
  // shorter side, feathered by up to 181 pixels, inverted and cleared to the paper colour.
  void DoEdgeEffect(bool showProgress, bool keepFrisket);
  // One step of the edge effect's progress.
  void UpdateEdgeProgress(bool showProgress);
  // Removes the canvas's selection and makes none (see the source for the outline it could use).
  void make_new_jagged_selection(canvas* c, Rect* r, int amplitude);
  // Redraw, the floater's mask bounds and the canvas's modified flag after an effect.
  void PostEffect();
  // Commits a pending effect on the current canvas (the backup goes, the pixels stay); called before the
  // current canvas changes or closes. Without a current canvas it is ResetEffect.
  void ApplyEffect();
  // Puts the pre-effect pixels back and drops the backup.
  void ResetEffect();
  // Disposes of the backup.
  void DisposeEffect();

  bool backupHeld = false;      // a backup of the pre-effect pixels is held
  UnderpaintStyle style;        // the requested settings
  SInt32 edgeType = kEdgeNone;  // 0 none, 1 rectangle, 2 oval, 3 jagged
  double edgeSize = 0.25;       // border inset: edgeSize x 0.25 x the shorter side of the picture
  SInt32 colorScheme = 0;       // 0 no colour match, 1 to 7 a colour scheme
  UnderpaintStyle appliedStyle; // the settings as last applied
  bool hasFloater = false;
  bool matchMaskFlag = false;
  bool frisketActive = false;
  bool partialBackup = true;    // false while the backup covers the whole picture
  picture* target = nullptr;    // the picture whose pixels the effect changes
  Rect backupRect{0, 0, 0, 0};  // area saved in `backup` and restored from it
  Rect invalRect{0, 0, 0, 0};   // area redrawn after an effect
  Rect matchRect{0, 0, 0, 0};   // area of the colour match
  picture_database backup;      // the pre-effect pixels
  UnderpaintingColorScheme schemes[kUnderpaintingSchemes] = {};
  gCRandom random{0};           // generator of the jagged outline
};

class UnderpaintingBehavior : public Underpainting {
 public:
  // The one object, made on first use and never deleted: the clone behaviour when the feature
  // "AutoPaintingPresets" is on, else the default behaviour.
  static UnderpaintingBehavior* instance();

  // The ways of running the underpainting (nothing in a painting calls them).
  virtual void ApplyUnderpainting() = 0;
  virtual void DoUnderpainting() = 0;
  virtual void DoEffectIfStyleChanged() = 0;

 private:
  static UnderpaintingBehavior* sInstance;
};

// Works on the clone source, the photograph.
class UnderpaintingCloneBehavior : public UnderpaintingBehavior {
 public:
  void ApplyUnderpainting() override;
  void DoUnderpainting() override;
  void DoEffectIfStyleChanged() override;
};

// Runs nothing.
class UnderpaintingDefaultBehavior : public UnderpaintingBehavior {
 public:
  void ApplyUnderpainting() override {}
  void DoUnderpainting() override {}
  void DoEffectIfStyleChanged() override {}
};
