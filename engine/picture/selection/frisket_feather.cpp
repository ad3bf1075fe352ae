// Feathering of the selection mask: a separable box filter of the mask byte with a running window sum
// and a division table, and the clamped row and column access it reads and writes through.
#include <algorithm>
#include <cmath>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/mask_bounds.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/frisket_render.h"

namespace {

UInt8* feather_table = nullptr;

picture_database& plane_of(picture* p, bool scratch) { return scratch ? frisket_scratch_plane() : p->image; }

// Entry s is s / w for a window sum s of w mask bytes; the last w entries (all bytes 255) are 255.
void build_feather_table(SInt32 w) {
  for (SInt32 s = 0; s < 255 * w; ++s) feather_table[s] = static_cast<UInt8>(s / w);
  std::fill_n(feather_table + 255 * w, w, static_cast<UInt8>(255));
}

// dst = src with the mask byte of its middle pixels (all but the first and last w / 2) replaced by the
// mean over a window of w pixels.
void feather_1d(const UInt32* src, UInt32* dst, SInt32 count, SInt32 w) {
  if (feather_table == nullptr) return;
  std::copy_n(src, count, dst);
  if (count < w || w <= 0) return;
  const SInt32 b = w / 2;
  // 32 bits: a window of more than 257 pixels overflows a 16-bit sum.
  UInt32 sum = 0;
  for (SInt32 i = 0; i < w; ++i) sum += src[i] >> 24;
  for (SInt32 j = b; j <= count - b - 1; ++j) {
    dst[j] = (dst[j] & 0x00FFFFFFu) | (static_cast<UInt32>(feather_table[sum]) << 24);
    if (j + b + 1 < count) sum = sum + (src[j + b + 1] >> 24) - (src[j - b] >> 24);
  }
}

// Reads a run of `count` units from `start` of line `index` (a row, or a column with `column`), clamped.
void clamped_get(picture* p, bool scratch, bool column, SInt32 index, SInt32 start, SInt32 count, UInt32* buffer) {
  if (p == nullptr || count <= 0) return;
  IPictureDatabase* db = plane_of(p, scratch);
  const SInt32 lines = column ? p->width : p->height;
  const SInt32 length = column ? p->height : p->width;
  if (db == nullptr || lines <= 0 || length <= 0) return;
  const auto line = static_cast<SInt16>(std::clamp(index, 0, lines - 1));
  const SInt32 a = std::clamp(start, 0, length - 1);
  const SInt32 b = std::clamp(start + count, a + 1, length);
  UInt32* inside = buffer + (a - start);
  const auto n = static_cast<SInt16>(b - a);
  if (start >= length || start + count <= 0) {
    // The whole run lies outside: every unit repeats the nearest one inside.
    UInt32 edge;
    if (column)
      db->pb_get_column(static_cast<SInt16>(a), line, 1, &edge);
    else
      db->pb_get(line, static_cast<SInt16>(a), 1, &edge);
    std::fill_n(buffer, count, edge);
    return;
  }
  if (column)
    db->pb_get_column(static_cast<SInt16>(a), line, n, inside);
  else
    db->pb_get(line, static_cast<SInt16>(a), n, inside);
  std::fill(buffer, inside, inside[0]);
  std::fill(inside + n, buffer + count, inside[n - 1]);
}

void clipped_put(picture* p, bool scratch, bool column, SInt32 index, SInt32 start, SInt32 count, UInt32* buffer) {
  if (p == nullptr || count <= 0) return;
  IPictureDatabase* db = plane_of(p, scratch);
  const SInt32 lines = column ? p->width : p->height;
  const SInt32 length = column ? p->height : p->width;
  if (db == nullptr || index < 0 || index >= lines) return;
  const SInt32 a = std::max(start, 0);
  const SInt32 b = std::min(start + count, length);
  if (a >= b) return;
  const auto line = static_cast<SInt16>(index);
  if (column)
    RIP_pb_put_column(db, static_cast<SInt16>(a), line, static_cast<SInt16>(b - a), buffer + (a - start));
  else
    RIP_pb_put(db, line, static_cast<SInt16>(a), static_cast<SInt16>(b - a), buffer + (a - start));
}

struct int_rect {
  SInt32 top, left, bottom, right;
  int_rect grown(SInt32 by) const { return {top - by, left - by, bottom + by, right + by}; }
  SInt32 height() const { return bottom - top; }
  SInt32 width() const { return right - left; }
};

}  // namespace

bool wk_fraction(int value, bool flag) {
  return wk_fraction(static_cast<unsigned short>(value >= 0 && value <= 65535 ? value : 65535), flag);
}

void RIP_pb_get_column(IPictureDatabase* database, SInt16 row, SInt16 column, SInt16 count, UInt32* buffer) {
  if (database != nullptr) database->pb_get_column(row, column, count, buffer);
}

