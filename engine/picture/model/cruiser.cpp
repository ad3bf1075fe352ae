// Items of the document tree: construction, destruction in order, and the disposal entry points.
#include <cstring>

#include "engine/core/engine_globals.h"
#include "engine/core/media_hooks.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/methods/cloning/pattern_library.h"
#include "engine/panels/layers_palette.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/masks.h"

// A borrowed pointer that owns nothing. The destructor clears it when the item it names is
// destroyed, so code that reads it must expect null.
cruiser* cruiser::active_cruiser = nullptr;
picture* main_drawing_picture = nullptr;

// Forgets the picture, buffer and mask together, so that no later drawing can mix a new picture
// with an old buffer. Nothing is disposed here.
void clear_drawing_buffer() {
  main_drawing_picture = nullptr;
  main_drawing_buffer = nullptr;
  main_drawing_mask = nullptr;
}
picture* clone_source = nullptr;

// ---------------------------------------------------------------------------------------------------------
// cruiser

cruiser::cruiser() {
  link.owner = this;
  link.next = link.prev = nullptr;
  // The item's own address serves as its first identifier, which keeps it distinct among items
  // alive at the same time. Assignment overwrites it with the other item's identifier.
  identifier.FromInt(static_cast<SInt64>(reinterpret_cast<intptr_t>(this)));
}

cruiser::~cruiser() {
  if (attributes & kCruiserCloneSource) update_void_dispatcher(471, false);
  dispose_layer_mask(this);
  // The item no longer receives edits.
  if (active_cruiser == this) active_cruiser = nullptr;
}

// The item must have been made with new, and the caller must not touch it after this call.
void cruiser::Dispose() { delete this; }

// Copies next and prev but not link.owner, so owner_of on this link still finds this item. The
// neighbours keep pointing at the other item, so this one is not a member of that queue until it
// is inserted.
cruiser& cruiser::operator=(const cruiser& other) {
  if (this == &other) return *this;
  link.next = other.link.next;
  link.prev = other.link.prev;
  kind = other.kind;
  shown = other.shown;
  selected = other.selected;
  open = other.open;
  is_canvas = other.is_canvas;
  offset_h = other.offset_h;
  offset_v = other.offset_v;
  bounds = other.bounds;
  attributes = other.attributes;
  name = other.name;
  identifier = other.identifier;
  note = other.note;
  spare_word = other.spare_word;
  // The layer mask and the cached picture belong to their item: each keeps its own.
  view_mask = other.view_mask;
  spare_flags[0] = other.spare_flags[0];
  spare_flags[1] = other.spare_flags[1];
  cache_dirty = other.cache_dirty;
  return *this;
}

// The thumbnail is refreshed for either value, even when the flag does not change.
void cruiser::SetCacheDirty(bool dirty) {
  cache_dirty = dirty ? 1 : 0;
  Layers::getInstance()->UpdateLayerThumb(*this);
}

// A missing cached picture counts as dirty. The getter stores that answer, so the flag stays set
// after a picture is cached until something clears it.
bool cruiser::GetCacheDirty() {
  if (cached_picture == nullptr) cache_dirty = 1;
  return cache_dirty != 0;
}

// ---------------------------------------------------------------------------------------------------------
// cruiser_group

cruiser_group::cruiser_group() { initqueue(&children); }

// Each child leaves the queue before it is disposed, so first_in moves on to the next one and
// never returns a freed child.
cruiser_group::~cruiser_group() {
  while (cruiser* child = first_in<cruiser>(&children)) {
    remqueue(&child->link);
    child->link.next = child->link.prev = nullptr;
    dispose_cruiser(child);
  }
}

// ---------------------------------------------------------------------------------------------------------
// picture

picture::picture() {
  // The queue heads must be initialised before first_in or emptyqueue looks at them, and the
  // destructor does so even for a picture that never held an entry.
  initqueue(&friskets);
  initqueue(&annotations);
  initqueue(&user_masks);
}

