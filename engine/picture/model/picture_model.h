// The document model: every item of a document is a `cruiser` (a named, positioned, flagged node in its
// parent's child list); a `cruiser_group` adds a child list; a `picture` is a group that owns pixels (up to
// five tiled databases) and its friskets, annotations and user masks; a `layer` is a picture floating over
// the canvas with compositing settings; a `shape` is a vector item; the `canvas` is the root picture of a
// document, whose child list holds the layers in painting order.
//
// Placement. A picture's content starts at (`origin_h`, `origin_v`) inside its own databases (a floating
// picture keeps a 50-pixel margin there); `offset_h`/`offset_v` is the canvas position of the content
// minus that origin, so pixel (x, y) of a layer's databases lies at canvas (x + offset_h, y + offset_v).
// Code that speaks of a layer's "origin on the canvas" (its column 0 and row 0, -50 for the media
// layers) means `offset_h`/`offset_v`; code that speaks of its "border" (50 for those layers) means
// `origin_h`/`origin_v`.
//
// Fields other subsystems know by role:
//   picture type, canvas flag ........................ cruiser::is_canvas (1 for a canvas)
//   layer kind ....................................... cruiser::kind
//   flag word (0x40 hidden / no background, 0x4000 clone source, 0x40000 cannot be painted)
//                                                      cruiser::attributes
//   origin on the canvas (GetOrgX/GetOrgY) ........... cruiser::offset_h, offset_v
//   picture rectangle, bounds ........................ cruiser::bounds
//   layer name ....................................... cruiser::name
//   note text ........................................ cruiser::note
//   column and row origin in the image database, border  picture::origin_h, origin_v
//   layer flag (a layer picture: mask byte is transparency)  picture::floating
//   effect rectangle (canvas coordinates) ............ picture::effect_rect
//   a floater's effect rectangle (its own coordinates)  picture::effect_rect_local
//   frisket bounds rectangle ......................... picture::marquee_rect
//   frisket list, six frisket state bytes ............ picture::friskets, frisket_flag0 .. frisket_flag6
//   selection-enabled byte ........................... picture::selection_active
//   positional / inverted compositing flags .......... picture::positional, inverted
//   pattern flag, mode, offset (wrap-around values) .. picture::wraps, wrap_type, wrap_offset, wrap_spare
//   planes: image, float/second, depth, wet, marker .. picture::image, second_db, depth_db, wet_db, marker_db
//   digital-watercolour state ........................ picture::digital_wet
//   changed rectangle (canvas coordinates), changed mark  picture::changed_rect, changed
//   being-painted mark ............................... picture::being_painted
//   depth-compositing switch ......................... picture::depth_composite
//   subtractive-compositing switch ................... layer::follows_brush
//   compositing method, opacity, mask-use flag ....... layer::composite_mode, opacity, masked
//   base picture of a plug-in layer, pyramid ......... layer::attached_picture, attached_pyramid
//   resolution unit .................................. layer::resolution_unit, canvas::resolution_unit
//   floater list head ................................ cruiser_group::children
//   current layer, selected floater, floating picture  canvas::current_floater
//   modified flag .................................... canvas::changes
//   selection rectangle, floating-selection flags .... canvas::selection_rect, floating_selection
//   built-from-image mark, loaded flag ............... canvas::loaded
//   auto-stroking flag ............................... canvas::auto_stroking
//   image-protect and protect-mode flags ............. canvas::image_protect, protect_mode
//   mask bounds and mask-state byte .................. canvas::mask_bounds, mask_state
//   impasto switch and lighting map .................. canvas::show_impasto, emap
//   paper colour, resolution ......................... canvas::paper_color, resolution
//   selected mask .................................... canvas::selected_mask (canvas::get_selected_mask)
#pragma once

#include <vector>

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/database_handle.h"
#include "engine/picture/model/canvas_transforms.h"

class cruiser;
class picture;
class layer;
class canvas;
class layer_mask;
class user_mask;
class mask_entry;
class DigitalWet;
class CEmap;
class TnvlEditArea;
class TnvlFileType;
class ICMDocument;
class AutoPaintingSettings;
class ITile;
struct pyramid;

