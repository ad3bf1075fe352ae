// User masks, layer masks and the canvas's mask entries.
#include "engine/picture/selection/masks.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine_globals.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/tiles/tile.h"

namespace {

constexpr int kMaxUserMasks = 32;

// The non-negative remainder.
SInt32 wrap(SInt32 a, SInt32 n) {
  const SInt32 r = a % n;
  return r < 0 ? r + n : r;
}

SInt32 clamp(SInt32 v, SInt32 n) { return v < 0 ? 0 : (v > n - 1 ? n - 1 : v); }

TKdStringUTF8 indexed(short list, short index) {
  TKdStringUTF8 s;
  GetIndexString(s, list, index);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Records

void layer_mask::dispose_apxApplyCache() {
  if (cache) {
    for (SInt32 i = 0; i < cache_count; ++i) DisposePtr(cache[i]);
    delete[] cache;
  }
  cache_count = 0;
  cache = nullptr;
}

Rect layer_mask::GetFullRect() const {
  Rect full = mask_rect;
  OffsetRect(&full, update_rect.left, update_rect.top);
  return full;
}

Rect layer_mask::GetUpdateRect() const {
  const Rect full = GetFullRect();
  Rect r = update_rect;
  OffsetRect(&r, static_cast<short>(-full.left), static_cast<short>(-full.top));
  return r;
}

// ---------------------------------------------------------------------------------------------------------
// Creation and naming

user_mask* new_user_mask(canvas* c, picture* p, const TKdStringUTF8& name) {
  if (p == nullptr) return nullptr;
  if (countqueue(&p->user_masks) >= kMaxUserMasks) {
    note_alert(569);
    return nullptr;
  }
  user_mask* m = new user_mask();
  const SInt16 words = static_cast<SInt16>((p->width + 3) / 4);
  if (!picture_database::new_database(m->plane, p, words, p->height, 0, tile_data_pixels, p->image.creation_flag,
                                      0.0, 0.0)) {
    delete m;
    return nullptr;
  }
  m->state = 0;
  m->visible = 0;
  m->level = 0x8000;
  m->range = -65536;
  if (name.Length() != 0)
    m->name = name;
  else
    generate_mask_name(c, p, m->name, p != c);
  insqueue(p->user_masks.prev, &m->link);
  return m;
}

mask_entry* new_mask(canvas* c, picture* p, mask_type type, TKdStringUTF8& name, void* mask) {
  if (c == nullptr) return nullptr;
  queue* head = &c->mask_entries;
  mask_entry* e = new mask_entry();
  queue* pred = nullptr;
  switch (type) {
    case mask_type_canvas:
      pred = head;
      break;
    case mask_type_user:
      e->mask = static_cast<user_mask*>(mask);
      pred = head->prev;
      break;
    case mask_type_layer_user: {
      e->owner = p;
      e->mask = static_cast<user_mask*>(mask);
      pred = head->prev;
      for (queue* q = head->next; q != head; q = q->next) {
        if (owner_of<mask_entry>(q)->type == mask_type_user) {
          pred = q->prev;
          break;
        }
      }
      break;
    }
    case mask_type_layer_mask:
      e->owner = p;
      e->mask = p ? p->layer_mask_ptr : nullptr;
      pred = emptyqueue(head) ? head : head->next;
      if (p) {
        name = p->name;
        name += indexed(400, 208);
      }
      break;
    default:
      delete e;
      return nullptr;
  }
  if (name.Length() == 0)
    generate_mask_name(c, p, e->name, type == mask_type_layer_user);
  else
    e->name = name;
  e->type = type;
  e->selected = 0;
  insqueue(pred, &e->link);
  return e;
}

void generate_mask_name(canvas* c, picture* p, TKdStringUTF8& out, bool of_layer) {
  if (of_layer && p) {
    out = p->name;
    out += indexed(400, 23);
  } else {
    out = indexed(400, 14);
  }
  if (c == nullptr) return;
  TKdStringUTF8 number;
  number.FromInt(static_cast<SInt32>(c->mask_name_counter));
  out += TKdStringUTF8(" ");
  out += number;
  ++c->mask_name_counter;
}

void select_mask(canvas* c, mask_entry* e) {
  if (c == nullptr) return;
  for (queue* q = c->mask_entries.next; q != &c->mask_entries; q = q->next) owner_of<mask_entry>(q)->selected = 0;
  if (e) {
    e->selected = 1;
    update_void_dispatcher(222, false);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Clearing

void clear_mask_rect(mask_entry* e, Rect* r) {
  if (e && e->type >= mask_type_user && e->type <= mask_type_layer_mask) clear_user_mask_rect(e->mask, r);
}

bool clear_user_mask_rect(user_mask* m, Rect* rect) {
  if (m == nullptr || rect == nullptr) return false;
  Rect r = *rect;
  canvas* c = canvas::main_buffer;
  if (c && c->current_floater && c->current_floater->layer_mask_ptr == m) {
    // Floater coordinates to canvas coordinates, then to the mask's own.
    const cruiser* f = c->current_floater;
    OffsetRect(&r, f->offset_h, f->offset_v);
    const Rect full = static_cast<layer_mask*>(m)->GetFullRect();
    OffsetRect(&r, static_cast<short>(-full.left), static_cast<short>(-full.top));
  }
  IPictureDatabase* db = m->plane;
  if (db == nullptr) return false;
  for (int row = r.top / kTileSize; row <= r.bottom / kTileSize; ++row) {
    for (int column = (r.left - 1) / kTileRowBytes; column <= (r.right - 1) / kTileRowBytes; ++column) {
      const int top = row * kTileSize, left = column * kTileRowBytes;
      const int y0 = std::max<int>(r.top, top), y1 = std::min<int>(r.bottom, top + kTileSize);
      const int x0 = std::max<int>(r.left, left), x1 = std::min<int>(r.right, left + kTileRowBytes);
      if (y0 >= y1 || x0 >= x1) continue;
      ITile* tile = RIP_load_tile(db, static_cast<SInt16>(column), static_cast<SInt16>(row), true, false);
      if (tile == nullptr) return false;
      UInt8* bytes = reinterpret_cast<UInt8*>(tile->GetData());
      for (int y = y0; y < y1; ++y) std::memset(bytes + (y - top) * kTileRowBytes + (x0 - left), 255, x1 - x0);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Disposal

void delete_user_mask(picture* p, user_mask* m) {
  if (m == nullptr) return;
  (void)p;
  remqueue(&m->link);
  dispose_user_mask(m);
}

void dispose_user_mask(user_mask* m) {
  if (m == nullptr) return;
  RIP_dispose_database(m->plane);
  delete m;
}

void dispose_mask_entries(canvas* c) {
  if (c == nullptr || c->mask_entries.next == nullptr) return;
  while (mask_entry* e = last_in<mask_entry>(&c->mask_entries)) {
    remqueue(&e->link);
    if (c->selected_mask == e) c->selected_mask = nullptr;
    delete e;
  }
}

void dispose_user_masks(picture* p) {
  if (p == nullptr || p->user_masks.next == nullptr) return;
  while (user_mask* m = last_in<user_mask>(&p->user_masks)) delete_user_mask(p, m);
}

void dispose_mask_params(picture* p) {
  if (p == nullptr) return;
  if (p->is_canvas) dispose_mask_entries(static_cast<canvas*>(p));
  dispose_user_masks(p);
}

void dispose_layer_mask(cruiser* item) {
  if (item == nullptr) return;
  const canvas* c = canvas::main_buffer;
  if (c && c->layers_model) return;
  layer_mask* lm = item->layer_mask_ptr;
  if (lm == nullptr) return;
  if (lm->plane.valid()) {
    RIP_free_database(lm->plane);
    lm->dispose_apxApplyCache();
  }
  // Blocks still cached belong to the mask whatever state its plane is in.
  lm->dispose_apxApplyCache();
  delete lm;
  item->layer_mask_ptr = nullptr;
}

bool layer_mask_cover_oversize(cruiser*, const Rect&, bool) { return false; }

// ---------------------------------------------------------------------------------------------------------
// Visibility

namespace {

layer_mask* floater_mask(picture* p) {
  if (!p->is_canvas) return nullptr;
  cruiser* f = static_cast<canvas*>(p)->current_floater;
  return f ? f->layer_mask_ptr : nullptr;
}

}  // namespace

bool is_layer_mask_visible(picture* p) {
  if (p == nullptr) return false;
  if (p->layer_mask_ptr && p->layer_mask_ptr->visible) return true;
  layer_mask* fm = floater_mask(p);
  return fm && fm->visible;
}

user_mask* get_visible_user_mask(picture* p) {
  if (p == nullptr) return nullptr;
  if (p->layer_mask_ptr && p->layer_mask_ptr->visible) return p->layer_mask_ptr;
  if (layer_mask* fm = floater_mask(p); fm && fm->visible) return fm;
  if (p->kind == kKindPixelLayer) {
    for (queue* q = p->user_masks.next; q != &p->user_masks; q = q->next)
      if (owner_of<user_mask>(q)->visible) return owner_of<user_mask>(q);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

UInt32 load_pixel_mask(picture* p, user_mask* m, SInt16 x_in, SInt16 y_in) {
  if (p == nullptr || m == nullptr) return 0xFF000000u;
  const SInt32 w = p->width, h = p->height;
  SInt32 x = x_in, y = y_in;
  bool wrapped = false;
  if (p->wraps && w > 0 && h > 0) {
    const SInt32 shift = p->wrap_offset;
    switch (p->wrap_type) {
      case 1:
        x = wrap(x, w);
        y = wrap(y, h);
        wrapped = true;
        break;
      case 2: {
        SInt32 f = y / h;
        y -= f * h;
        if (y < 0) {
          y += h;
          f -= 1;
        }
        x = wrap(x + f * shift, w);
        wrapped = true;
        break;
      }
      case 3: {
        SInt32 f = x / w;
        x -= f * w;
        if (x < 0) {
          x += w;
          f -= 1;
        }
        y = wrap(y + f * shift, h);
        wrapped = true;
        break;
      }
      default:
        // An unknown mode reads as no wrap, so the position stays on the picture.
        break;
    }
  }
  if (!wrapped) {
    x = clamp(x, w > 0 ? w : 1);
    y = clamp(y, h > 0 ? h : 1);
  }
  IPictureDatabase* db = m->plane;
  if (db == nullptr) return 0xFF000000u;
  return db->GetMaskPixel(static_cast<SInt16>(y), static_cast<SInt16>(x));
}

namespace {

SInt16 layer_origin(cruiser* item, bool horizontal) {
  if (item == nullptr) item = main_drawing_picture;
  if (item == nullptr) return 0;
  if (main_drawing_mask && main_drawing_mask->type == mask_type_layer_mask && item->layer_mask_ptr) {
    const Rect full = item->layer_mask_ptr->GetFullRect();
    return horizontal ? full.left : full.top;
  }
  return horizontal ? item->offset_h : item->offset_v;
}

}  // namespace

SInt16 GetOrgX(cruiser* item) { return layer_origin(item, true); }
SInt16 GetOrgY(cruiser* item) { return layer_origin(item, false); }

bool trans_mask_load(UInt32 pixel, int t, SInt16& m, SInt16& r, SInt16& g, SInt16& b) {
  if (t == 0) return false;
  if (!trans_mask_decode(pixel, m, r, g, b)) return true;
  const int a = 255 - m;
  if (t == 255 || a == 0)
    m = static_cast<SInt16>(255 - t);
  else if (a == 255)
    m = 0;
  else
    m = static_cast<SInt16>(255 - (t + (((255 - t) * a * 257 + 0x8000) >> 16)));
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Row forwarders

void RIP_pb_put_mask(IPictureDatabase* db, SInt16 y, SInt16 x, SInt16 count, UInt32* values, SInt16 byte_index,
                     bool invert) {
  if (db) db->pb_put_mask(y, x, count, values, byte_index, invert);
}

void RIP_pb_get_mask(IPictureDatabase* db, SInt16 y, SInt16 x, SInt16 count, UInt32* values, SInt16 byte_index,
                     bool invert) {
  if (db) db->pb_get_mask(y, x, count, values, byte_index, invert);
}

void RIP_pb_get_mask_packed(IPictureDatabase* db, SInt16 y, SInt16 x, SInt16 count, UInt8* bytes, bool invert) {
  if (db) db->pb_get_mask_packed(y, x, count, bytes, invert);
}

void RIP_pb_put_nomask(IPictureDatabase* db, SInt16 y, SInt16 x, SInt16 count, UInt32* pixels) {
  if (db) db->pb_put_nomask(y, x, count, pixels);
}

void RIP_free_database(IPictureDatabase* db) {
  if (db) db->free_database();
}

SInt32 RIP_GetDesiredFreeMem() { return static_cast<SInt32>(ITileManager::instance()->GetDesiredFreeMem()); }
