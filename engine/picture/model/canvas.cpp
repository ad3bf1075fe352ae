// The canvas document: its factory, its destruction, file names and the modified flag.
#include "engine/core/media_hooks.h"
#include "engine/picture/model/canvas.h"

#include <new>

#include "engine/core/app_callbacks.h"
#include "engine/core/engine_globals.h"
#include "engine/core/painting_hooks.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/panels/layers_palette.h"
#include "engine/panels/rulers_guides.h"
#include "engine/panels/wand_hooks.h"
#include "engine/picture/database/scratch_tiles.h"
#include "engine/picture/selection/marquee.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/views/edit_area.h"
#include "engine/readers/cm_document.h"
#include "engine/readers/file_type.h"

canvas* canvas::main_buffer = nullptr;
UInt8 CChangesBool::m_MainLoopChange = 0;
SInt16 default_canvas_unit = 2;

SInt32 max_buffers = 0;
UInt32** ppof_buf = nullptr;
UInt32** ppof_buf2 = nullptr;
UInt32** ppof_buf3 = nullptr;
UInt32** ppof_buf4 = nullptr;
SInt32 max_tiles = 0;
ITile** wet_tiles = nullptr;
ITile** marker_tiles = nullptr;

namespace {


// The per-thread display buffer arrays, made once with the first canvas; they live as long as the engine.
void make_display_buffers() {
  // ppof_buf stands for all six arrays: once it is set nothing is made again, so their sizes stay
  // at the thread count of the first call.
  if (ppof_buf != nullptr) return;
  max_buffers = omp_get_max_threads_t<SInt32>();
  max_tiles = max_buffers;
  ppof_buf = new UInt32*[max_buffers]();
  ppof_buf2 = new UInt32*[max_buffers]();
  ppof_buf3 = new UInt32*[max_buffers]();
  ppof_buf4 = new UInt32*[max_buffers]();
  wet_tiles = new ITile*[max_tiles]();
  marker_tiles = new ITile*[max_tiles]();
}

}  // namespace

canvas::canvas() {
  initqueue(&unused_lists[0]);
  initqueue(&unused_lists[1]);
  initqueue(&mosaic_tiles);
  initqueue(&mosaic_attributes);
  initqueue(&mask_entries);
  initqueue(&edge_chunks);
  initqueue(&free_edges);
  marquee_edges.next = marquee_edges.prev = nullptr;
  file_type = new TnvlFileType();
}

// Runs in three stages: globals that point at this canvas are cleared, then the parts that depend
// on is_canvas go, then what is owned in either case. Each pointer disposed here is also set to
// null, so later steps cannot follow it to freed memory.
canvas::~canvas() {
  // A disposed canvas is no longer the active one nor the one strokes paint on.
  if (main_buffer == this) main_buffer = nullptr;
  if (main_drawing_buffer == this) main_drawing_buffer = nullptr;
  if (auto_painting_settings != nullptr && gPaintingHooks.dispose_settings) gPaintingHooks.dispose_settings(auto_painting_settings);
  auto_painting_settings = nullptr;
  // make_picture_givendb sets is_canvas once the picture database is in place, so a canvas it
  // gives up on before that skips this part.
  if (is_canvas) {
    DeleteEmbeddedCloneSource();
    if (emap != nullptr) media_hook_dispose_lighting(emap);
    emap = nullptr;
    destroy_ghost_info(this);
    destroy_wand_info(this);
    destroy_crop_info(this);
    initqueue(&unused_lists[0]);
    initqueue(&unused_lists[1]);
    // Mosaics are never made in this engine: their lists are only emptied.
    initqueue(&mosaic_tiles);
    initqueue(&mosaic_attributes);
    free_guides(this);  // the guide record itself is the application's
    cleanup_edges(this);
  }
  // Owned whether or not the canvas was finished by the factory.
  DisposePtr(layers_model);
  layers_model = nullptr;
  DisposePtr(frisket_backup);
  frisket_backup = nullptr;
  delete file_type;
  file_type = nullptr;
  DisposeHandle(paper_texture);
  paper_texture = nullptr;
  if (cm_doc) cm_doc->Release();
  cm_doc = nullptr;
  // The mask entries are the canvas's; the picture part then disposes the user masks.
  dispose_mask_entries(this);
}

// Takes ownership of the handle: the one held before is disposed here, the last one by the
// destructor. Setting the handle already held must not dispose it, or paper_texture would point at
// freed memory.
void canvas::setPaperTexture(char** handle) {
  if (handle != paper_texture) DisposeHandle(paper_texture);
  paper_texture = handle;
}

// A path of length 0 or 1, such as "/", is stored as empty.
void canvas::setPathPOSIX(const TKdStringUTF8& path) {
  if (path.Length() < 2)
    path_posix.Empty();
  else
    path_posix = path;
}

void canvas::setFullPathPOSIX(const TKdStringUTF8& path) {
  setPathPOSIX(path.GetPathFromPathName());
  setFileName(path.GetFileNameFromPathName());
}

// The embedded canvas is let go by closing its document window, which UpdateEmbeddedCloneSource
// made for it, not by deleting it here. The null pointer then makes the next update build a new
// canvas.
void canvas::DeleteEmbeddedCloneSource() {
  if (embedded_clone_source && embedded_clone_source->GetEditArea())
    close_document_window(embedded_clone_source->GetEditArea());
  embedded_clone_source = nullptr;
}

