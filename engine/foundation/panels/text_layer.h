// Text layers: never created in this system; their interface answers as an empty text would.
#pragma once

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

struct COffsetAffine2D;
class layer;

class CText {
 public:
  SInt32 GetOpacity() const { return opacity; }
  SInt32 GetShadowOpacity() const { return shadowOpacity; }
  UInt8 GetShadowMethod() const { return shadowMethod; }

  // False: a text layer is never treated as empty.
  bool Empty() const;
  // Draws nothing.
  void Render(const COffsetAffine2D& transform, UInt32* pixels, SInt32 a, SInt32 b, Rect* r, bool flag);
  // Makes no layers: false, the outputs untouched.
  bool RasterizeTextIntoLayers(layer*& text, layer*& shadow, bool& changed, const TKdStringUTF8& name);

  SInt32 opacity = 0;
  SInt32 shadowOpacity = 0;
  UInt8 shadowMethod = 0;
};
