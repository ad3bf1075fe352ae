/*
 * Applies a document's resources to its canvas in a fixed sequence, either copying a few bytes
 * directly or passing a handle or byte cursor to an unpacker. A scope-bound owner fetches each
 * record and disposes of its handle, so pointers taken from it are good only inside the step that
 * fetched it. Friskets are settled early because that step alone can stop the read; the paper
 * colour and texture have been replaced by then, while annotations, guides and tiles are still
 * untouched. The frisket answer and the main buffer used for mosaic tiles pass through globals
 * rather than parameters.
 */
#include "engine/readers/resources/resource_reading.h"

#include <cstring>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/media/impasto/emap.h"
#include "engine/media/impasto/impasto_lighting.h"
#include "engine/panels/mosaic_table.h"
#include "engine/panels/rulers_guides.h"
#include "engine/picture/model/paper_colour.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/annotations.h"
#include "engine/picture/selection/friskets.h"
#include "engine/readers/resources/resource_byte_order.h"
#include "engine/readers/resources/resource_stream.h"
#include "engine/readers/resources/resource_tags.h"

SInt16 convert_paths_reply = 0;
UInt8 fbez_data_loss = 0;

TKdStringUTF8 read_note(RIFF_IO_Block*) { return TKdStringUTF8(); }

void swap_packed_emap_impasto(packed_emap_impasto*) {}

namespace {

// A resource of id 0 fetched for the read; its handle is released with it unless taken.
class Resource {
 public:
  // The member initialisers run before this body, so a fetch that finds nothing leaves a null
  // handle and a size of 0.
  Resource(RIFF_IO_Block* block, OSType type) { handle_ = ri_GetResource(block, type, 0, nullptr, nullptr, &size_); }
  // Also runs with a null handle, after take() or a fetch without a result, so DisposeHandle has
  // to accept null.
  ~Resource() { DisposeHandle(handle_); }
  // A copy would dispose of the same handle a second time.
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  Handle handle() const { return handle_; }
  // Dereferences the handle, so test the object with operator bool first; the same holds for
  // bytes().
  char* data() const { return *handle_; }
  const UInt8* bytes() const { return reinterpret_cast<const UInt8*>(*handle_); }
  SInt32 size() const { return size_; }
  // The handle is the caller's from now on.
  Handle take() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  Handle handle_ = nullptr;
  SInt32 size_ = 0;
};

// Copies the two bytes because a record gives no promise of alignment; the value is taken in host
// order, so any swap must come first.
UInt16 Word(const UInt8* p) {
  UInt16 v;
  std::memcpy(&v, p, 2);
  return v;
}

// The friskets of the document: by the reply to the question whether their paths become shapes, or the
// frisket bounds reset when the document has none. False when the reply cancels the read.
bool resolve_friskets(canvas* c, RIFF_IO_Block* block, bool resolveFriskets, bool reuseReply) {
  // Only the record's presence matters here: the temporary releases its handle at the end of this
  // statement.
  const bool stored = static_cast<bool>(Resource(block, FourCC("FSKT")));
  // The two branches leave mixed cases alone: a stored record with an empty queue, or a filled
  // queue without a record, changes nothing.
  if (stored && !emptyqueue(&c->friskets) && resolveFriskets) {
    // A fresh answer is 0 or 1, so the cancelling case 2 is reached only with a reused reply.
    if (!reuseReply) convert_paths_reply = ask_to_convert_paths_to_shapes() ? 1 : 0;
    switch (convert_paths_reply) {
      case 1:
        // Cleared first, so that the alert below reports this conversion and not an earlier one.
        fbez_data_loss = 0;
        convert_frisket_q_to_shapes(&c->friskets, c);
        if (fbez_data_loss) stop_alert(11);
        free_frisket_queue(&c->friskets);
        break;
      case 2:
        free_frisket_queue(&c->friskets);
        return false;
      case 0:
        free_frisket_queue(&c->friskets);
        break;
      default:
        break;
    }
  } else if (!stored && emptyqueue(&c->friskets)) {
    c->marquee_rect = Rect{0, 0, c->height, c->width};
    // The frisket state bytes.
    c->frisket_flag0 = 0;
    c->frisket_flag1 = 0;
    c->mask_selection = 0;
    c->inverted = 0;
    c->positional = 0;
    c->selection_active = 0;
  }
  return true;
}

// The defaults are written before the lookup, so a missing record, or one under the 10 bytes of
// five 16-bit values, leaves wrapping off with type 1.
void read_wrap_around(canvas* c, RIFF_IO_Block* block) {
  c->wraps = 0;
  c->wrap_type = 1;
  c->wrap_offset = 0;
  c->wrap_spare[0] = 0;
  c->wrap_spare[1] = 0;
  Resource wrap(block, FourCC("WRAP"));
  if (!wrap || wrap.size() < 10) return;
  // Not in the tag table, so delivered as stored: its five 16-bit values are converted here.
  ByteSwapper(kSwapToHost, FourCC("WRAP"), static_cast<UInt32>(wrap.size()), wrap.data());
  const UInt8* values = wrap.bytes();
  // Only the low byte survives: a stored 0x0101 gives 1, and 0x0100 gives 0.
  c->wraps = static_cast<UInt8>(Word(values) & 0xFF);
  c->wrap_type = static_cast<SInt16>(Word(values + 2));
  c->wrap_offset = static_cast<SInt16>(Word(values + 4));
  c->wrap_spare[0] = static_cast<SInt16>(Word(values + 6));
  c->wrap_spare[1] = static_cast<SInt16>(Word(values + 8));
}

void read_impasto_lighting(canvas* c, RIFF_IO_Block* block) {
  Resource eimp(block, FourCC("EIMP"));
  if (!eimp || eimp.size() < static_cast<SInt32>(packed_emap_impasto::kSize)) return;
  auto* record = reinterpret_cast<packed_emap_impasto*>(eimp.data());
  swap_packed_emap_impasto(record);
  // The emap is dereferenced next, so a failed creation must end the step here, with show_impasto
  // left as it was.
  if (!create_impasto(c)) return;
  c->emap->unpack_emap_impasto(record);
  c->show_impasto = 1;
}

}  // namespace

