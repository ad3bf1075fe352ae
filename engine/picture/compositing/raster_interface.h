// The raster interface: the one object through which the picture model and the brush engine reach
// the raster services. It has no fields; its state (the current layer merge) is static.
#pragma once

#include "engine/foundation/types.h"
#include "engine/picture/compositing/tracing_view.h"
#include "engine/picture/raster/raster_colour.h"

#include <cstddef>

class IPictureDatabase;
class ITileManager;
class IRandomData;
// Element type of a picture database (pixels, depth, float planes, dye words).
enum tile_data_type : UInt8;

// A merge procedure: merges count pixels of a layer row onto the backdrop row beneath it, in place.
using MergeProc = void (*)(UInt32* backdrop, const UInt32* layer, SInt16 count);
// Position hook of the current merge mode: the picture position of the next row's first pixel.
using CombineCoordsProc = void (*)(SInt32 x, SInt32 y);

class IRIP {
 public:
  // Merge state, rewritten by every float_combine_setup.
  static UInt16 float_combine_opacity;
  static MergeProc float_combine_proc;
  static CombineCoordsProc set_combine_coords;

  // Picture databases. The first form builds a database of the given element type and range; the
  // second copies fill, type and range from a template. The object is returned even when building
  // failed (it is then not valid).
  IPictureDatabase* CreatePictureDatabase(SInt16 width, SInt16 height, UInt32 fill,
                                          tile_data_type kind, double min, double max);
  IPictureDatabase* CreatePictureDatabase(SInt16 width, SInt16 height,
                                          IPictureDatabase* model);

  void SetFloatCombineOpacity(UInt16 opacity) { float_combine_opacity = opacity; }
  UInt16 GetFloatCombineOpacity() const { return float_combine_opacity; }
  MergeProc GetFloatCombineProc() const { return float_combine_proc; }
  // Calls the current mode's position hook, when it has one. Callers pass the picture position of
  // a row's first pixel before fetching the procedure and merging that row.
  void SetCombineCoordinates(SInt32 x, SInt32 y) {
    if (set_combine_coords) set_combine_coords(x, y);
  }

  // Chooses and installs the merge procedure for one layer (see merge_procs.h).
  void float_combine_setup(UInt16 opacity, bool view_mask, SInt16 mode, bool item_protect,
                           bool item_inverted, bool image_protect, bool image_inverted,
                           bool alpha);

  ITileManager* GetTileManager();
  IRandomData* GetRandomData();
  UInt64 GetTotalMemForApp();

  // Tables of the dye and gel-cover merges: 256 absorptions and density_length densities.
  void SetAbsorbtionDensityTables(const SInt16* absorption, const UInt8* density,
                                  size_t density_length = kHostDensityTableLength);

  // Start-up of the raster engine: its random data, its transfer tables, then the tile pool's budget
  // and swap table. False when the tables or the pool's table cannot be had.
  bool init();
  // The tracing-paper blend for 2, 3, 4 or 5 sources; null for any other number.
  TracingViewProc get_view_tracing(SInt16 step);
  // Keeps the host's error reporter (nothing in the raster engine calls it).
  void SetReportRipErrorCallback(void (*callback)(SInt16));
};

// The single raster interface.
IRIP* RIP_instance();

// C entries of the start-up members, on the single object.
bool RIP_init();
TracingViewProc RIP_get_view_tracing(SInt16 step);
void RIP_SetReportRipErrorCallback(void (*callback)(SInt16));

// Free-function form of IRIP::float_combine_setup on the single object.
void RIP_float_combine_setup(UInt16 opacity, bool view_mask, SInt16 mode, bool item_protect,
                             bool item_inverted, bool image_protect, bool image_inverted,
                             bool alpha);