// A list link that knows the record it belongs to, so that list walks need no pointer arithmetic on
// polymorphic records.
template <class T>
struct owned_link : queue {
  T* owner = nullptr;
};

// The record of the first element of a list whose elements are owned_link<T>; null for an empty list.
template <class T>
T* first_in(queue* head) {
  if (emptyqueue(head) || head->next == nullptr) return nullptr;
  return static_cast<owned_link<T>*>(head->next)->owner;
}
template <class T>
T* last_in(queue* head) {
  if (emptyqueue(head) || head->prev == nullptr) return nullptr;
  return static_cast<owned_link<T>*>(head->prev)->owner;
}
template <class T>
T* owner_of(queue* element) {
  return static_cast<owned_link<T>*>(element)->owner;
}

// cruiser::attributes bits.
inline constexpr UInt32 kCruiserHidden = 0x40;
inline constexpr UInt32 kCruiserCloneSource = 0x4000;
inline constexpr UInt32 kCruiserNotPaintable = 0x40000;

// cruiser::kind values.
inline constexpr SInt16 kKindPixelLayer = 0;
inline constexpr SInt16 kKindGroup = 1;
inline constexpr SInt16 kKindShape = 2;
inline constexpr SInt16 kKindPlugInLayer = 3;
inline constexpr SInt16 kKindWaterColour = 4;
inline constexpr SInt16 kKindLiquidInk = 5;
inline constexpr SInt16 kKindText = 6;

// The kinds that hold pixels of their own: picture, watercolour and liquid-ink layers.
inline constexpr bool is_pixel_layer_kind(SInt16 kind) {
  return kind == kKindPixelLayer || kind == kKindWaterColour || kind == kKindLiquidInk;
}

// The largest side of a picture, in pixels.
inline constexpr SInt16 kLargestPictureSide = 16382;

// The mask byte of a pixel word (bits 24-31).
inline constexpr UInt32 kPixelMaskByte = 0xFF000000u;

// A container: a group, or a picture layer that holds children.
inline bool is_container(cruiser* c);

class cruiser {
 public:
  cruiser();
  virtual ~cruiser();
  cruiser(const cruiser&) = delete;
  // Member-wise copy of the item's fields; the copy keeps its own list-link owner, layer mask and cached
  // picture.
  cruiser& operator=(const cruiser& other);

  // Deletes the item.
  virtual void Dispose();

  // Stores the flag and asks the layers panel to refresh the item's thumbnail.
  void SetCacheDirty(bool dirty);
  // Without a cached picture the cache is dirty by definition (and marked so).
  bool GetCacheDirty();
  cruiser* GetCachedPicture() const { return cached_picture; }
  // Layer-mask caches are not kept in this engine: nothing is made.
  cruiser* CreateLMCache() { return nullptr; }

  owned_link<cruiser> link;  // in the parent group's child list
  SInt16 kind = 0;
  SInt16 shown = 0;          // also the traversal level of the floater walks
  UInt8 selected = 0;
  UInt8 open = 0;
  UInt8 is_canvas = 0;
  SInt16 offset_h = 0;
  SInt16 offset_v = 0;
  Rect bounds{0, 0, 0, 0};
  UInt32 attributes = 0;
  TKdStringUTF8 name;
  TKdStringUTF8 identifier;  // decimal text of the item's address
  TKdStringUTF8 note;
  UInt32 spare_word;         // not set by the constructor
  layer_mask* layer_mask_ptr = nullptr;
  UInt8 view_mask = 0;
  UInt8 spare_flags[2] = {0, 0};
  UInt8 cache_dirty = 0;
  cruiser* cached_picture = nullptr;

  // The item that receives edits: the active canvas's current floater, or the canvas itself.
  static cruiser* active_cruiser;
};