bool read_resources(canvas* c, RIFF_IO_Block* block, bool isPhotoShop, bool resolveFriskets, bool reuseReply) {
  c->paper_color = new_picture_paper_color();
  if (block == nullptr) return true;

  if (Resource colour(block, FourCC("PCOL")); colour && colour.size() >= 4)
    std::memcpy(&c->paper_color, colour.data(), 4);

  Resource texture(block, FourCC("FSPG"));
  // Runs without an "FSPG" record too, and then hands over null.
  c->setPaperTexture(texture.take());

  if (!isPhotoShop && !resolve_friskets(c, block, resolveFriskets, reuseReply)) return false;

  // Freed before the lookup, so a document without "ANNO" does not keep the canvas's earlier
  // annotations.
  free_annotations(c);
  if (Resource annotations(block, FourCC("ANNO")); annotations) {
    Resource users(block, FourCC("ANOU"));
    unpack_annotations(c, annotations.handle(), users.handle());
  }

  c->note = read_note(block);

  read_wrap_around(c, block);

  if (!isPhotoShop) {
    free_guides(c);
    if (Resource guides(block, FourCC("GUID")); guides) {
      // The unpacker may move this local cursor; the handle that the destructor releases is
      // unaffected.
      const UInt8* cursor = guides.bytes();
      unpack_guides(c, &cursor, guides.size());
    }
  }

  if (Resource ruler(block, FourCC("RULR")); ruler) {
    const UInt8* cursor = ruler.bytes();
    unpack_ruler_guide_prefs(c, &cursor, ruler.size());
  }

  read_impasto_lighting(c, block);

  // Looked up, not used.
  for (const OSType type : {FourCC("GGIO"), FourCC("APST"), FourCC("LGIO")}) const Resource unused(block, type);

  // Both queues are set up even when no "MOSA" record follows, so they are empty rather than
  // undefined.
  initqueue(&c->mosaic_tiles);
  initqueue(&c->mosaic_attributes);
  if (Resource mosaic(block, FourCC("MOSA")); mosaic) {
    canvas* const active = canvas::main_buffer;
    canvas::main_buffer = riff_main_buffer;
    const UInt8* cursor = mosaic.bytes();
    unpack_mosaic_tiles(c, &cursor, mosaic.size());
    canvas::main_buffer = active;
  }
  return true;
}
