/*
 * Moves pixels one row at a time through a scratch buffer, merging in the picture's protected
 * pixels before the row is stored or previewed.
 */
#include "engine/autopaint/smart/copy_result.h"

#include <memory>
#include <new>

#include "engine/foundation/diagnostics/progress.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_fill.h"
#include "engine/picture/model/picture_model.h"

void CopyResult(picture_database source, picture* pic, UInt32*& preview, const Rect* r, bool frisket,
                void (*progress)(float), float step) {
  if (r == nullptr || !source.valid()) return;
  // A span of 40000 would wrap to -25536 here and be refused by the next test.
  const SInt16 width = static_cast<SInt16>(r->right - r->left);
  if (width <= 0 || r->bottom <= r->top) return;
  // The picture is required only as a destination; a preview can run without one, and the frisket
  // step is then skipped.
  if (preview == nullptr && (pic == nullptr || !pic->image.valid())) return;
  std::unique_ptr<UInt32[]> row(new (std::nothrow) UInt32[width]);
  std::unique_ptr<UInt32[]> own(new (std::nothrow) UInt32[width]);
  if (!row || !own) return;
  float done = 0.0f;
  for (SInt16 y = r->top; y < r->bottom; ++y) {
    RIP_pb_get_extended(source, y, r->left, width, row.get());
    if (frisket && pic != nullptr && pic->image.valid()) {
      // Must come before the put below, which overwrites these pixels.
      RIP_pb_get_extended(pic->image, y, r->left, width, own.get());
      restore_frisket_mask(pic, y, r->left, width, row.get(), own.get(), false);
    }
    if (preview == nullptr) {
      RIP_pb_put(pic->image, y, r->left, width, row.get());
      if (progress != nullptr) {
        // With step 0.25, four rows report 0.25, 0.5, 0.75 and 1.
        done += step;
        progress(done);
      }
    } else {
      preview += preview_write_next_scan(reinterpret_cast<unsigned int*>(row.get()), width);
    }
  }
}