class cruiser_group : public cruiser {
 public:
  cruiser_group();
  // Disposes every child still in the list.
  ~cruiser_group() override;
  // A child list has one owner: groups and pictures are not copied.
  cruiser_group& operator=(const cruiser_group&) = delete;

  queue children;
};

inline bool is_container(cruiser* c) {
  if (c->kind == kKindGroup) return true;
  return c->kind == kKindPixelLayer && !emptyqueue(&static_cast<cruiser_group*>(c)->children);
}

// An object a picture may carry; deleted with the picture.
class picture_attachment {
 public:
  virtual ~picture_attachment() = default;
};

// An annotation of a picture; only its destruction belongs to the model.
class annotation {
 public:
  annotation() { link.owner = this; }
  ~annotation() = default;

  owned_link<annotation> link;
  TKdStringUTF8 text;
};

class picture : public cruiser_group {
 public:
  picture();
  ~picture() override;

  // Lowers use_count when the picture is shared (2 or more), else deletes it.
  void Dispose() override;

  Rect effect_rect{0, 0, 0, 0};
  Rect effect_rect_local{0, 0, 0, 0};
  Rect third_rect{0, 0, 0, 0};
  UInt8 floating = 0;
  SInt16 use_count = 0;
  SInt16 height = 0;
  SInt16 width = 0;
  SInt16 origin_h = 0;
  SInt16 origin_v = 0;
  picture_database image;
  picture_database second_db;
  picture_database depth_db;
  picture_database wet_db;
  picture_database marker_db;
  Rect marquee_rect{0, 0, 0, 0};
  queue friskets;
  UInt8 state_byte = 0;
  SInt32 feather = 0;          // feather of the item's selection edge, pixels
  UInt8 frisket_flag0 = 0;
  UInt8 frisket_flag1 = 0;
  UInt8 mask_selection = 0;    // a selection held in the mask exists
  UInt8 inverted = 0;
  UInt8 positional = 0;
  UInt8 selection_active = 0;  // a frisket selection is in force
  UInt8 frisket_flag6 = 0;
  queue annotations;
  UInt8 wraps = 0;             // the picture tiles as a pattern
  SInt16 wrap_type = 0;        // 1 plain, 2 rows offset, 3 columns offset
  SInt16 wrap_offset = 0;
  SInt16 wrap_spare[2] = {0, 0};
  queue user_masks;
  picture_attachment* attachment = nullptr;
  DigitalWet* digital_wet = nullptr;
  Rect changed_rect{0, 0, 0, 0};
  UInt8 changed = 0;
  UInt8 being_painted = 0;
  UInt8 depth_composite = 0;
};

class layer : public picture {
 public:
  layer();
  ~layer() override;

  // A plain layer does not change its type; answers its argument.
  virtual bool PoseAsFloatingPictureType(bool pose);

  UInt8 layer_flag0 = 0;
  UInt8 follows_brush = 0;  // a subtractive brush switches the layer to dye compositing
  UInt8 layer_flag2 = 0;
  UInt8 invert_mask = 0;
  UInt8 masked = 0;
  UInt8 layer_flag5 = 0;
  SInt16 composite_mode = 0;
  SInt16 composite_mode2 = 0;  // the depth (impasto) compositing method
  UInt16 opacity = 0;
  float resolution = 0.0f;
  SInt16 unit0 = 0;
  SInt16 width_unit = 0;
  SInt16 height_unit = 0;
  SInt16 resolution_unit = 0;
  UInt8 attached_kind = 0;  // 1 a picture, 2 a pyramid
  picture* attached_picture = nullptr;
  pyramid* attached_pyramid = nullptr;
  UInt8 layer_state[48] = {};
  SInt16 layer_words[2] = {0, 0};
  UInt8 layer_flags[2] = {0, 0};
  Rect layer_rect{0, 0, 0, 0};
};

// An object owned by a shape and deleted with it.
class shape_part {
 public:
  shape_part() { link.owner = this; }
  virtual ~shape_part() = default;

  owned_link<shape_part> link;
};

