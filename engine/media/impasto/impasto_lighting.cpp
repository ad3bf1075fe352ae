/*
 * Ties the lighting map to a canvas: it supplies clone colours from the current clone source,
 * reports a failed map build, and creates or removes a canvas's lighting together with its depth
 * plane.
 */
#include "engine/media/impasto/impasto_lighting.h"

#include <new>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/picture/model/impasto_depth.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"

bool emap_impasto::compute_map() {
  if (CEmap::compute_map()) return true;
  stop_alert(11);
  return false;
}

bool emap_impasto::get_clone_color(SInt32 x, SInt32 y, SInt16* colour) {
  picture* source = clone_source;
  if (source == nullptr) return false;
  UInt32 word = 0;
  // The factor 8 turns 8192 into 65536: x = 4096 on a source 100 wide gives 3276800, or 50 *
  // 65536. The product is formed in 64 bits.
  pb_get_tmap_color(source, static_cast<SInt32>(SInt64{x} * source->width * 8),
                    static_cast<SInt32>(SInt64{y} * source->height * 8), &word);
  if (colour != nullptr) {
    colour[0] = static_cast<SInt16>(((word >> 16) & 0xFF) * 16);
    colour[1] = static_cast<SInt16>(((word >> 8) & 0xFF) * 16);
    colour[2] = static_cast<SInt16>((word & 0xFF) * 16);
  }
  return true;
}

bool create_impasto(canvas* c) {
  if (c == nullptr) return false;
  if (dynamic_cast<emap_impasto*>(c->emap) == nullptr) {
    auto* lighting = new (std::nothrow) emap_impasto();
    if (lighting == nullptr) return false;
    lighting->init_lightvec();
    // The result is not needed here, as shading builds a missing map itself.
    lighting->compute_map();
    delete c->emap;
    c->emap = lighting;
  }
  if (create_impasto_db(c)) return true;
  // This removes lighting the canvas already had before the call, too.
  delete c->emap;
  c->emap = nullptr;
  return false;
}
