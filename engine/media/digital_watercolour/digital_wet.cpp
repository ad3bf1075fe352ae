#include "engine/media/digital_watercolour/digital_wet.h"

#include <algorithm>
#include <vector>

#include "engine/media/colour/wet_paint_display.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"

DigitalWet::~DigitalWet() = default;

void DigitalWet::DryAll(picture*, SInt32) {}

void DigitalWet::ApplyEffects(picture*, canvas*, const Rect&, bool, bool, bool) { effects_pending = 0; }

void DigitalWet::ApplyWetPaint(UInt32* pixels, const UInt32* wet, SInt32 count, SInt32 fringe) const {
  Renderer::applyWetPaint(pixels, wet, count, static_cast<float>(fringe) / 65536.0f);
}

void DigitalWet::ApplyWetPaintLayer(UInt32* pixels, const UInt32* wet, SInt32 count, SInt32 fringe) const {
  Renderer::applyWetPaintLayer(pixels, wet, count, static_cast<float>(fringe) / 65536.0f);
}

DigitalWet::DigitalWet(picture* p, SInt16 id, bool) : hook_id(id), all_dry(true) {
  if (p == nullptr) return;
  if (!p->wet_db.valid()) {
    CreateWetDB(p, false);
    return;
  }
  SetWetRect(p);
}

void DigitalWet::CreateWetDB(picture* p, bool) {
  if (p == nullptr || p->wet_db.valid()) return;
  // A new plane is clear: nothing is wet.
  picture_database::new_database(p->wet_db, p, p->width, p->height, 0, tile_data_pixels, true, 0.0, 4294967295.0);
}

void DigitalWet::DryMarker(picture*) {}

void DigitalWet::SetWetRect(picture* p) {
  wet_rect = Rect{0, 0, 0, 0};
  all_dry = true;
  if (p == nullptr || !p->wet_db.valid() || !p->image.valid()) return;
  const int width = p->image->GetXTiles() * kTileSize;
  const int height = p->image->GetYTiles() * kTileSize;
  const int wet_width = std::min(width, p->wet_db->GetXTiles() * kTileSize);
  const int wet_height = std::min(height, p->wet_db->GetYTiles() * kTileSize);
  std::vector<UInt32> row(static_cast<size_t>(wet_width));
  int left = width, top = height, right = 0, bottom = 0;
  bool found = false;
  for (int y = 0; y < wet_height; ++y) {
    RIP_pb_get(p->wet_db, static_cast<SInt16>(y), 0, static_cast<SInt16>(wet_width), row.data());
    for (int x = 0; x < wet_width; ++x) {
      if (row[static_cast<size_t>(x)] == 0) continue;
      found = true;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (!found) return;
  wet_rect = Rect{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(bottom),
                  static_cast<SInt16>(right)};
  all_dry = false;
}
