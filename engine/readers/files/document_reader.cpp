/*
 * Opens a picture file as a canvas and settles it among the open documents. read_file first looks
 * for the document among the open ones, then has open_and_read_buffer decode the file and
 * finish_read_canvas set its path and resolution, runs the resource step and checks for tile
 * overflow. A failure on the way disposes of a new canvas but keeps a reverted one. With
 * SDIApplication on, the other documents are closed last, once the new one has been read.
 */
#include "engine/readers/files/document_reader.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/services/features.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/tiles/tile_manager.h"
#include "engine/picture/views/document_window.h"
#include "engine/picture/views/edit_area.h"
#include "engine/picture/views/view_operations.h"
#include "engine/readers/file_type.h"
#include "engine/readers/images/jpeg_reader.h"
#include "engine/readers/images/png_reader.h"
#include "engine/readers/images/tiff_reader.h"
#include "engine/readers/resources/resource_reading.h"

GetFilePrivateData* privateData = nullptr;
TKdStringUTF8 first_numbered_filename;

namespace {

using Ombrix::Tinvolo::Feature;

constexpr short kTypeNative = 1;
constexpr short kTypeTiff = 2;
constexpr short kTypePng = 3;
constexpr short kTypePhotoShop = 4;
constexpr short kTypeJpeg = 9;
constexpr SInt16 kAlertCannotOpen = 19;
constexpr double kLowestResolution = 0.2;
constexpr float kDefaultResolution = 72.0f;

// The feature switch that must be on before a file of the type is opened; "???" (never on) for a type
// without one.
const char* type_switch(short type) {
  switch (type) {
    case 1: return "ft_RIFF";
    case 2: return "ft_TIFF";
    case 3: return "ft_PNG";
    case 4: return "ft_PhotoShop";
    case 5: return "ft_BMP";
    case 6: return "ft_PCX";
    case 7: return "ft_Targa";
    case 8: return "ft_GIF";
    case 9: return "ft_JPEG";
    case 10: return "ft_EPS";
    case 11: return "ft_PICT";
    case 12: return "ft_PSP";
    case 13: return "ft_SKTP";
    case 99: return "ft_Movies";
    default: return "???";
  }
}

ResourceStep resource_step = read_resources;

// A canvas read before a later failure: a new one is released; a reverted one stays the document's.
canvas* clean_up(canvas* c, bool revert) {
  if (c != nullptr && !revert) dispose_picture(c);
  return nullptr;
}

// The first open canvas other than `except` that has a document window.
canvas* other_document(canvas* except) {
  // The list is circular, so reaching the head again ends the walk.
  for (queue* q = buffers.next; q != nullptr && q != &buffers; q = q->next) {
    canvas* c = owner_of<canvas>(q);
    if (c != except && c->GetEditArea() != nullptr) return c;
  }
  return nullptr;
}

// The open document of the directory (compared without case) and file name (compared exactly), or null.
canvas* open_document(const TKdStringUTF8& directory, const TKdStringUTF8& name) {
  for (queue* q = buffers.next; q != nullptr && q != &buffers; q = q->next) {
    canvas* c = owner_of<canvas>(q);
    if (c->GetEditArea() != nullptr && directory.IsEqualNotCaseSensitive(c->getPathPOSIX()) &&
        name == c->getFileName())
      return c;
  }
  return nullptr;
}

}  // namespace

// Passing null restores the default step, so the pointer is callable at any time.
void set_resource_step(ResourceStep step) { resource_step = step != nullptr ? step : read_resources; }

bool RIP_GetTempFileOverflow() {
  IRIP* rip = RIP_instance();
  ITileManager* tiles = rip != nullptr ? rip->GetTileManager() : nullptr;
  // Without a raster instance or tile manager the answer is false, as if nothing had overflowed.
  return tiles != nullptr && tiles->GetTempFileOverflow();
}

