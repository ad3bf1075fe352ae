/*
 * Fills in pixel-buffer descriptors, derives their row steps and finds row addresses. CPicture and
 * CMask8 bind caller memory through BuildCore and mark it as not owned, so their destructors leave
 * it alone.
 */
#include "engine/foundation/toolbox/pixel_bucket.h"

#include <cstddef>

#include "engine/foundation/toolbox/sm_memory.h"

void TKdPixelBucket::BuildCore(UInt8* base, SInt32 rb, SInt32 w, SInt32 h, SInt32 d, SInt32 d2,
                               SInt32 bpp, bool td, PixelBucketType t) {
  built = 0;
  base_address = base;
  row_bytes = rb;
  width = w;
  height = h < 0 ? -h : h;
  depth = d;
  second_depth = d2;
  bytes_per_pixel = bpp;
  top_down = td ? 1 : 0;
  type = t;
  // Must be set before BuildCache, which returns early on an unbuilt bucket.
  built = 1;
  BuildCache();
}

void TKdPixelBucket::BuildCore(UInt8* base, SInt32 rb, SInt32 w, SInt32 h, SInt32 d, SInt32 bpp,
                               bool td, PixelBucketType t) {
  BuildCore(base, rb, w, h, d, d, bpp, td, t);
}

void TKdPixelBucket::BuildCache() {
  if (!built) return;
  row_data_bytes = bytes_per_pixel * width;
  row_slack = row_bytes - row_data_bytes;
  row_step = top_down ? row_bytes : -row_bytes;
  row_skip = row_step - row_data_bytes;
}

UInt8* TKdPixelBucket::RowPtr(SInt32 y) const {
  ptrdiff_t row = y;
  // Bottom-up rows become zero or negative and meet a negative row_step: with height 4, y = 0
  // gives row -3 and an address three rows above the base, while y = 3 gives the base itself.
  if (!top_down) row = row + 1 - height;
  return base_address + row * static_cast<ptrdiff_t>(row_step);
}

void CPicture::Init(SInt16 h, SInt16 w, UInt32* pixels) {
  bucket.BuildCore(reinterpret_cast<UInt8*>(pixels), 4 * w, w, h, 32, 4, true, kPixelBucketDefault);
  owns_buffer = 0;
}

void CMask8::Init(SInt16 h, SInt16 w, UInt8* bytes) {
  bucket.BuildCore(bytes, w, w, h, 8, 1, true, kPixelBucketDefault);
  owns_buffer = 0;
}

CPicture::~CPicture() {
  // Frees only a built bucket with a non-null base and the ownership flag set.
  if (bucket.built && owns_buffer && bucket.base_address != nullptr)
    SMmfree(reinterpret_cast<char*>(bucket.base_address));
}

CMask8::~CMask8() {
  if (bucket.built && owns_buffer && bucket.base_address != nullptr)
    SMmfree(reinterpret_cast<char*>(bucket.base_address));
}
