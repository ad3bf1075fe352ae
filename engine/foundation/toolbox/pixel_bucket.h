// Pixel-buffer descriptors and the 32-bit and 8-bit views over them.
#pragma once

#include "engine/foundation/types.h"

enum PixelBucketType : SInt32 {
  kPixelBucketDefault = 0,
};

// Describes a pixel buffer that it does not own. Rows are addressed from the top in both
// orientations: a bottom-up buffer (top-down flag 0) keeps its bottom row at the base address.
struct TKdPixelBucket {
  UInt8* base_address = nullptr;
  SInt32 row_bytes = 0;
  SInt32 width = 0;
  SInt32 height = 0;  // always stored positive
  SInt32 depth = 0;
  SInt32 second_depth = 0;
  SInt32 bytes_per_pixel = 0;
  SInt32 top_down = 0;
  // Cached by BuildCache:
  SInt32 row_slack = 0;       // row bytes minus the row's data bytes
  SInt32 row_data_bytes = 0;  // bytes per pixel * width
  SInt32 row_step = 0;        // +row bytes top-down, -row bytes bottom-up
  SInt32 row_skip = 0;        // from the end of one row's data to the start of the next row
  PixelBucketType type = kPixelBucketDefault;
  UInt8 built = 0;
  UInt32 reserved = 0;

  TKdPixelBucket() = default;

  void BuildCore(UInt8* base, SInt32 row_bytes, SInt32 width, SInt32 height, SInt32 depth,
                 SInt32 second_depth, SInt32 bytes_per_pixel, bool top_down, PixelBucketType type);
  // The same with the second depth equal to the depth.
  void BuildCore(UInt8* base, SInt32 row_bytes, SInt32 width, SInt32 height, SInt32 depth,
                 SInt32 bytes_per_pixel, bool top_down, PixelBucketType type);
  // Recomputes the cached sizes and the signed row step; nothing unless the bucket is built.
  void BuildCache();

  bool IsValid() const { return built != 0; }
  SInt32 Width() const { return width; }
  SInt32 Height() const { return height; }
  // Signed row step in bytes.
  SInt32 RowInc() const { return row_step; }
  // Signed row step in 32-bit pixels.
  SInt32 RowInc32() const { return row_step >> 2; }
  UInt32* BaseAddress32() const { return reinterpret_cast<UInt32*>(base_address); }
  // Row y counted from the top.
  UInt8* RowPtr(SInt32 y) const;
  UInt32* RowPtr32(SInt32 y) const { return reinterpret_cast<UInt32*>(RowPtr(y)); }
};

// A view of 32-bit pixel words. Frees its buffer (SMmfree) at destruction only when it owns it.
class CPicture {
 public:
  CPicture() = default;
  ~CPicture();
  CPicture(const CPicture&) = delete;
  CPicture& operator=(const CPicture&) = delete;

  // Binds the view to caller memory of height rows of width pixels, 4 * width bytes per row; not owned.
  void Init(SInt16 height, SInt16 width, UInt32* pixels);
  UInt32* RowPointer(SInt16 y) const { return bucket.RowPtr32(y); }
  // Row step in pixels.
  SInt16 RowIncrement() const { return static_cast<SInt16>(bucket.RowInc32()); }

  TKdPixelBucket bucket;
  UInt8 owns_buffer = 0;
};

// A view of 8-bit mask values. Frees its buffer (SMmfree) at destruction only when it owns it.
class CMask8 {
 public:
  CMask8() = default;
  ~CMask8();
  CMask8(const CMask8&) = delete;
  CMask8& operator=(const CMask8&) = delete;

  // Binds the view to caller memory of height rows of width bytes, width bytes per row; not owned.
  void Init(SInt16 height, SInt16 width, UInt8* bytes);

  UInt8* RowPointer(SInt16 y) const { return bucket.RowPtr(y); }
  // Row step in bytes.
  SInt16 RowIncrement() const { return static_cast<SInt16>(bucket.RowInc()); }

  TKdPixelBucket bucket;
  UInt8 owns_buffer = 0;
};
