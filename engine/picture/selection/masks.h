// 8-bit masks of a picture: user masks (at most 32 per picture), the layer mask of a layer, and the
// canvas's list of mask entries naming the masks the user can choose from.
//
// A mask plane holds one byte per pixel, four to a 32-bit word: a database ceil(width / 4) words wide, so
// one tile holds 960 mask bytes by 240 rows. 255 is the cleared value.
#pragma once

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/database_handle.h"
#include "engine/picture/model/picture_model.h"

class user_mask {
 public:
  user_mask() { link.owner = this; }
  virtual ~user_mask() = default;
  user_mask(const user_mask&) = delete;
  user_mask& operator=(const user_mask&) = delete;

  owned_link<user_mask> link;  // in the picture's user-mask list
  UInt8 state = 0;
  UInt8 visible = 0;
  UInt16 level = 0;
  TKdStringUTF8 name;
  SInt32 range = 0;
  picture_database plane;
};

class layer_mask : public user_mask {
 public:
  ~layer_mask() override = default;

  // Frees the cached blocks and the array that holds them.
  void dispose_apxApplyCache();
  // mask_rect moved by the offset (update_rect's top and left).
  Rect GetFullRect() const;
  // update_rect relative to the full rectangle.
  Rect GetUpdateRect() const;

  UInt8 reserved = 0;
  UInt8 enabled = 0;  // takes part when the layer is imprinted
  UInt8 spare[2] = {0, 0};
  Rect update_rect{0, 0, 0, 0};  // top and left: the mask's offset
  Rect mask_rect{0, 0, 0, 0};
  SInt32 cache_count = 0;
  Ptr* cache = nullptr;  // cache_count blocks from NewPtr, in an array from new[]
};

enum mask_type : UInt8 {
  mask_type_canvas = 0,       // the canvas's own mask; first in the list
  mask_type_colour = 1,       // not made: new_mask refuses it
  mask_type_user = 2,         // a user mask of the canvas; last
  mask_type_layer_user = 3,   // a user mask of a layer; before the first canvas user mask
  mask_type_layer_mask = 4,   // the layer mask of a layer; second
};

class mask_entry {
 public:
  mask_entry() { link.owner = this; }
  ~mask_entry() = default;
  mask_entry(const mask_entry&) = delete;
  mask_entry& operator=(const mask_entry&) = delete;

  owned_link<mask_entry> link;  // in the canvas's mask-entry list
  UInt8 type = 0;
  UInt8 selected = 0;
  TKdStringUTF8 name;
  SInt16 words[2] = {0, 0};
  picture* owner = nullptr;     // the layer of a type 3 or 4 entry
  user_mask* mask = nullptr;    // the mask of a type 2, 3 or 4 entry
};

// A new user mask appended to the picture's list; null when the picture has 32 already (note alert 569)
// or no plane can be made.
user_mask* new_user_mask(canvas* c, picture* p, const TKdStringUTF8& name);
// A new entry in the canvas's list, placed by its type; null for type 1 or above 4.
mask_entry* new_mask(canvas* c, picture* p, mask_type type, TKdStringUTF8& name, void* mask);
// A default mask name followed by " " and the canvas's counter, which advances.
void generate_mask_name(canvas* c, picture* p, TKdStringUTF8& out, bool of_layer);
// Selects e alone (none with null).
void select_mask(canvas* c, mask_entry* e);

// Sets the mask values of the rectangle to 255; false when a tile cannot be loaded (the tiles before it
// stay cleared).
void clear_mask_rect(mask_entry* e, Rect* r);
bool clear_user_mask_rect(user_mask* m, Rect* r);

void delete_user_mask(picture* p, user_mask* m);
void dispose_user_mask(user_mask* m);
// For a canvas its mask entries, then the user masks of any picture.
void dispose_mask_params(picture* p);
// The two halves of dispose_mask_params.
void dispose_mask_entries(canvas* c);
void dispose_user_masks(picture* p);
// Disposes the item's layer mask unless the active canvas keeps layer masks.
void dispose_layer_mask(cruiser* item);
bool layer_mask_cover_oversize(cruiser* item, const Rect& r, bool flag);

bool is_layer_mask_visible(picture* p);
user_mask* get_visible_user_mask(picture* p);

// The mask value at (x, y) (in the top byte), the coordinates wrapped by the picture's pattern rule or
// clamped to the picture.
UInt32 load_pixel_mask(picture* p, user_mask* m, SInt16 x, SInt16 y);

// The origin of the layer being painted (null: the main drawing picture).
SInt16 GetOrgX(cruiser* item);
SInt16 GetOrgY(cruiser* item);

// Combines a pixel's transparency with the transparency t (1 to 255); false for t = 0.
bool trans_mask_load(UInt32 pixel, int t, SInt16& m, SInt16& r, SInt16& g, SInt16& b);

// Row forwarders of the mask planes.
void RIP_pb_put_mask(IPictureDatabase* db, SInt16 y, SInt16 x, SInt16 count, UInt32* values, SInt16 byte_index,
                     bool invert);
void RIP_pb_get_mask(IPictureDatabase* db, SInt16 y, SInt16 x, SInt16 count, UInt32* values, SInt16 byte_index,
                     bool invert);
void RIP_pb_get_mask_packed(IPictureDatabase* db, SInt16 y, SInt16 x, SInt16 count, UInt8* bytes, bool invert);
void RIP_pb_put_nomask(IPictureDatabase* db, SInt16 y, SInt16 x, SInt16 count, UInt32* pixels);
void RIP_free_database(IPictureDatabase* db);
SInt32 RIP_GetDesiredFreeMem();
