// The host tables: every slot filled, host variables seen live, the function table copied, the neutral
// hooks and the grain-row copy.
#include <cstring>

#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/tests/brush_engine_fixture.h"

namespace {

using brush_test::BrushEngineTest;
using brush_test::RecordedAlerts;

// Checks the two tables that join the brush engine to its host: glbTinvolo, which holds pointers
// to host variables, and glbFunc, which holds host functions. Slots copies a table into a vector
// of pointers so that a test can walk it by index, which works only while the table consists of
// pointer-sized members. The remaining tests write through the slots, call the hooks and compare
// the results. The tables and the grain and clone variables are globals shared between tests, so a
// test that changes them puts them back before it ends.
template <typename Table>
std::vector<const void*> Slots(const Table& table) {
  std::vector<const void*> slots(sizeof(Table) / sizeof(void*));
  std::memcpy(slots.data(), &table, sizeof(Table));
  return slots;
}

TEST_F(BrushEngineTest, EveryContextSlotIsFilledExceptTheFourNullOnes) {
  const auto slots = Slots(glbTinvolo);
  ASSERT_EQ(slots.size(), 69u);
  for (size_t i = 0; i < slots.size(); ++i) {
    // The comparison works both ways: a null in another slot fails, and so does a value in one of
    // these four. The size is asserted first, because these indexes mean something only for a
    // table of 69 slots.
    const bool null_by_design = i == 0 || i == 1 || i == 27 || i == 41;
    EXPECT_EQ(slots[i] == nullptr, null_by_design) << "context slot " << i;
  }
}

TEST_F(BrushEngineTest, EveryFunctionSlotHoldsAFunction) {
  const auto slots = Slots(glbFunc);
  ASSERT_EQ(slots.size(), 82u);
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_NE(slots[i], nullptr) << "function slot " << i;
}

TEST_F(BrushEngineTest, BrushStatePointerIsContextSlot63AndTheHostRecord) {
  EXPECT_EQ(pBSR, glbTinvolo.BSR);
  // The slot must hold the address of the host's own record. With a copy, engine writes to the
  // brush state would not reach the host.
  EXPECT_EQ(pBSR, &BSR);
  EXPECT_EQ(glbTinvolo.bdef, &bdef);
  EXPECT_EQ(glbTinvolo.built_bdef, &built_bdef);
}

TEST_F(BrushEngineTest, HostVariablesAreSeenLiveThroughTheirSlots) {
  const SInt16 saved = clone_max;
  clone_max = 3;
  EXPECT_EQ(*glbTinvolo.clone_max, 3);
  *glbTinvolo.clone_max = 4;  // an engine write reaches the host
  EXPECT_EQ(clone_max, 4);
  clone_max = saved;
  bdef.radius = 17.5f;
  EXPECT_EQ(glbTinvolo.bdef->radius, 17.5f);
  EXPECT_EQ(*glbTinvolo.vpower, 91012);
  EXPECT_EQ(*glbTinvolo.vscale, 262144);
}

TEST_F(BrushEngineTest, AFunctionReplacedInTheHostTableAfterBEInitIsNotSeen) {
  // Local copies are handed to BEInit so that the change to functions below cannot touch glbFunc
  // directly.
  TinvoloGlobalContext context = glbTinvolo;
  TinvoloGlobalFunctions functions = glbFunc;
  BEInit(context, functions);
  const auto installed = glbFunc.GetDirectionalGrain;
  functions.GetDirectionalGrain = [] { return UInt8{7}; };
  // glbFunc still holds the old pointer, so BEInit took the table by value.
  EXPECT_EQ(glbFunc.GetDirectionalGrain, installed);
  EXPECT_EQ(glbFunc.GetDirectionalGrain(), 0);
  BEInit(context, functions);  // the next BEInit takes it
  EXPECT_EQ(glbFunc.GetDirectionalGrain(), 7);
  // The second BEInit left the lambda in glbFunc, so the engine is set up again before another
  // test uses the table.
  InitBrushEngine();
}

TEST_F(BrushEngineTest, NeutralHooksAnswerTheNeutralResult) {
  EXPECT_EQ(glbFunc.save_tile_for_undo(nullptr, 1, 2, 1, 0), 0);
  EXPECT_EQ(glbFunc.load_oil_wells(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(glbFunc.sample_start_color(), 0);
  EXPECT_EQ(glbFunc.start_color_at(10, 20), 0u);
  EXPECT_EQ(glbFunc.get_draw_style_brush_value(), 0);
}

TEST_F(BrushEngineTest, StopAlertSlotReportsTheNumberAndReturns) {
  EXPECT_EQ(glbFunc.stop_alert(292), 0);
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0], (std::pair<SInt16, SInt16>{1, 292}));
}

TEST_F(BrushEngineTest, GrainRowSlotCopiesTheWrappedRow) {
  // A 5 x 3 grain with a row stride of 6: byte (r, c) = 10 r + c.
  UInt8 bytes[18] = {};
  // Column 5 of each row is padding and stays 0. A copy that wrapped at the stride of 6 instead of
  // the width of 5 would deliver that 0.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) bytes[r * 6 + c] = static_cast<UInt8>(10 * r + c);
  // grain_body points to a pointer to the bytes, so block has to live as long as the hook may read
  // it.
  UInt8* block = bytes;
  UInt8** const saved_body = grain_body;
  const SInt16 saved[3] = {grain_ncols, grain_nrows, grain_x_ncols};
  grain_body = &block;
  grain_ncols = 5;
  grain_nrows = 3;
  grain_x_ncols = 6;
  struct Case {
    SInt16 row, column, count;
    std::vector<UInt8> expected;
  };
  const Case cases[] = {
      {1, 3, 4, {13, 14, 10, 11}},        // wraps at the width: columns 3, 4, 0, 1
      {4, -1, 3, {14, 10, 11}},           // row 4 is row 1; column -1 is column 4
      {2, 0, 7, {20, 21, 22, 23, 24, 20, 21}},
  };
  for (const Case& c : cases) {
    // The filler 0xEE is not a grain value here, so a byte the hook leaves unwritten shows up in
    // the comparison.
    std::vector<UInt8> out(c.count, 0xEE);
    glbFunc.get_grain_row(c.row, c.column, c.count, out.data());
    EXPECT_EQ(out, c.expected) << "row " << c.row << " column " << c.column;
  }
  // Without a grain the hook must still write the whole row, as zeros over the filler.
  grain_body = nullptr;
  std::vector<UInt8> out(3, 0xEE);
  glbFunc.get_grain_row(0, 0, 3, out.data());
  EXPECT_EQ(out, (std::vector<UInt8>{0, 0, 0}));
  grain_body = saved_body;
  grain_ncols = saved[0];
  grain_nrows = saved[1];
  grain_x_ncols = saved[2];
}

}  // namespace
