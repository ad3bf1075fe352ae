/*
 * Answers text-layer calls with constants, reading neither the arguments nor the object's fields.
 */
#include "engine/foundation/panels/text_layer.h"

bool CText::Empty() const { return false; }

void CText::Render(const COffsetAffine2D&, UInt32*, SInt32, SInt32, Rect*, bool) {}

bool CText::RasterizeTextIntoLayers(layer*&, layer*&, bool&, const TKdStringUTF8&) { return false; }