// shape::attributes bits (the shape's flag word).
inline constexpr UInt32 kShapeFilled = 0x2;
inline constexpr UInt32 kShapeStroked = 0x4;
inline constexpr UInt32 kShapeEvenOdd = 0x8;
// Bits 20 to 25: the composite method of the fill.
inline constexpr int kShapeMethodShift = 20;
inline constexpr UInt32 kShapeMethodMask = 0x3F;

// shape::shape_type values.
inline constexpr SInt16 kShapeGeneric = 100;
inline constexpr SInt16 kShapeRectangle = 101;
inline constexpr SInt16 kShapeOval = 102;

// One outline point record: a flags word, the anchor, the incoming and the outgoing control point (x, y
// each, 16.16 picture coordinates) and three further words. The first 28 bytes are a frisket curve entry.
struct shape_point {
  SInt32 flags;
  Fixed anchor[2];
  Fixed in[2];
  Fixed out[2];
  SInt32 extra[3];
};
static_assert(sizeof(shape_point) == 40);

class shape : public cruiser {
 public:
  shape();
  // Deletes the owned objects and the point handle.
  ~shape() override;

  // Copies the item and every shape field; the point records go into a new handle of this shape's own
  // (none, with a point count of 0, when memory runs out), and the owned list and the rasterised layers
  // are not taken over (each has one owner).
  shape& operator=(const shape& other);

  // Deletes the shape.
  void Release();

  shape_point* point_array() const { return points ? reinterpret_cast<shape_point*>(*points) : nullptr; }

  SInt16 shape_type = 0;  // 100 generic, 101 rectangle, 102 oval
  UInt32 shape_word = 0;
  UInt8 shape_flags[2] = {0, 0};   // the first is the byte setting of the defaults
  Fixed stroke[4] = {0, 0, 0, 0};  // the third is the stroke width (a stroke exists only above 0)
  SInt16 shape_short = 0;
  SInt16 point_count = 0;
  Handle points = nullptr;  // point_count + 1 records of 40 bytes
  queue owned;              // owned objects, the shape's sub-paths among them
  Fixed wing_bounds[4] = {0, 0, 0, 0};  // left, top, right, bottom: the outline with its control handles
  UInt16 fill_opacity = 0;
  UInt16 stroke_opacity = 0;
  UInt32 fill_colour = 0;    // pixel words
  UInt32 stroke_colour = 0;
  // The fill and stroke rasterised into layers for compositing; owned by the shape, made on demand.
  layer* fill_picture = nullptr;
  layer* stroke_picture = nullptr;

  // The outline's width (16.16); the shape is stroked only when it is above 0.
  Fixed line_width() const { return stroke[2]; }
  bool filled() const { return (attributes & kShapeFilled) != 0; }
  bool stroked() const { return (attributes & kShapeStroked) != 0 && line_width() > 0; }
  // The composite method of the fill.
  SInt16 fill_method() const { return static_cast<SInt16>((attributes >> kShapeMethodShift) & kShapeMethodMask); }
  UInt16 opacity() const { return fill_opacity; }
};

// A sub-path of a compound shape, held in the shape's owned list.
class shape_subpath : public shape_part {
 public:
  explicit shape_subpath(shape* s) : path(s) {}
  ~shape_subpath() override { dispose_subpath(); }

  shape* path;

 private:
  void dispose_subpath();
};

// The canvas's modified flag: assigning true marks the document changed and refreshes layer thumbnails.
class CChangesBool {
 public:
  explicit CChangesBool(canvas* owner) : back(owner) {}
  CChangesBool& operator=(const bool& value);
  operator bool() const { return value != 0; }

  UInt8 value = 0;
  canvas* back = nullptr;

  // Set whenever a canvas becomes modified.
  static UInt8 m_MainLoopChange;
};

// Composition grids: settings kept with the document, not drawn by the engine.
struct GridLineSet {
  UInt8 enabled = 1;
  UInt32 color = 0;
};

