/*
 * Runs set_pen_type against a second, table-driven model of what it should install. The call reads
 * the brush definition, the preferences, the selected mask and the drawing picture, and its
 * results land in global procedure pointers and bdef.wet. For each situation a test arranges the
 * inputs, overwrites the outputs with marker procedures, makes the call and compares a snapshot of
 * the globals with expected(). Narrower tests cover a start from empty pointers, the depth well
 * and the numbering of the pen codes. The globals outlive each test, so the fixture's TearDown
 * puts them back.
 */
#include "engine/core/engine_globals.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_prefs.h"
#include "engine/brush/store/store_procs.h"
#include "engine/brush/walk/tile_workers.h"
#include "engine/media/impasto/depth_methods.h"
#include "engine/methods/cloning/warp_procs.h"
#include "engine/methods/dispatch/method_dispatch.h"
#include "engine/methods/drop/drop.h"
#include "engine/methods/pixel/bandpass_methods.h"
#include "engine/methods/pixel/clone_methods.h"
#include "engine/methods/pixel/cover_methods.h"
#include "engine/methods/pixel/eraser_colorize_methods.h"
#include "engine/methods/pixel/mask_methods.h"
#include "engine/methods/pixel/subtractive_methods.h"
#include "engine/methods/pixel/wet_methods.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <vector>