picture::~picture() {
  if (main_drawing_picture == this) main_drawing_picture = nullptr;
  if (clone_source == this) {
    // Cleared before the library is asked, so it stays null when there is no current pattern to
    // take over as clone source.
    clone_source = nullptr;
    if (picture* pattern = GetCurrentPatternFromLibrary()) set_clone_to_pattern(pattern);
  }
  delete attachment;
  attachment = nullptr;
  free_annotations(this);
  RIP_dispose_database(second_db);
  RIP_dispose_database(wet_db);
  RIP_dispose_database(marker_db);
  RIP_dispose_database(depth_db);
  RIP_dispose_database(image);
  // The canvas part disposed its mask entries already; the user masks are the picture's own.
  dispose_user_masks(this);
  if (!emptyqueue(&friskets)) free_frisket_queue(&friskets);
  if (digital_wet != nullptr) media_hook_dispose_wet_paint(this);
}

// Only the last user deletes the picture. With a use_count of 3, two calls lower it to 2 and then
// 1, and the third deletes; a count of 0 deletes at once as well.
void picture::Dispose() {
  if (use_count >= 2) {
    --use_count;
    return;
  }
  delete this;
}

void free_annotations(picture* p) {
  while (annotation* a = first_in<annotation>(&p->annotations)) {
    remqueue(&a->link);
    delete a;
  }
  // Leaves a valid empty queue, so the picture can take new annotations and a second call finds
  // nothing to free.
  initqueue(&p->annotations);
}

// ---------------------------------------------------------------------------------------------------------
// layer

layer::layer() = default;

// The attached picture is released only by a floating layer whose attachment is of kind 1. Other
// layers leave the pointer alone.
layer::~layer() {
  if (floating && attached_kind == 1 && attached_picture) {
    if (attached_picture->is_canvas == 1)
      dispose_picture(attached_picture);
    else
      dispose_picture_scrap(attached_picture);
    attached_picture = nullptr;
  }
  // An attached pyramid (kind 2) has nothing to release in this engine.
}

// Hands the argument back and changes no state of the layer.
bool layer::PoseAsFloatingPictureType(bool pose) { return pose; }

// ---------------------------------------------------------------------------------------------------------
// shape

shape::shape() { initqueue(&owned); }

shape::~shape() {
  dispose_picture_scrap(fill_picture);
  dispose_picture_scrap(stroke_picture);
  while (shape_part* part = first_in<shape_part>(&owned)) {
    remqueue(&part->link);
    delete part;
  }
  DisposeHandle(points);
  points = nullptr;
}

// The base part is assigned first, then the shape's own values. The fill picture, the stroke
// picture and the owned parts are not copied, so this shape keeps those it had.
shape& shape::operator=(const shape& other) {
  if (this == &other) return *this;
  cruiser::operator=(other);
  shape_type = other.shape_type;
  shape_word = other.shape_word;
  shape_flags[0] = other.shape_flags[0];
  shape_flags[1] = other.shape_flags[1];
  for (int i = 0; i < 4; ++i) stroke[i] = other.stroke[i];
  shape_short = other.shape_short;
  // The point records are copied into a handle of the shape's own; without memory it has none.
  DisposeHandle(points);
  points = nullptr;
  point_count = 0;
  if (other.points != nullptr) {
    // The handle holds one record more than point_count says: a count of 3 copies 4 records.
    const SInt32 bytes = (SInt32{other.point_count} + 1) * static_cast<SInt32>(sizeof(shape_point));
    points = NewHandle(bytes);
    // Both the handle and the block it points at must exist before copying. Otherwise the shape
    // ends with a null handle and a count of 0, which still agree with each other.
    if (points != nullptr && *points != nullptr) {
      std::memcpy(*points, *other.points, static_cast<size_t>(bytes));
      point_count = other.point_count;
    } else {
      DisposeHandle(points);
      points = nullptr;
    }
  }
  for (int i = 0; i < 4; ++i) wing_bounds[i] = other.wing_bounds[i];
  fill_opacity = other.fill_opacity;
  stroke_opacity = other.stroke_opacity;
  fill_colour = other.fill_colour;
  stroke_colour = other.stroke_colour;
  return *this;
}

void shape_subpath::dispose_subpath() {
  dispose_cruiser(path);
  // Cleared so that a second call passes null, which dispose_cruiser ignores.
  path = nullptr;
}

void shape::Release() { delete this; }

// ---------------------------------------------------------------------------------------------------------
// Disposal entry points

void dispose_cruiser(cruiser* item) {
  if (item) item->Dispose();
}

void dispose_picture(picture* item) {
  if (item) item->Dispose();
}

void dispose_picture_scrap(picture* item) {
  if (item) item->Dispose();
}