struct GoldenGridParam {
  SInt16 kind = 2;
  double size = 100.0;
  double offset = 0.0;
  GridLineSet lines[3] = {{1, 0x0176BC}, {1, 0x02993C}, {1, 0xE11E2E}};
  SInt16 spare[8] = {};
  SInt16 values[2] = {75, 15};
  UInt8 flag = 0;
};

struct LayoutGridParam {
  SInt16 kind = 0;
  SInt16 columns = 3;
  SInt16 rows = 3;
  UInt8 flag = 0;
  SInt16 zero_word = 0;
  double sizes[2] = {100.0, 100.0};
  SInt16 spare[12] = {};
  GridLineSet lines[2] = {{1, 0x45398C}, {1, 0x016F3E}};
  SInt16 value = 100;
  UInt8 last_flag = 0;
};

// The ruler and guide records, allocated from the application's allocator.
struct ruler_record {
  SInt16 first = 0;
  SInt16 second = 2;
  SInt32 words[3] = {0, 0, 0};
};

struct guide_record {
  UInt8 flags[2] = {0, 0};
  queue horizontal;
  queue vertical;
};

class canvas : public picture {
 public:
  canvas();
  ~canvas() override;

  TnvlEditArea* GetEditArea() const { return edit_area; }
  const TKdStringUTF8& getFileName() const { return file_name; }
  TKdStringUTF8 getPathPOSIX() const { return path_posix; }
  canvas* GetEmbeddedCloneSource() const { return embedded_clone_source; }
  ICMDocument* getCMDoc() const { return cm_doc; }
  bool isTutorial() const { return tutorial != 0; }
  bool IsEmbeddedCloneSourceInvalid() const { return clone_source_invalid != 0; }
  void InvalidateEmbeddedCloneSource() { clone_source_invalid = 1; }
  // The canvas owns its paper texture: a texture it held before is released.
  void setPaperTexture(char** handle);
  // The screen is refreshed by the display renderer; nothing to do here.
  void Invalidate() {}
  void setFileName(const TKdStringUTF8& name) { file_name = name; }
  // A path shorter than 2 characters is stored empty.
  void setPathPOSIX(const TKdStringUTF8& path);
  void setFullPathPOSIX(const TKdStringUTF8& path);
  // The selected mask entry (set by no operation of the engine).
  mask_entry* get_selected_mask() const { return selected_mask; }

  // Keeps a copy of the source canvas in a hidden clone-source layer (attribute 0x4000) of this canvas,
  // centred on it and filled around with the paper colour; a clone-source layer kept before goes. The
  // embedded clone source must then be rebuilt.
  void EmbedCloneSourceFromCanvas(canvas& source);
  // Drops the floaters, keeps the canvas's own painting as the clone source and clears the canvas to its
  // paper colour.
  void EmbedCloneSourceFromSelf();
  // Rebuilds the embedded clone source (a canvas of this canvas's size with its own document window) from
  // the first clone-source layer, where that layer lies over the canvas, paper colour elsewhere, and makes
  // it the clone source. Without such a layer the embedded clone source goes.
  void UpdateEmbeddedCloneSource();
  // Closes the embedded clone source's window (which disposes it) and forgets it.
  void DeleteEmbeddedCloneSource();
  // Switches the cloning brushes to or from the embedded clone source when the canvas (de)activates.
  void SwitchCloneSource(bool on);

  // Display: composites the canvas into `buffer`, which covers `window_rect` (window coordinates, rows of
  // its width), through the view transforms, as 0x00RRGGBB words (the pixels' mask bytes dropped, the
  // window background without its top byte). Answers skip_background, or true when the display scratch
  // cannot be made.
  bool Image(UInt32* buffer, const Rect& window_rect, const CanvasTransforms& view, bool skip_background,
             picture* source);
  // Draws the tiles of `source` in the given tile range (rows and columns, end exclusive) that meet
  // `visible` (picture coordinates).
  void iterateOverTiles(UInt32* buffer, const Rect& window_rect, const CanvasTransforms& view, picture* source,
                        bool transfer, bool tracing, bool mask_view, SInt32 first_row, SInt32 first_column,
                        SInt32 end_row, SInt32 end_column, void* tracing_source, user_mask* mask,
                        const Rect& visible, void* view_proc);
  // Layers are not drawn by the display: no effect.
  void iterateOverLayerTiles(UInt32* buffer, const Rect& window_rect, const CanvasTransforms& view, cruiser* item,
                             SInt32 first_row, SInt32 first_column, SInt32 end_row, SInt32 end_column,
                             const Rect& visible);
  // The wet-paint (or marker) view of one image tile in the thread's scratch tile; false when the tile
  // carries no such paint.
  bool DisplayWetData(picture* source, ITile* tile, SInt16 row, SInt16 column, const Rect* local, bool marker);