void xpb_get(picture* p, bool scratch, SInt32 index, SInt32 start, SInt32 count, UInt32* buffer) {
  clamped_get(p, scratch, false, index, start, count, buffer);
}
void xpb_get_column(picture* p, bool scratch, SInt32 index, SInt32 start, SInt32 count, UInt32* buffer) {
  clamped_get(p, scratch, true, index, start, count, buffer);
}
void xpb_put(picture* p, bool scratch, SInt32 index, SInt32 start, SInt32 count, UInt32* buffer) {
  clipped_put(p, scratch, false, index, start, count, buffer);
}
void xpb_put_column(picture* p, bool scratch, SInt32 index, SInt32 start, SInt32 count, UInt32* buffer) {
  clipped_put(p, scratch, true, index, start, count, buffer);
}

void feather_frisket_rendering(Rect* r, SInt32 radius, picture* p, bool scratch, bool recompute) {
  if (r == nullptr || p == nullptr || !plane_of(p, scratch).valid()) return;
  const auto R = static_cast<SInt32>(std::floor(static_cast<float>(radius) * (1.0f / 65536.0f)));
  const SInt32 r1 = R < 3 ? R : R * 71 / 100;
  const SInt32 r2 = R < 3 ? 0 : r1;
  const SInt32 w1 = 2 * r1 + 1;
  const SInt32 w2 = 2 * r2 + 1;
  const int_rect A = int_rect{r->top, r->left, r->bottom, r->right}.grown(R);
  const int_rect B = A.grown(r1);
  const int_rect C = B.grown(r2);
  const SInt32 hA = A.height(), wB = B.width(), hB = B.height(), wC = C.width(), hC = C.height();

  const SInt32 run = std::max(wC, hC) + 16;
  auto* in = reinterpret_cast<UInt32*>(NewPtr(4 * run + 64));
  auto* out = reinterpret_cast<UInt32*>(NewPtr(4 * run + 64));
  feather_table = reinterpret_cast<UInt8*>(NewPtr(w1 * 256));
  if (in == nullptr || out == nullptr || feather_table == nullptr || run <= 16) {
    DisposePtr(reinterpret_cast<Ptr>(in));
    DisposePtr(reinterpret_cast<Ptr>(out));
    DisposePtr(reinterpret_cast<Ptr>(feather_table));
    feather_table = nullptr;
    stop_alert(11);
    return;
  }

  unsigned char title[256];
  GetIndexString(title, 1, 101);
  wk_start(title);
  const SInt64 total = r2 > 0 ? SInt64{hA} + wB + hB + wC : SInt64{hA} + wB;
  const auto report = [total](SInt64 done) {
    return wk_fraction(static_cast<int>(total > 0 ? done * 65536 / total : 0), true);
  };
  // Lines outside the picture are read clamped but never written, so only those inside are filtered.
  const auto rows_of = [p](const int_rect& q) {
    return std::pair<SInt32, SInt32>{std::max(q.top, 0), std::min<SInt32>(q.bottom, p->height)};
  };
  const auto columns_of = [p](const int_rect& q) {
    return std::pair<SInt32, SInt32>{std::max(q.left, 0), std::min<SInt32>(q.right, p->width)};
  };

  build_feather_table(w1);
  bool stopped = false;
  // Pass one: the rows of A over B's columns, then the columns of B over B's rows.
  for (auto [y, end] = rows_of(A); y < end && !stopped; ++y) {
    xpb_get(p, scratch, y, B.left, wB, in);
    feather_1d(in, out, wB, w1);
    xpb_put(p, scratch, y, B.left, wB, out);
    stopped = report(y - A.top);
  }
  for (auto [x, end] = columns_of(B); x < end && !stopped; ++x) {
    xpb_get_column(p, scratch, x, B.top, hB, in);
    feather_1d(in, out, hB, w1);
    xpb_put_column(p, scratch, x, B.top, hB, out);
    stopped = report(SInt64{hA} + x - B.left);
  }
  // Pass two: the rows of B over C's columns, then the columns of C over C's rows.
  if (r2 > 0) {
    if (w2 != w1) build_feather_table(w2);
    for (auto [y, end] = rows_of(B); y < end && !stopped; ++y) {
      xpb_get(p, scratch, y, C.left, wC, in);
      feather_1d(in, out, wC, w2);
      xpb_put(p, scratch, y, C.left, wC, out);
      stopped = report(SInt64{hA} + wB + y - B.top);
    }
    for (auto [x, end] = columns_of(C); x < end && !stopped; ++x) {
      xpb_get_column(p, scratch, x, C.top, hC, in);
      feather_1d(in, out, hC, w2);
      xpb_put_column(p, scratch, x, C.top, hC, out);
      stopped = report(SInt64{hA} + hB + wB + x - C.left);
    }
  }
  wk_done();

  DisposePtr(reinterpret_cast<Ptr>(in));
  DisposePtr(reinterpret_cast<Ptr>(out));
  DisposePtr(reinterpret_cast<Ptr>(feather_table));
  feather_table = nullptr;
  if (recompute) recompute_mask_bounds(dynamic_cast<layer*>(p), false);
  const SInt32 top = std::max(C.top, 0), left = std::max(C.left, 0);
  const SInt32 bottom = std::min<SInt32>(C.bottom, p->height), right = std::min<SInt32>(C.right, p->width);
  if (top < bottom && left < right)
    *r = Rect{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(bottom),
              static_cast<SInt16>(right)};
  else
    *r = Rect{0, 0, 0, 0};
}