// Assigning true does more than store the flag: it raises the shared m_MainLoopChange and marks
// what must be redrawn. Assigning false, or a flag with no canvas behind it, only stores the
// value.
CChangesBool& CChangesBool::operator=(const bool& new_value) {
  value = new_value ? 1 : 0;
  if (back == nullptr || !new_value) return *this;
  m_MainLoopChange = 1;
  if (back->layers_model == nullptr) return *this;
  // While a mask is painted the layer thumbnails do not change.
  if (main_drawing_mask && main_drawing_mask->type >= 2 && main_drawing_mask->type <= 4) return *this;
  // With no current floater the layer thumbnail is updated at once; otherwise the selected
  // children have their caches marked dirty instead.
  if (back->current_floater == nullptr) {
    Layers::getInstance()->UpdateLayerThumb(*back);
    return *this;
  }
  // The list is circular, and its head inside the canvas is the end mark, not an item.
  for (queue* q = back->children.next; q != &back->children; q = q->next) {
    cruiser* child = owner_of<cruiser>(q);
    if (child->selected) child->SetCacheDirty(true);
  }
  return *this;
}

// Records the name as the input file name, then has a new database made by passing an empty one.
// Callers that must leave that recorded name alone, as the clone source does, call
// make_picture_givendb directly.
canvas* make_picture(SInt16 height, SInt16 width, const TKdStringUTF8& name, UInt32 fill, bool flag) {
  dozov_InputFileName = name;
  return make_picture_givendb(height, width, name, picture_database(), fill, flag);
}

// Returns null when a side is out of range, when the database cannot be made or when the
// application gives no memory for the ruler and guide records; a canvas already begun is disposed
// first. The last parameter is ignored.
canvas* make_picture_givendb(SInt16 height, SInt16 width, const TKdStringUTF8& name, picture_database db,
                             UInt32 fill, bool) {
  if (height < 1 || height > kLargestPictureSide || width < 1 || width > kLargestPictureSide) return nullptr;

  canvas* c = new canvas();
  c->height = height;
  c->width = width;
  c->bounds.bottom = static_cast<SInt16>(c->bounds.top + height);
  c->bounds.right = static_cast<SInt16>(c->bounds.left + width);
  c->tool_words[7] = 1;

  // A database passed in is used as it stands; fill matters only when one is made here.
  if (static_cast<IPictureDatabase*>(db) != nullptr) {
    c->image = db;
  } else if (!picture_database::new_database(c->image, c, width, height, fill, tile_data_pixels, true, 0.0, 0.0)) {
    c->Dispose();
    return nullptr;
  }

  c->is_canvas = 1;
  c->window_rect = Rect{100, 100, 300, 300};
  // The starting window runs from 100 to 300 both ways, so its centre is 200, stored in 16.16 as
  // 200 * 65536.
  c->window_centre[0] = ((100 + 300) / 2) << 16;
  c->window_centre[1] = ((100 + 300) / 2) << 16;
  // The halving is done in whole pixels before the shift: a width of 101 gives 50, not 50.5.
  // _picture_fixed_to_raster_long halves the same way, so both agree on the centre.
  c->picture_centre[0] = (width / 2) << 16;
  c->picture_centre[1] = (height / 2) << 16;
  c->rotation = 0;
  c->zoom = 0x10000;
  c->view_matrix[0] = 0x10000;
  c->view_matrix[1] = 0;
  c->view_matrix[2] = 0;
  c->view_matrix[3] = 0x10000;
  // Init reads the centres, zoom and matrix, so it has to follow the lines that set them.
  c->transforms.Init(c->picture_centre, c->window_centre, c->zoom, c->view_matrix);

  const TKdStringUTF8 file = name.GetFileNameFromPathName();
  c->name = file;
  c->setFileName(file);
  c->setPathPOSIX(name.GetPathFromPathName());

  c->selected = 1;
  c->current_floater = nullptr;
  c->marquee_shown = 0;
  c->selection_in_mask = 0;
  c->resolution = 72.0f;
  c->display_words[0] = 256;
  c->display_words[1] = 7;
  c->unit0 = 0;
  c->width_unit = default_canvas_unit;
  c->height_unit = default_canvas_unit;
  c->resolution_unit = 1;

  // The ruler and guide records belong to the application, which frees them after the painting.
  void* ruler = dozovAllocateMemoryFromApp ? dozovAllocateMemoryFromApp(sizeof(ruler_record)) : nullptr;
  // A ruler record proves that the allocation callback is set, so it can be called here without
  // testing it again.
  void* guide = ruler ? dozovAllocateMemoryFromApp(sizeof(guide_record)) : nullptr;
  if (ruler == nullptr || guide == nullptr) {
    c->Dispose();
    return nullptr;
  }
  // The records are constructed in place in the application's memory, so they must not be released
  // with delete.
  c->ruler_info = new (ruler) ruler_record();
  c->guide_info = new (guide) guide_record();
  initqueue(&c->guide_info->horizontal);
  initqueue(&c->guide_info->vertical);

  init_edges(c);
  TKdStringUTF8 mask_name;
  GetIndexString(mask_name, 400, 22);
  select_mask(c, new_mask(c, c, mask_type_canvas, mask_name, nullptr));

  bufferGuards.CreateBufferGuards();
  make_display_buffers();
  return c;
}

// A null canvas or one without the record is ignored, and clearing the pointer makes a second call
// do nothing.
void destroy_crop_info(canvas* c) {
  if (!c || !c->crop_info) return;
  DisposePtr(c->crop_info);
  c->crop_info = nullptr;
}

void destroy_ghost_info(canvas* c) {
  if (!c || !c->ghost_info) return;
  DisposePtr(c->ghost_info);
  c->ghost_info = nullptr;
}