  // The CanvasTransforms operations of the same names, on this canvas's transforms.
  void _picture_rect_to_window_rect4(const Rect* in, SInt32* out) const;
  void _picture_point_to_window_point(const Point* in, Point* out) const;
  void _picture_point_to_window_fixed(const Point* in, SInt32* out) const;
  void _picture_fixed_to_window_fixed(const SInt32* in, SInt32* out) const;
  // A 16.16 picture point to raster pixels, through the view's linear map about the raster's centre,
  // at 1/256-pixel precision and rounded to the nearest pixel.
  void _picture_fixed_to_raster_long(const SInt32* in, long_point* out) const;
  // The four corners of a picture rectangle in raster pixels, (x, y) pairs.
  void _picture_rect_to_raster_longrect4(const Rect* in, SInt32* out) const;
  // Raster bounds of a picture rectangle; null is the whole picture.
  void _raster_bounding_longrect(const Rect* in, long_rect* out) const;
  // Window bounds of a picture rectangle (null: the whole picture), within the window rectangle; empty
  // (all zero) when they do not meet.
  void _screen_bounding_rect(const Rect* in, Rect* out) const;

  CChangesBool changes{this};
  Ptr layers_model = nullptr;  // while the active canvas has one, layer masks survive disposal
  UInt8 loaded = 0;            // a file or image was read into the canvas
  UInt8 auto_stroking = 0;     // set while the auto-painting plays strokes
  queue unused_lists[2];
  UInt8 has_rect_selection = 0;
  Rect selection_rect{0, 0, 0, 0};           // the rectangle of a rectangular selection
  UInt8 floating_selection[2] = {0, 0};      // floating-selection flags
  cruiser* current_floater = nullptr;
  Ptr view_block = nullptr;
  Fixed zoom = 0x10000;
  SInt32 view_word = 0;
  SInt16 raster_divisor = 0;
  long_rect raster_rect{};     // the view's bitmap in raster pixels
  long_rect scroll_origin{};
  Rect window_rect{0, 0, 0, 0};  // the view's screen area
  Rect edit_rect{0, 0, 0, 0};
  SInt32 vertical_margin = 0;    // raster room above and below the picture
  SInt32 horizontal_margin = 0;  // and left and right of it
  SInt32 window_centre[2] = {};     // x, y
  SInt32 picture_centre[2] = {};    // x, y
  SInt32 rotation = 0;
  SInt32 view_matrix[4] = {0x10000, 0, 0, 0x10000};
  CanvasTransforms transforms;
  Rect mask_bounds{0, 0, 0, 0};
  UInt8 mask_state = 0;
  CEmap* emap = nullptr;
  SInt16 display_words[2] = {0, 0};
  UInt8 show_impasto = 0;
  UInt32 paper_color = 0;
  float resolution = 0.0f;
  SInt16 unit0 = 0;
  SInt16 width_unit = 0;
  SInt16 height_unit = 0;
  SInt16 resolution_unit = 0;
  UInt8 marquee_shown = 0;
  UInt8 selection_in_mask = 0;  // the selection is kept as a mask, not traced
  SInt16 marquee_words[3] = {0, 0, 0};
  SInt16 shape_counter = 0;     // numbers the names of new shapes
  void* tracing_source = nullptr;
  queue mosaic_tiles;
  queue mosaic_attributes;
  ruler_record* ruler_info = nullptr;
  guide_record* guide_info = nullptr;
  SInt16 tool_words[8] = {};
  SInt32 tool_word = 0;
  queue mask_entries;
  queue edge_chunks;
  queue free_edges;
  queue marquee_edges;           // both links null until first used
  SInt16 mask_name_counter = 0;
  mask_entry* selected_mask = nullptr;
  Ptr crop_info = nullptr;
  Ptr wand_info = nullptr;
  Ptr ghost_info = nullptr;
  UInt8 image_protect = 0;
  Ptr frisket_backup = nullptr;
  GoldenGridParam golden_grid;
  LayoutGridParam layout_grid;
  AutoPaintingSettings* auto_painting_settings = nullptr;
  UInt8 protect_mode = 0;
  TnvlEditArea* edit_area = nullptr;
  UInt8 edit_area_mode = 0;  // 1: the edit area leaves room for desktop panels (never used)
  TnvlFileType* file_type = nullptr;
  canvas* embedded_clone_source = nullptr;
  UInt8 clone_source_invalid = 1;
  TKdStringUTF8 file_name;
  TKdStringUTF8 spare_name;
  TKdStringUTF8 path_posix;
  char** paper_texture = nullptr;
  ICMDocument* cm_doc = nullptr;
  std::vector<layer*> layers;
  UInt8 tutorial = 0;

