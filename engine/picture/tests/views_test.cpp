/*
 * Checks the view tree, the zoom table and the life of document windows by calling the view code
 * and reading back rectangles, queue lengths and global pointers. The window tests make a canvas,
 * pass it to make_edit_window, which leaves it the current document, and then change, switch or
 * close it. The current document, the current tool and the zoom index are shared state, so the
 * expectations within a test depend on the calls made before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/auto_painting_hooks.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/foundation/panels/tool_selector.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/picture/tests/view_fixture.h"

using Ombrix::Tinvolo::Tools::CToolSelector;
using Ombrix::Tinvolo::Tools::ITool;

namespace {

// Counts BoundsChanged calls, so a test can tell a view that was notified from one that was left
// alone.
class CountingView : public TnvlView {
 public:
  using TnvlView::TnvlView;
  void BoundsChanged() override { ++changes; }
  int changes = 0;
};

TEST(ViewTree, ResizeMovesAndStretchesChildrenByTheirBindings) {
  CountingView root(TKdRect(0, 0, 100, 100));
  auto* stretching = new CountingView(TKdRect(10, 10, 50, 50));
  auto* moving = new CountingView(TKdRect(60, 60, 90, 90));
  auto* fixed = new CountingView(TKdRect(0, 0, 5, 5));
  // With all four bindings set, the near edges stay and the far edges follow the parent: growing
  // the root by 20 and 10 takes right from 50 to 70 and bottom from 50 to 60.
  stretching->SetBindings(1, 1, 1, 1);
  // With only the second and fourth bindings set, the view keeps its size and travels with the
  // parent's far edges: left 60 to 80, right 90 to 110, top 60 to 70.
  moving->SetBindings(0, 1, 0, 1);
  root.AddChild(*stretching);
  root.AddChild(*moving);
  root.AddChild(*fixed);
  EXPECT_EQ(stretching->parent, &root);

  // A resize by nothing returns false and must not raise BoundsChanged.
  EXPECT_FALSE(root.Resize(0, 0, true, true));
  EXPECT_EQ(root.changes, 0);

  EXPECT_TRUE(root.Resize(20, 10, true, true));
  EXPECT_EQ(root.changes, 1);
  EXPECT_EQ(root.GetBounds().right, 120);
  EXPECT_EQ(root.GetBounds().bottom, 110);
  EXPECT_EQ(stretching->GetBounds().right, 70);
  EXPECT_EQ(stretching->GetBounds().bottom, 60);
  EXPECT_EQ(stretching->GetBounds().left, 10);
  EXPECT_EQ(moving->GetBounds().left, 80);
  EXPECT_EQ(moving->GetBounds().top, 70);
  EXPECT_EQ(moving->GetBounds().right, 110);
  EXPECT_EQ(fixed->GetBounds().right, 5);
  // Its bounds stay put, so it gets no notification even though its parent changed.
  EXPECT_EQ(fixed->changes, 0);

  // From the left and top: the left and top edges move.
  EXPECT_TRUE(root.Resize(-5, 0, false, false));
  EXPECT_EQ(root.GetBounds().left, -5);
  EXPECT_EQ(root.GetTnvlWindow(), nullptr);  // the root is not a window
  EXPECT_EQ(root.GetToolTipString(), L"");
}

TEST(ViewOperations, ZoomTable) {
  // Zooms are 16.16 fixed point: 0x40000 is 4.0 and 0x18000 is 1.5.
  EXPECT_EQ(convert_zoom(3), 0x40000);
  EXPECT_EQ(convert_zoom(2), 0x20000);
  EXPECT_EQ(convert_zoom(10), 0x10000);
  EXPECT_EQ(convert_zoom(0), 0x10000);
  EXPECT_EQ(convert_zoom(-7), FixRatio(1, 20));
  EXPECT_EQ(convert_zoom(1), 0x18000);
}

// The accept flag decides how the tool answers a request to switch or close a document; ended
// counts how often a state change was finished.
struct FakeTool : ITool {
  bool accept = true;
  int ended = 0;
  bool IsInterestedInStateChange(unsigned) override { return true; }
  bool AcceptsStateChange(unsigned) override { return accept; }
  void BeginStateChange(unsigned) override {}
  void EndStateChange() override { ++ended; }
};

class Views : public ViewTest {};

TEST_F(Views, EditAreaGeometryOfAWholeWindowPicture) {
  canvas* c = MakeCanvas(768, 1024);
  ASSERT_TRUE(make_edit_window(c, false, nullptr));
  TnvlEditArea* area = c->GetEditArea();
  // The margins are four fifths of the size that picture and window share here, cut to whole
  // pixels: 1024 * 0.8 = 819.2 and 768 * 0.8 = 614.4. The raster adds a margin on both sides,
  // hence 2 * 614 + 768 and 2 * 819 + 1024 below.
  EXPECT_EQ(c->horizontal_margin, 819);
  EXPECT_EQ(c->vertical_margin, 614);
  EXPECT_EQ(c->raster_rect.bottom, 1228 + 768);
  EXPECT_EQ(c->raster_rect.right, 1638 + 1024);
  EXPECT_EQ(c->raster_divisor, 1);
  EXPECT_EQ(c->scroll_origin.top, 614);
  EXPECT_EQ(c->scroll_origin.left, 819);
  EXPECT_EQ(c->edit_rect.top, 0);
  EXPECT_EQ(c->edit_rect.left, 0);
  EXPECT_EQ(c->edit_rect.bottom, 768);
  EXPECT_EQ(c->edit_rect.right, 1024);
  EXPECT_DOUBLE_EQ(area->GetDocWindow()->ToolTipDelay(), 1.0 / 6.0);
  EXPECT_TRUE(area->isFullScreenMode());
  EXPECT_EQ(area->GetPad().left, 0);
  EXPECT_TRUE(TnvliPadEditArea::sRegistered);
}

TEST_F(Views, EditRectEndsAtThePictureOnScreen) {
  canvas* c = MakeCanvas(200, 300);
  ASSERT_TRUE(make_edit_window(c, false, nullptr));
  // A picture smaller than the window is centred: (768 - 200) / 2 = 284 and (1024 - 300) / 2 =
  // 362. Adding the picture's 200 and 300 gives the far edges.
  EXPECT_EQ(c->edit_rect.top, 284);
  EXPECT_EQ(c->edit_rect.left, 362);
  EXPECT_EQ(c->edit_rect.bottom, 484);
  EXPECT_EQ(c->edit_rect.right, 662);
  Rect image_area;
  clip_image_area(*c->GetEditArea(), &image_area);
  EXPECT_EQ(image_area.top, 0);
  EXPECT_EQ(image_area.right, 1024);
}

TEST_F(Views, ZoomMenusAndRotation) {
  canvas* c = MakeCanvas(100, 100);
  ASSERT_TRUE(make_edit_window(c, false, nullptr));
  zoom_index = 0;
  c->zoom = 0x18000;
  update_zoom_menus();
  EXPECT_EQ(zoom_index, 8);
  // This is 1.5 plus 1/256, which matches no round zoom exactly but must still select the entry
  // for 1.5.
  c->zoom = 0x18100;
  update_zoom_menus();
  EXPECT_EQ(zoom_index, 8);
  c->rotation = -32768;  // -0.5 radians
  rot_angle_update_proc(false);
  // A negative angle is brought into a full turn by adding two pi, then rounded to 16.16: -0.5
  // becomes about 5.783 radians.
  EXPECT_EQ(fRotationAngle, static_cast<SInt32>((2 * 3.14159265358979323846 - 0.5) * 65536.0 + 0.5));

  SInt16 h = 0, w = 0;
  compute_picture_needed_size(h, w);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(w, 100);
  c->view_matrix[0] = 0;  // a quarter turn
  c->view_matrix[1] = 0x10000;
  c->view_matrix[2] = -0x10000;
  c->view_matrix[3] = 0;
  c->height = 50;
  // The quarter turn swaps the sides, so a picture 50 high and 100 wide needs 100 by 50.
  compute_picture_needed_size(h, w);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(w, 50);
  c->height = 100;

  // Without a current edit area, the zoom index and the needed size must drop to zero instead of
  // keeping their last values.
  TnvlEditArea::SetCurrent(nullptr);
  update_zoom_menus();
  EXPECT_EQ(zoom_index, 0);
  compute_picture_needed_size(h, w);
  EXPECT_EQ(h, 0);
}

TEST_F(Views, MakingABufferActiveSwitchesTheCurrentDocument) {
  install_auto_painting_hooks();  // the auto-painting answers the picture layer's hooks
  canvas* a = MakeCanvas(50, 50);
  canvas* b = MakeCanvas(60, 60);
  ASSERT_TRUE(make_edit_window(a, false, nullptr));
  ASSERT_TRUE(make_edit_window(b, false, nullptr));
  EXPECT_EQ(canvas::main_buffer, b);
  EXPECT_EQ(TnvlEditArea::GetCurrent(), b->GetEditArea());
  EXPECT_EQ(countqueue(&buffers), 2);

  // Switching documents reports the auto-painting stopped: a painting marked as playing is no longer.
  gAutopaintingPlaying = true;
  gAutopaintingEnabled = false;
  // The two flags set above reveal whether a call did any work: this one leaves Playing true,
  // while the real switch to the other canvas clears it and sets Enabled.
  make_buffer_active(b);  // already current: nothing at all
  EXPECT_TRUE(gAutopaintingPlaying);
  make_buffer_active(a);
  EXPECT_EQ(canvas::main_buffer, a);
  EXPECT_TRUE(a->GetEditArea()->IsCurrent());
  EXPECT_FALSE(gAutopaintingPlaying);
  EXPECT_TRUE(gAutopaintingEnabled);  // a canvas is current

  // A tool that refuses keeps the current document.
  auto* tool = new FakeTool();
  tool->accept = false;
  CToolSelector::Instance()->SetCurrentTool(tool);
  make_buffer_active(b);
  EXPECT_EQ(canvas::main_buffer, a);
  // The refusal blocks closing as well, so both documents stay in the queue.
  EXPECT_FALSE(a->GetEditArea()->GetDocWindow()->CloseFile(false));
  EXPECT_EQ(countqueue(&buffers), 2);
  CToolSelector::Instance()->SetCurrentTool(nullptr);

  goto_buffer(nullptr);
  EXPECT_EQ(canvas::main_buffer, nullptr);
  EXPECT_EQ(TnvlEditArea::GetCurrent(), nullptr);
}

TEST_F(Views, DisposingTheWindowClosesTheDocument) {
  canvas* c = MakeCanvas(50, 50);
  ASSERT_TRUE(make_edit_window(c, false, nullptr));
  main_drawing_picture = c;
  // Without a current tool nothing is told.
  c->GetEditArea()->GetDocWindow()->Dispose();
  EXPECT_TRUE(emptyqueue(&buffers));
  EXPECT_EQ(canvas::main_buffer, nullptr);
  EXPECT_EQ(TnvlEditArea::GetCurrent(), nullptr);
  EXPECT_EQ(main_drawing_picture, nullptr);

  canvas* d = MakeCanvas(50, 50);
  ASSERT_TRUE(make_edit_window(d, false, nullptr));
  auto* tool = new FakeTool();
  CToolSelector::Instance()->SetCurrentTool(tool);
  // Closing with a tool selected must end its state change exactly once.
  d->GetEditArea()->GetDocWindow()->Dispose();
  EXPECT_EQ(tool->ended, 1);
  CToolSelector::Instance()->SetCurrentTool(nullptr);
}

TEST_F(Views, ClosingTheCloneSourceFallsBackToTheLibraryPattern) {
  canvas* c = MakeCanvas(50, 50);
  ASSERT_TRUE(make_edit_window(c, false, nullptr));
  // The global points at the canvas about to close, so CloseFile has to clear it or it would
  // dangle.
  clone_source = c;
  EXPECT_TRUE(c->GetEditArea()->GetDocWindow()->CloseFile(false));
  EXPECT_EQ(clone_source, nullptr);
  EXPECT_TRUE(emptyqueue(&buffers));
}

TEST_F(Views, AnEditAreaOutsideADocumentWindowHasNone) {
  canvas* c = MakeCanvas(50, 50);
  // Built directly, without make_edit_window, so no document window encloses it and GetDocWindow
  // throws instead of returning a reference.
  TnvliPadEditArea area(TKdRect(0, 0, 100, 100), *c, false);
  EXPECT_THROW(area.GetDocWindow(), std::bad_cast);
  EXPECT_EQ(area.getBrushGhost(), nullptr);
  c->Dispose();
}

}  // namespace