namespace {

// The previous brush's procedures, so that "unchanged" can be told from a new value.
void previous_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void previous_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
// Has the same signature as previous_warp but is a function of its own, so a pointer written to
// the wrong one of the two slots compares unequal.
void previous_vector(VectorBrushMessage*, BrushStateRec*) {}
void previous_warp(VectorBrushMessage*, BrushStateRec*) {}
void previous_depth_store(pen_header*, Point, SInt32*, picture*, BrushStateRec*) {}
void previous_depth_tile(pen_header*, Point, tileinfo*, picture*, BrushStateRec*) {}
void previous_depth_vector(VectorBrushMessage*, BrushStateRec*) {}

// A snapshot of what set_pen_type writes. kPrevious and installed() fill it by position, and
// neighbours such as method and warp share a type, so reordering the fields would compile and
// silently mix up the slots.
struct Procs {
  StoreProc store;
  TileProc tile;
  VectorProc method;
  VectorProc warp;
  StoreProc depth_store;
  TileProc depth_tile;
  VectorProc depth_method;
  UInt8 wet;
};

// Procedures are compared by address. A field added to Procs has to be added here too, or a
// difference in it goes unnoticed.
bool operator==(const Procs& a, const Procs& b) {
  return a.store == b.store && a.tile == b.tile && a.method == b.method && a.warp == b.warp &&
         a.depth_store == b.depth_store && a.depth_tile == b.depth_tile && a.depth_method == b.depth_method &&
         a.wet == b.wet;
}

struct Row {
  StoreProc store;
  TileProc tile;
  VectorProc method;
};

// The mask table: codes and the row they install.
struct MaskRow {
  // An initializer_list does not own its elements. The codes stay valid because kMaskTable is
  // brace-initialized at namespace scope, which gives the backing arrays static lifetime; a
  // MaskRow built inside a function and returned would dangle.
  std::initializer_list<int> codes;
  Row row;
};
// Codes 1 to 37 each occur in exactly one row. Codes 38 and 39 occur in none, so under a mask
// expected() leaves them with the three nop procedures, as it does unknown codes.
const MaskRow kMaskTable[] = {
    {{1, 13, 29}, {pen_mask_store, regular_mask_tile, flat_mask_overwrite}},
    {{2, 11, 16, 17, 18, 19, 20, 25, 26, 27, 28, 34}, {pen_mask_store, regular_mask_tile, pen_mask}},
    {{3}, {pen_mask_store, regular_mask_tile, pen_subtractive_mask}},
    {{4, 5, 32}, {pen_mask_store, grain_mask_tile, grain_pen_opacity_mask}},
    {{6}, {pen_mask_store, grain_mask_tile, grain_pen_subtractive_mask}},
    {{7, 31}, {pen_mask_store, grain_mask_tile, grain_threshold_overwrite_mask}},
    {{8, 12, 14, 30}, {pen_mask_store, grain_mask_tile, grain_bandpass_opacity_mask}},
    {{9}, {pen_mask_store, grain_mask_tile, grain_bandpass_subtractive_mask}},
    {{10}, {pen_mask_store, regular_mask_tile, bandpass_subtractive_mask}},
    {{15}, {pen_mask_store, regular_mask_tile, mask_eraser}},
    {{21}, {pen_mask_store, grain_mask_tile, grain_threshold_subtractive_mask}},
    {{22, 23, 24}, {wet_store, grain_wet_tile, vector_nop}},
    {{33}, {pen_mask_store, regular_mask_tile, pen_zbuf_mask}},
    {{35, 36, 37}, {pen_store, grain_tile, vector_nop}},
};

// The colour table with the directional-grain switch off (the grain store is pen_store). A null entry is
// "unchanged"; codes 1, 5 and 8 give a second row for a pixel well.
struct ColourRow {
  int code;
  Row row;
  // An empty row has a null store, which expected() reads as "no variant for a pixel well".
  Row with_well;
  // Set for codes 11 to 14, where the clone type picks the warp procedure. Code 18 also uses
  // clone_store but expects a null warp.
  bool clone_warp;
};
const ColourRow kColourTable[] = {
    {1, {pen_store, regular_tile, flat_overwrite}, {pen_store, regular_clone_tile, clone_flat_overwrite}, false},
    {2, {pen_store, regular_tile, pen_opacity}, {}, false},
    {3, {pen_store, regular_tile, pen_subtractive}, {}, false},
    {4, {pen_store, grain_tile, grain_flat_opacity}, {}, false},
    {5, {pen_store, grain_tile, grain_pen_opacity}, {pen_store, grain_clone_tile, grain_clone_opacity}, false},
    {6, {pen_store, grain_tile, grain_pen_subtractive}, {}, false},
    {7, {pen_store, grain_tile, grain_threshold_overwrite}, {}, false},
    {8, {pen_store, grain_tile, grain_bandpass_opacity}, {pen_store, grain_clone_tile, grain_clone_bandpass_opacity}, false},
    {9, {pen_store, grain_tile, grain_bandpass_subtractive}, {}, false},
    {10, {pen_store, regular_tile, bandpass_subtractive}, {}, false},
    {11, {clone_store, regular_clone_tile, clone_pen_opacity}, {}, true},
    {12, {clone_store, grain_clone_tile, grain_clone_opacity}, {}, true},
    {13, {clone_store, regular_clone_tile, clone_flat_overwrite}, {}, true},
    {14, {clone_store, grain_clone_tile, grain_clone_bandpass_opacity}, {}, true},
    {15, {pen_store, regular_tile, pen_eraser}, {}, false},  // on the canvas or keeping transparency
    {16, {pen_store, regular_tile, mask_colorize}, {}, false},
    {17, {drop_store, nullptr, nullptr}, {}, false},
    {18, {clone_store, drop_clone_tile, nullptr}, {}, false},
    {19, {pen_store, regular_tile, pen_remove_density}, {}, false},
    {20, {pen_store, regular_tile, pen_increase_density}, {}, false},
    {21, {pen_store, grain_tile, grain_threshold_subtractive}, {}, false},
    {22, {wet_store, grain_wet_tile, grain_wet_subtractive}, {}, false},
    {23, {wet_store, grain_wet_tile, wet_remove_density}, {}, false},
    {24, {wet_store, grain_wet_tile, wet_subtractive}, {}, false},
    {25, {drop_store, nullptr, nullptr}, {}, false},
    {26, {drop_store, nullptr, nullptr}, {}, false},
    {27, {drop_store, nullptr, nullptr}, {}, false},
    {28, {pen_mask_store, regular_mask_tile, pen_mask}, {}, false},
    {29, {pen_mask_store, regular_mask_tile, flat_mask_overwrite}, {}, false},
    {30, {pen_mask_store, grain_mask_tile, grain_bandpass_opacity_mask}, {}, false},
    {31, {pen_mask_store, grain_mask_tile, grain_threshold_overwrite_mask}, {}, false},
    {32, {pen_mask_store, grain_mask_tile, grain_pen_opacity_mask}, {}, false},
    {33, {pen_mask_store, regular_mask_tile, pen_zbuf_mask}, {}, false},
    {34, {pen_store, grain_tile, grain_colorize}, {}, false},
    {35, {digital_wet_store, grain_digital_wet_tile, grain_digital_wet_subtractive}, {}, false},
    {36, {digital_wet_store, grain_digital_wet_tile, digital_wet_remove_density}, {}, false},
    {37, {digital_wet_store, grain_digital_wet_tile, digital_wet_diffuse_subtractive}, {}, false},
    {38, {digital_wet_store, grain_digital_wet_tile, grain_digital_wet_subtractive}, {}, false},
    {39, {digital_wet_store, grain_digital_wet_tile, grain_marker_opacity}, {}, false},
};

// What stays of the previous brush, before the call.
const Procs kPrevious = {previous_store, previous_tile, previous_vector, previous_warp,
                         previous_depth_store, previous_depth_tile, previous_depth_vector, 7};

struct Situation {
  int code;
  // Kinds 1 to 4 choose the mask table; -1, 0 and 5 all take the colour path.
  int mask_kind;  // -1: no active canvas
  bool eraser;
  int impasto;
  int clone;
  bool pixel_well;
  int target;  // 0 the canvas, 1 a layer, 2 a layer with preserve transparency on
};

// The expected variables, from the dispatch tables (depth well off: no drawing picture has depth).
Procs expected(const Situation& s) {
  Procs p = kPrevious;
  // Warp and depth method are cleared on every path, whereas the depth store and depth tile keep
  // the previous brush's values unless a later step replaces them.
  p.warp = nullptr;
  p.depth_method = nullptr;
  // Set ahead of the mask branch, so code 23 expects 1 with or without a selected mask.
  p.wet = s.code >= 22 && s.code <= 24 ? 1 : 0;
  auto put = [&p](const Row& r) {
    if (r.store) p.store = r.store;
    if (r.tile) p.tile = r.tile;
    if (r.method) p.method = r.method;
  };
  // The mask path returns before impasto, clone warp and the eraser are looked at. Code 2 with
  // mask kind 1 and an eraser dab therefore expects pen_mask_store, regular_mask_tile and
  // pen_mask, with the depth store still previous_depth_store.
  if (s.mask_kind >= 1 && s.mask_kind <= 4) {
    put({store_nop, tile_nop, vector_nop});  // codes without mask procedures paint nothing
    for (const MaskRow& m : kMaskTable)
      for (int c : m.codes)
        if (c == s.code) put(m.row);
    return p;
  }
  // Types 0 and 6 match no case: the depth store and tile stay as they were and the depth method
  // stays null.
  switch (s.impasto) {
    case 1: p.depth_store = pen_depth_store, p.depth_tile = regular_tile, p.depth_method = vp_pen; break;
    case 2: p.depth_store = pen_depth_store, p.depth_tile = regular_tile, p.depth_method = vp_pen_limit; break;
    case 3: p.depth_store = pen_depth_store, p.depth_tile = grain_tile, p.depth_method = vp_pen_grain; break;
    case 4: p.depth_store = clone_depth_store, p.depth_tile = regular_clone_depth_tile, p.depth_method = vp_clone; break;
    case 5: p.depth_store = clone_depth_store, p.depth_tile = regular_clone_depth_tile, p.depth_method = vp_weaving; break;
    default: break;
  }
  put({store_nop, tile_nop, vector_nop});  // unknown codes paint nothing
  for (const ColourRow& r : kColourTable) {
    if (r.code != s.code) continue;
    // Assigned directly instead of through put(), because put() would skip a null entry and keep
    // the nop set just above. Code 17 thus expects drop_store with previous_tile and
    // previous_vector, while code 40 matches no row and keeps all three nops.
    p.store = r.row.store;
    p.tile = r.row.tile ? r.row.tile : kPrevious.tile;
    p.method = r.row.method ? r.row.method : kPrevious.method;
    if (r.with_well.store && s.pixel_well) put(r.with_well);
    // Clone types 2 to 6 give the affine warp, 7 the bilinear and 8 the perspective one; 0, 1 and
    // 9 give null.
    if (r.clone_warp)
      p.warp = s.clone == 7 ? bilinear_warpproc : s.clone == 8 ? perspective_warpproc
             : s.clone >= 2 && s.clone <= 6 ? affine_warpproc : nullptr;
  }
  // Replaces the pen_eraser row found by the loop, so it must come after it. Only target 1
  // qualifies; a layer that preserves transparency keeps pen_eraser.
  if (s.code == 15 && s.target == 1) put({pen_mask_store, regular_mask_tile, mask_eraser});
  // Overrides the store chosen by the impasto switch but not its tile or method: code 17 with
  // impasto 4 expects drop_depth_store beside regular_clone_depth_tile and vp_clone.
  if (s.code == 17 || (s.code >= 25 && s.code <= 27)) p.depth_store = drop_depth_store;
  // Comes last because an eraser dab beats every colour code. Warp, wet and the depth tile are
  // left alone, so code 22 with an eraser still expects wet to be 1.
  if (s.eraser) {
    p.store = eraser_store, p.tile = eraser_tile, p.method = vector_nop;
    p.depth_store = nullptr, p.depth_method = nullptr;
  }
  return p;
}

// The order here must match the fields of Procs.
Procs installed() {
  return {storeproc, tileproc, vectorproc, warpproc, impastostoreproc, impastotileproc, impastovectorproc, bdef.wet};
}

void set_previous() {
  storeproc = kPrevious.store;
  tileproc = kPrevious.tile;
  vectorproc = kPrevious.method;
  warpproc = kPrevious.warp;
  impastostoreproc = kPrevious.depth_store;
  impastotileproc = kPrevious.depth_tile;
  impastovectorproc = kPrevious.depth_method;
  bdef.wet = kPrevious.wet;
}

class MethodDispatch : public ::testing::Test {
 protected:
  // The globals point at members of the fixture, which die with it, so they are cleared here. The
  // procedure pointers go back to null, and a test can call this in mid-run to get the state
  // before any brush.
  void TearDown() override {
    canvas::main_buffer = nullptr;
    main_drawing_picture = nullptr;
    main_drawing_buffer = nullptr;
    prefs = PrefsRec();
    bdef = BrushDefinition();
    storeproc = nullptr;
    tileproc = nullptr;
    vectorproc = nullptr;
    warpproc = nullptr;
    impastostoreproc = nullptr;
    impastotileproc = nullptr;
    impastovectorproc = nullptr;
  }