  // The active canvas.
  static canvas* main_buffer;
};

// The picture the brush engine paints into, and the one the cloning brushes sample from.
extern picture* main_drawing_picture;
// Forgets the picture being painted: the drawing picture, its canvas and its mask.
void clear_drawing_buffer();
extern picture* clone_source;

// The unit of a new canvas's width and height.
extern SInt16 default_canvas_unit;

// Per-thread display buffers, made with the first canvas (one slot per worker thread).
extern SInt32 max_buffers;
extern UInt32** ppof_buf;
extern UInt32** ppof_buf2;
extern UInt32** ppof_buf3;
extern UInt32** ppof_buf4;
class ITile;
extern SInt32 max_tiles;
extern ITile** wet_tiles;
extern ITile** marker_tiles;

// Disposal entry points: each calls the item's Dispose; null does nothing.
void dispose_cruiser(cruiser* item);
void dispose_picture(picture* item);
void dispose_picture_scrap(picture* item);

// Empties the picture's annotation list, deleting each annotation.
void free_annotations(picture* p);

// Makes the constructed layer a picture of the given size on a new image database; null (the layer
// disposed) when the size is not positive or the database cannot be made.
layer* make_picture_scrap(layer* item, SInt16 height, SInt16 width, UInt32 fill);
layer* make_picture_scrap(SInt16 height, SInt16 width, UInt32 fill);
// A floating picture for a floater over `rect` of the canvas: room for the rectangle and the canvas with a
// 50-pixel margin, in whole tiles. Without a canvas, a plain picture of the rectangle's size.
layer* make_floating_picture(canvas* c, Rect* rect, UInt32 fill);
// Makes the item (or, with null, the canvas itself) what the canvas edits.
void set_floating_picture(canvas* c, cruiser* item);
void reset_active_cruiser();

// Dries the wet paint of the active canvas's current pixel layer, or of the canvas.
void DryDigitalWetWithUndo();
// Records the "dry" token with the script recorder (recording has no effect in this engine).
void rec_dry();

// The canvas factory: a canvas of 1 to 16382 pixels in each direction on a new image database, or
// sharing `db` when it refers to one. Null when the size is refused, the database cannot be made or the
// application refuses the ruler or guide record.
canvas* make_picture(SInt16 height, SInt16 width, const TKdStringUTF8& name, UInt32 fill, bool flag);
canvas* make_picture_givendb(SInt16 height, SInt16 width, const TKdStringUTF8& name, picture_database db,
                             UInt32 fill, bool flag);

// Free the crop or ghost tool's block; a null canvas or block does nothing.
void destroy_crop_info(canvas* c);
void destroy_ghost_info(canvas* c);