bool open_and_read_buffer(const TKdStringUTF8& path, bool revert, bool, canvas** out, short* type_out, bool, bool,
                          bool flag2, bool flag3, bool flag4) {
  *out = nullptr;
  if (path.Length() == 0) return false;

  dbg_printf("\nFile type fixed to PNG in %s @ %s[%d]\n", __FILE__, "open_and_read_buffer", __LINE__);
  // The type doesn't depend on the file's name or content: ft_PNG is the switch consulted, and a
  // file in another format is handed to open_PNG too.
  const short type = kTypePng;
  if (!Feature::Enabled(type_switch(type))) {
    stop_alert(kAlertCannotOpen);
    return false;
  }
  // Set before the file is opened, so the caller sees a type even when reading then fails.
  if (type_out != nullptr) *type_out = type;

  const std::string file_path = static_cast<std::string>(path);
  std::ifstream stream(file_path, std::ios::in | std::ios::binary);
  if (!stream.is_open()) {
    char line[1200];
    std::snprintf(line, sizeof line, "File open(%s) failed in %s @ %s[%d]", file_path.c_str(), "FileIO",
                  "open_and_read_buffer", 4186);
    error(line);
    return false;
  }
  if (stream.fail()) return false;

  canvas* c = nullptr;
  switch (type) {
    case kTypePng: c = open_PNG(stream, path, revert, flag2, flag3, flag4); break;
    case kTypeJpeg: c = open_JPEG(path, revert, flag2, flag3, flag4); break;
    case kTypeTiff: c = open_TIFF(stream, path, revert, flag2, flag3, flag4); break;
    default: break;
  }
  *out = c;
  if (c == nullptr) return false;

  finish_read_canvas(c, path, type);
  return true;
}

void finish_read_canvas(canvas* c, const TKdStringUTF8& path, short type) {
  if (Feature::Enabled("NoLayers")) {
    drop_all(c, false);
    // Done after drop_all, and only when layers are switched off.
    c->attributes &= ~kCruiserHidden;
  }
  c->setFullPathPOSIX(path);
  if (c->file_type != nullptr) c->file_type->SetFileType(type);
  // A resolution of 0 becomes 72, while 0.2 itself is kept: as a float it widens to slightly more
  // than the double 0.2.
  if (static_cast<double>(c->resolution) < kLowestResolution) c->resolution = kDefaultResolution;
}

canvas* read_file(TKdStringUTF8& path, bool revert, bool reopen, bool flag3, bool resolveFriskets, bool reuseReply,
                  bool flag2, bool flag4, bool, TKdStringUTF8* name, TKdStringUTF8*) {
  // An explicit name wins over the one in the path; the search for an open document uses it.
  const TKdStringUTF8 document_name =
      name != nullptr ? *name : (path.Length() == 0 ? TKdStringUTF8() : path.GetFileNameFromPathName());
  const TKdStringUTF8 path_copy = path;
  // The record outlives the call, so that privateData never points at a finished call's stack.
  static GetFilePrivateData private_data;
  // The record is shared by all calls, so each one clears what the last left in it.
  private_data.value16 = 0;
  private_data.value8 = 0;
  privateData = &private_data;
  first_numbered_filename = TKdStringUTF8();

  if (!revert && !reopen) {
    // An open document is brought to the front instead of being read twice. The null returned here
    // is therefore not an error, and callers can't tell it from one by the result.
    if (canvas* open = open_document(path_copy.GetPathFromPathName(), document_name)) {
      if (open != canvas::main_buffer) make_buffer_active(open);
      return nullptr;
    }
    Feature::Enabled("ft_Movies");
  }

  canvas* c = nullptr;
  short type = 0;
  if (!open_and_read_buffer(path_copy, revert, true, &c, &type, resolveFriskets, reuseReply, flag2, flag3, flag4))
    return clean_up(c, revert);
  // Native files skip this step. The third argument tells it whether the file is of the PhotoShop
  // type.
  if (type != kTypeNative && !resource_step(c, nullptr, type == kTypePhotoShop, resolveFriskets, reuseReply))
    return clean_up(c, revert);
  // Checked after the picture and its resources are read, so an overflow during either is caught
  // and the canvas is not handed out.
  if (RIP_GetTempFileOverflow()) {
    stop_alert(kAlertCannotOpen);
    return clean_up(c, revert);
  }

  if (revert) {
    canvas* current = canvas::main_buffer;
    if (current != nullptr) {
      // The picture now matches its file again, so it no longer counts as changed; the updates
      // after this redraw the current canvas and reset its floaters.
      current->changes = false;
      update_void_dispatcher(23, false);
      TnvlEditArea::invalidateBrushGhost();
      flo_reset(true);
      inval_picture_rect(current, nullptr);
    }
  } else {
    c->loaded = 1;
  }

  if (Feature::Enabled("SDIApplication")) {
    // One document at a time. Each close changes the list of open documents: the walk starts again.
    while (canvas* other = other_document(c)) {
      TnvlDocWindow* window = other->GetEditArea()->GetDocWindow();
      // A closed document must leave the list or lose its edit area, otherwise the search would
      // find it again and the loop would not end.
      if (window == nullptr || !window->CloseFile(true)) {
        // When a document can't be closed, the new canvas is given up and that document becomes
        // current. Documents closed in earlier rounds stay closed.
        clean_up(c, revert);
        make_buffer_active(other);
        return nullptr;
      }
    }
  }
  return c;
}