  void arrange(const Situation& s) {
    canvas::main_buffer = s.mask_kind < 0 ? nullptr : &canvas_;
    mask_.type = static_cast<UInt8>(s.mask_kind < 0 ? 0 : s.mask_kind);
    canvas_.selected_mask = &mask_;
    main_drawing_buffer = &canvas_;
    // Target 0 makes the drawing picture and the drawing buffer the same object; the other targets
    // draw into layer_ while the buffer stays the canvas.
    main_drawing_picture = s.target == 0 ? static_cast<picture*>(&canvas_) : &layer_;
    prefs.preserve_transparency = s.target == 2 ? 1 : 0;
    bdef = BrushDefinition();
    bdef.pen_type = static_cast<SInt16>(s.code);
    bdef.dab_type = s.eraser ? kDabEraser : kDabCircular;
    bdef.z_drawing_type = static_cast<SInt16>(s.impasto);
    bdef.clone_type = static_cast<UInt8>(s.clone);
    bdef.behavior_flags = s.pixel_well ? kBehaviorTwoDimensionalWell : 0;
    bdef.resat = 0.5f;
  }

  canvas canvas_;
  picture layer_;
  mask_entry mask_;
};

TEST_F(MethodDispatch, InstallsTheTablesProceduresForEverySituation) {
  std::vector<int> codes;
  // Codes -1, 0, 40, 41 and 100 lie outside the tables and exercise the paint-nothing path. The 44
  // codes times 5,880 combinations of the other inputs make 258,720 calls.
  for (int code = -1; code <= 41; ++code) codes.push_back(code);
  codes.push_back(100);
  int failures = 0;
  for (int code : codes)
    for (int mask_kind : {-1, 0, 1, 2, 3, 4, 5})
      for (bool eraser : {false, true})
        for (int impasto = 0; impasto <= 6; ++impasto)
          for (int clone = 0; clone <= 9; ++clone)
            for (bool well : {false, true})
              for (int target : {0, 1, 2}) {
                const Situation s{code, mask_kind, eraser, impasto, clone, well, target};
                arrange(s);
                // Has to follow arrange(), which replaces bdef as a whole and would wipe the
                // marker 7 from bdef.wet. It is repeated for each situation because the globals
                // still hold the last call's results.
                set_previous();
                set_pen_type();
                const Procs got = installed();
                // Every mismatch is counted, but only the first ten are described, which keeps the
                // output readable when one wrong row fails thousands of situations.
                if (!(got == expected(s)) && ++failures <= 10)
                  ADD_FAILURE() << "code " << code << " mask kind " << mask_kind << " eraser " << eraser
                                << " impasto " << impasto << " clone " << clone << " well " << well << " target "
                                << target;
                // Adds to the same count without a message, so a situation with a null pointer can
                // count twice.
                if (!storeproc || !tileproc || !vectorproc) ++failures;
              }
  EXPECT_EQ(failures, 0);
}

TEST_F(MethodDispatch, TheFirstBrushNeverLeavesTheSpanChainEmpty) {
  // Before the first brush every variable is empty; drop codes leave the tile and pixel procedures, and
  // unknown codes install none of their own: each gets procedures that paint nothing.
  for (int code : {0, 17, 18, 25, 38, 40, 100}) {
    // Empties the pointers before every code; otherwise the procedures of the preceding code would
    // satisfy the checks below.
    TearDown();
    bdef.pen_type = static_cast<SInt16>(code);
    set_pen_type();
    EXPECT_NE(storeproc, nullptr) << code;
    EXPECT_NE(tileproc, nullptr) << code;
    EXPECT_NE(vectorproc, nullptr) << code;
    EXPECT_EQ(warpproc, nullptr) << code;
    EXPECT_EQ(impastovectorproc, nullptr) << code;
  }
  TearDown();
  bdef.pen_type = kPenDrop;
  set_pen_type();
  EXPECT_EQ(storeproc, drop_store);
  // Starting from null, the entries a drop code leaves alone become nops. In the table test they
  // keep the previous brush's procedures instead.
  EXPECT_EQ(tileproc, tile_nop);
  EXPECT_EQ(vectorproc, vector_nop);
  EXPECT_EQ(impastostoreproc, drop_depth_store);
}

TEST_F(MethodDispatch, PenAndPenLimitDepthFollowTheDepthWell) {
  // A drawing picture with a valid depth database and a brush that picks up depth uses the depth well.
  IPictureDatabase depth;
  depth.SetValid(true);
  PDBCountedPointer record{&depth, 1};
  layer_.depth_db.counted = &record;
  main_drawing_picture = &layer_;
  bdef.pen_type = kPenOpacity;
  bdef.plow = 0.5f;
  // Both depth types expect the same vp_vector here; they differ only once pickup is off.
  for (SInt16 type : {kZDrawPen, kZDrawPenLimit}) {
    bdef.z_drawing_type = type;
    set_pen_type();
    EXPECT_EQ(impastostoreproc, pen_depth_store);
    EXPECT_EQ(impastotileproc, regular_clone_depth_tile);
    EXPECT_EQ(impastovectorproc, vp_vector);
    EXPECT_EQ(vectorproc, pen_opacity);
  }
  // The loop leaves z_drawing_type at kZDrawPenLimit, which is why vp_pen_limit is expected below.
  // Changing the order of the loop's list changes that expectation.
  bdef.plow = 0;  // no pickup: the plain depth methods
  set_pen_type();
  EXPECT_EQ(impastotileproc, regular_tile);
  EXPECT_EQ(impastovectorproc, vp_pen_limit);
  // layer_ outlives the local depth and record, so the pointer is dropped before they go out of
  // scope.
  layer_.depth_db.counted = nullptr;
}

}  // namespace

TEST(PenTypeList, NamesEachCodeOnceInRisingOrderFromOneToTheLastBuiltInMethod) {
  // Each entry of the list macro expands to its code and a comma, giving the codes in list order;
  // the trailing comma is legal in an initializer.
  const int codes[] = {
#define TINVOLO_PEN_TYPE_CODE(code, name, colour, mask) code,
      TINVOLO_PEN_TYPES(TINVOLO_PEN_TYPE_CODE)
#undef TINVOLO_PEN_TYPE_CODE
  };
  ASSERT_EQ(std::size(codes), 39u);
  // Index 0 must hold 1 and index 38 must hold 39, which rules out gaps, duplicates and reordering
  // in one pass.
  for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(codes[i], static_cast<int>(i) + 1);
  EXPECT_EQ(kPenGrainMarkerOpacity, 39);
  // Built-in codes must stay below the first plug-in code, so the two ranges cannot overlap as the
  // list grows.
  EXPECT_LT(kPenGrainMarkerOpacity, kPenFirstPlugin);
}
