// The four listeners that tie the brush-substitution and current-colour sources to the code that
// applies them. Each has one static instance, constructed right after its source and registered with
// it for change notifications with immediate notification.
//
//   Absolutely_Random_ClassName_118  "brush-substitution-radius"   substitution radius = FixExp(v) / 65536
//   Absolutely_Random_ClassName_125  "brush-substitution-opacity"  substitution opacity = v / 65536
//   Absolutely_Random_ClassName_138  "current-color" (packed HSV)  UpdateCurrentColor(v, hsv2rgb(v))
//   Absolutely_Random_ClassName_143  "current-color-rgb"           UpdateCurrentColor(rgb2hsv(v), v)
//
// The operations they reach belong to the brush settings, the colour conversions and the
// current-colour update. Those are reached through gBoundListenerHooks, which their owners fill; a
// reaction whose hooks are not filled does nothing.
#pragma once

#include "engine/foundation/databinding/data_source_interfaces.h"
#include "engine/foundation/types.h"

struct BoundListenerHooks {
  // Set the radius / opacity of the brush definition that BrushSubstitution::getSubstitution()
  // designates; nothing when it designates none.
  void (*setSubstitutionRadius)(float radius);
  void (*setSubstitutionOpacity)(float opacity);
  // The packed colour conversions.
  UInt32 (*rgb2hsv)(UInt32 rgb);
  UInt32 (*hsv2rgb)(UInt32 hsv);
  // The current-colour update.
  void (*UpdateCurrentColor)(UInt32 hsv, UInt32 rgb);
};

// Constant-initialised to nulls, so the listeners can be told during static initialisation.
extern BoundListenerHooks gBoundListenerHooks;

class Absolutely_Random_ClassName_118 : public Ombrix::Tinvolo::DataBinding::IDataListener {
 public:
  explicit Absolutely_Random_ClassName_118(Ombrix::Tinvolo::DataBinding::IDataSource* source);
  ~Absolutely_Random_ClassName_118() override;
  void onSourceChanged(const Ombrix::Tinvolo::DataBinding::IDataSource* source) override;
};

class Absolutely_Random_ClassName_125 : public Ombrix::Tinvolo::DataBinding::IDataListener {
 public:
  explicit Absolutely_Random_ClassName_125(Ombrix::Tinvolo::DataBinding::IDataSource* source);
  ~Absolutely_Random_ClassName_125() override;
  void onSourceChanged(const Ombrix::Tinvolo::DataBinding::IDataSource* source) override;
};

class Absolutely_Random_ClassName_138 : public Ombrix::Tinvolo::DataBinding::IDataListener {
 public:
  explicit Absolutely_Random_ClassName_138(Ombrix::Tinvolo::DataBinding::IDataSource* source);
  ~Absolutely_Random_ClassName_138() override;
  void onSourceChanged(const Ombrix::Tinvolo::DataBinding::IDataSource* source) override;
};

class Absolutely_Random_ClassName_143 : public Ombrix::Tinvolo::DataBinding::IDataListener {
 public:
  explicit Absolutely_Random_ClassName_143(Ombrix::Tinvolo::DataBinding::IDataSource* source);
  ~Absolutely_Random_ClassName_143() override;
  void onSourceChanged(const Ombrix::Tinvolo::DataBinding::IDataSource* source) override;
};
