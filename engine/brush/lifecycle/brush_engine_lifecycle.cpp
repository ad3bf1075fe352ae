/*
 * Keeps the brush engine's work buffers as one set of globals: allocate_brush_buffers frees the
 * old set, reads the sizes through glbTinvolo and leaves either every buffer allocated or every
 * pointer null. The templates below share one convention, that a null pointer means nothing is
 * held, which lets a half-finished allocation be undone by the same release_all that starts a new
 * one. The subtractive test only reads the current definition, and init_parsing fills a lookup
 * table that has to exist before tokenset is indexed.
 */
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"

#include <new>

#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/rip_memory.h"

IRIP* rip = nullptr;

UInt32* clone_buf2 = nullptr;
UInt32* wellbuf = nullptr;
UInt32* wellbuf2 = nullptr;
UInt32* wellbuf_depth = nullptr;
UInt32* wellbuf2_depth = nullptr;
UInt8* grain_buf_1 = nullptr;
UInt8* grain_buf_2 = nullptr;
UInt32** clone_buffers = nullptr;
UInt32** clone_composite_buffers = nullptr;
UInt8** grain_buffers = nullptr;

UInt8* tokenset = nullptr;

namespace {
constexpr SInt16 kAlertOutOfMemory = 11;
}  // namespace


namespace {

// Takes the pointer by reference so that the global itself becomes null and a later release_all
// can't dispose of the same block twice.
template <typename T>
void release(T*& block) {
  DisposePtr(reinterpret_cast<Ptr>(block));
  block = nullptr;
}

// The array doesn't record its length, so threads has to be the count it was allocated with. The
// blocks go first, because their addresses are held only in the array.
template <typename T>
void release_per_thread(T**& array, int threads) {
  if (array == nullptr) return;
  for (int i = 0; i < threads; ++i) release(array[i]);
  delete[] array;
  array = nullptr;
}

void release_all(int threads) {
  release(clone_buf2);
  release(wellbuf);
  release(wellbuf2);
  release(wellbuf_depth);
  release(wellbuf2_depth);
  release(grain_buf_1);
  release(grain_buf_2);
  release_per_thread(clone_buffers, threads);
  release_per_thread(clone_composite_buffers, threads);
  release_per_thread(grain_buffers, threads);
}

// A block of `count` elements, or null when the size is negative, beyond 32 bits or cannot be had.
// An empty buffer still gets a block, so a null buffer always means failure.
template <typename T>
bool allocate(T*& block, SInt64 count) {
  const SInt64 bytes = (count > 0 ? count : 1) * static_cast<SInt64>(sizeof(T));
  // The limit is tested on the 64-bit size before the cast to SInt32, which would otherwise change
  // a larger value. For 4-byte elements the highest count that passes is 536,870,911.
  block = bytes <= INT32_MAX ? reinterpret_cast<T*>(FullNewPtr(static_cast<SInt32>(bytes))) : nullptr;
  return block != nullptr;
}

template <typename T>
bool allocate_per_thread(T**& array, int threads, SInt64 count) {
  // The trailing parentheses set every slot to null, so the slots can be released even when no
  // block was obtained for them.
  array = new (std::nothrow) T*[threads]();
  if (array == nullptr) return false;
  bool ok = true;
  // The call stands before ok, so the remaining slots are still tried after one has failed.
  for (int i = 0; i < threads; ++i) ok = allocate(array[i], count) && ok;
  return ok;
}

}  // namespace

bool allocate_brush_buffers() {
  const int threads = omp_get_max_threads_t<int>();
  // Freeing first means the old and new sets are never held together, so pointers taken from these
  // globals earlier are invalid after this call.
  release_all(threads);
  const SInt64 h = *glbTinvolo.clone_buf_height;
  const SInt64 w = *glbTinvolo.clone_buf_width;
  const Rect& r = *glbTinvolo.wellbuf_rect;
  // Each edge is widened before subtracting, so the area is computed in 64 bits: top 10, bottom
  // 110, left 0 and right 200 give 100 * 200 = 20000.
  const SInt64 a = (static_cast<SInt64>(r.bottom) - r.top) * (static_cast<SInt64>(r.right) - r.left);
  bool ok = allocate(clone_buf2, h * w);
  // From here on the first failure skips the remaining allocations, whose pointers stay null from
  // the release above.
  ok = ok && allocate(wellbuf, a);
  ok = ok && allocate(wellbuf2, a);
  ok = ok && allocate(wellbuf_depth, a);
  ok = ok && allocate(wellbuf2_depth, a);
  ok = ok && allocate(grain_buf_1, (h + 2) * (w + 2));
  ok = ok && allocate(grain_buf_2, h * w);
  ok = ok && allocate_per_thread(clone_buffers, threads, h * w);
  ok = ok && allocate_per_thread(clone_composite_buffers, threads, 4 * w + 2);
  ok = ok && allocate_per_thread(grain_buffers, threads, w);
  if (ok) return true;
  release_all(threads);
  glbFunc.stop_alert(kAlertOutOfMemory);
  mark_built_brush_changed();
  return false;
}


// The order of the tests matters: pen_type is consulted only when the brush is neither an image
// hose nor computed. A plain brush of pen type 19 answers true, one of type 4 false.
bool brush_is_subtractive() {
  const BrushDefinition& d = engine_bdef();
  if (d.stroke_type == kStrokeImageHose) return false;
  if (d.is_computed_brush()) return d.dab_type == kDabRendered && d.brush_source == kSourcePatternOpacity;
  switch (d.pen_type) {
    case 3: case 6: case 9: case 10: case 19: case 20: case 21: case 22: case 23: case 24:
    case 35: case 36: case 37: case 38: case 39:
      return true;
    default:
      return false;
  }
}

unsigned char* set_stroke(unsigned char* stroke) { return stroke; }

bool init_parsing() {
  if (tokenset == nullptr) tokenset = new (std::nothrow) UInt8[256];
  if (tokenset == nullptr) return false;
  for (int c = 0; c < 256; ++c) {
    // Bytes that no case below claims keep class 49, among them 0, 13 and everything above 127.
    // For example '7' gets 2, '<' gets 26 and '!' stays 49.
    UInt8 k = 49;
    if ((c >= 1 && c <= 12) || (c >= 14 && c <= 32)) k = 0;
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') k = 1;
    else if (c >= '0' && c <= '9') k = 2;
    else {
      switch (c) {
        case '+': k = 3; break;
        case '=': k = 4; break;
        case '-': k = 5; break;
        case '*': k = 6; break;
        case '/': k = 7; break;
        case '(': k = 8; break;
        case ')': k = 9; break;
        case '%': k = 11; break;
        case '[': k = 12; break;
        case ']': k = 13; break;
        case '&': k = 14; break;
        case '|': k = 15; break;
        case '>': k = 22; break;
        case '<': k = 26; break;
        case ';': k = 47; break;
        case ',': k = 48; break;
        case '"': k = 50; break;
        case '\'': k = 51; break;
        default: break;
      }
    }
    tokenset[c] = k;
  }
  return true;
}
