#include "engine/autopaint/cleanup/engine_cleanup.h"

#include <string>

#include "engine/autopaint/interface/engine_interface.h"
#include "engine/autopaint/startup/brush_engine_startup.h"
#include "engine/autopaint/styles/smart_strokes_style.h"
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/pens/bristles.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/sm_memory.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/display/transfer_curve.h"
#include "engine/picture/model/painting_buffers.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/model/shape_creation.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/tiles/tile_manager.h"
#include "engine/picture/views/edit_area.h"
#include "engine/picture/views/view_operations.h"
#include "engine/readers/files/resource_dictionaries.h"

namespace {

constexpr const char* kFunction = "dozovCleanupAutotinvoloLibrary";
constexpr SInt32 kTileMemoryToFree = 134217728;  // 128 MiB

// Runs one guarded step: an exception prints its diagnostic line and is swallowed.
template <class Step>
void guarded(int number, Step&& step, const char* what = "delete") {
  try {
    step();
  } catch (...) {
    const std::string line =
        std::string(what) + " exception in " + __FILE__ + " @ " + kFunction + "[" + std::to_string(number) + "]";
    diagnostic_line(line.c_str());
  }
}

// Closes a document: its window goes with the canvas; a canvas without a window is disposed alone.
void close_document(canvas* c) {
  if (c == nullptr) return;
  if (c->GetEditArea() != nullptr) {
    close_document_window(c->GetEditArea());
    return;
  }
  if (c->link.next != nullptr) {
    remqueue(&c->link);
    c->link.next = c->link.prev = nullptr;
  }
  dispose_picture(c);
}

// The painted canvas first (its clone-source canvas goes with it), then every other open document.
void close_documents() {
  canvas* painted = dozov_Canvas;
  dozov_Canvas = nullptr;
  close_document(painted);
  while (!emptyqueue(&buffers)) close_document(owner_of<canvas>(buffers.next));
  canvas::main_buffer = nullptr;
  clone_source = nullptr;
  clear_drawing_buffer();
  TnvlEditArea::SetCurrent(nullptr);
}

}  // namespace

void dozovCleanupAutotinvoloLibrary() {
  guarded(215, [] { dispose_brush(); }, "dispose_brush()");                          // 1
  guarded(222, [] { ColorConverter::CleanupMemory(); });                             // 2
  // The documents are closed below, so what the released tiles hold is dropped, not saved to the swap file.
  guarded(228, [] { ITileManager::instance()->discard_mem(kTileMemoryToFree); });    // 3
  // 4: the band buffer, compositing rows, shape line buffer and the display's scratch tiles are the
  // application's memory or the tile pool's: forgotten, not freed.
  forget_painting_buffers();

  if (entry_frisket_lines != nullptr)                                                // 5
    guarded(258, [] { DisposeHandle(entry_frisket_lines); entry_frisket_lines = nullptr; });
  if (entry_frisket_pressure != nullptr)                                             // 6
    guarded(267, [] { DisposeHandle(entry_frisket_pressure); entry_frisket_pressure = nullptr; });
  if (entry_frisket != nullptr) {
    if (entry_frisket->points != nullptr)                                            // 7
      guarded(277, [] { DisposeHandle(entry_frisket->points); entry_frisket->points = nullptr; });
    guarded(285, [] { delete entry_frisket; entry_frisket = nullptr; });             // 8
  }

  guarded(294, [] { RIP_cleanupTiles(); });                                          // 9
  guarded(300, [] { brush_terminate(); });                                           // 10

  // 11-32: the brush classes, entry 0 first, then their table.
  static constexpr int kBrushGuards[kBrushTypeCount] = {309, 318, 328, 338, 348, 358, 368, 378, 388, 398, 408,
                                                        418, 427, 436, 445, 454, 463, 472, 481, 490, 499, 508};
  if (fBrushes != nullptr) {
    for (int i = 0; i < kBrushTypeCount; ++i) {
      if (fBrushes[i] == nullptr) continue;
      guarded(kBrushGuards[i], [i] {
        delete fBrushes[i];
        fBrushes[i] = nullptr;
      });
    }
  }
  if (fBrushes != nullptr)                                                           // 33
    guarded(529, [] { SMmfree(reinterpret_cast<char*>(fBrushes)); fBrushes = nullptr; });
  if (fBrushGlobals != nullptr)                                                      // 34
    guarded(539, [] { delete fBrushGlobals; fBrushGlobals = nullptr; });

  // The documents live in the tile pool: they go before it does, and nothing keeps pointing at them.
  guarded(545, [] { close_documents(); });
  guarded(547, [] { ITileManager::finalize(); });                                    // 35
  if (shape_defaults != nullptr)                                                     // 36
    guarded(556, [] { shape_defaults->Release(); shape_defaults = nullptr; });

  dictionary = nullptr;                                                              // 37
  h_tree = nullptr;
  dispose_grain();                                                                   // 38

  if (bristles != nullptr)                                                           // 39
    guarded(605, [] { DisposePtr(bristles); bristles = nullptr; });
  if (transfer_table_red != nullptr)                                                 // 40
    guarded(615, [] {
      DisposePtr(reinterpret_cast<Ptr>(transfer_table_red));
      // The other three tables are quarters of the same block.
      transfer_table_red = transfer_table_green = transfer_table_blue = transfer_table_alpha = nullptr;
    });
  guarded(623, [] { SmartStrokesStylesList::cleanupMemory(); });                    // 41
}
