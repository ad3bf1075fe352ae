// The underpainting: a preparation of the clone source (colour match, brightness and contrast, a feathered
// edge) before the automatic painting copies from it. The auto-painting style code writes its settings
// (`style.underpaintValue`, `edgeType`, `colorScheme`) into the one object, reached through
// `UnderpaintingBehavior::instance`; the document layer commits a pending effect (`ApplyEffect`) before the
// current canvas changes or closes. A painting stores the settings but never runs the effect.
#pragma once

#include "engine/foundation/types.h"

class picture;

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

// Edge effects.
inline constexpr SInt32 kEdgeNone = 0;
inline constexpr SInt32 kEdgeRectangle = 1;
inline constexpr SInt32 kEdgeOval = 2;
inline constexpr SInt32 kEdgeJagged = 3;

class Underpainting {
 public:
  // Sets every setting to its default (Initialize).
  Underpainting();
  virtual ~Underpainting() = default;
  Underpainting(const Underpainting&) = delete;
  Underpainting& operator=(const Underpainting&) = delete;

  // Resets backupHeld, style, edgeType, edgeSize, colorScheme, appliedStyle, hasFloater, matchMaskFlag,
  // frisketActive, partialBackup and target to their defaults, then sends short 0 to update 422 and
  // disables update category 424.
  void Initialize();

  // Commits a pending effect on the current canvas; called before the current canvas changes or closes.
  // No effect is pending while no backup is held.
  void ApplyEffect();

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
