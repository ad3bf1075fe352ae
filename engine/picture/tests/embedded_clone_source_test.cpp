/*
 * Checks the life of a canvas's embedded clone source. Embedding puts a hidden, flagged layer
 * among the canvas's children and marks the clone canvas invalid; UpdateEmbeddedCloneSource then
 * builds or repaints that canvas from the layer, and SwitchCloneSource points the global
 * clone_source at it or back at the library's pattern. The tests move or drop the layer and update
 * again before they look at the result. Most pixels are compared with the fixture's Pixel pattern,
 * which varies with row and column, so a wrong offset shows up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/auto_painting_hooks.h"
#include "engine/autopaint/underpainting.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/picture/model/cruiser_iterator.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/tests/fill_float_fixture.h"

namespace {

class EmbeddedCloneSource : public FillFloatTest {
 protected:
  // Finds the layers by their attribute flag, not by name or position, so the size of the result
  // tells how many embeddings the canvas holds.
  static std::vector<layer*> CloneLayers(canvas* c) {
    std::vector<layer*> found;
    CruiserIterator walk(&c->children, false, true);
    while (cruiser* item = walk.next_item())
      if (item->attributes & kCruiserCloneSource) found.push_back(dynamic_cast<layer*>(item));
    return found;
  }

  // Paper with mask byte 0xFF, expected beside the layer and in its margin. Rows beyond the
  // layer's reach hold plain kPaper, with mask byte 0.
  static constexpr UInt32 kPaperOpaque = kPaper | 0xFF000000u;
};

TEST_F(EmbeddedCloneSource, EmbeddingFromSelfKeepsThePaintingAndClearsTheCanvas) {
  install_auto_painting_hooks();  // the auto-painting answers the picture layer's hooks
  // Embedding re-selects the current painting style, which pushes its edge type to the underpainting:
  // style 1 paints with a jagged edge (3).
  AutoPainting::instance()->ReadAutoPaintingStyles();
  g_CurrentAutoPaintingStyle = static_cast<short>(1);
  UnderpaintingBehavior::instance()->edgeType = kEdgeNone;
  c->changes.value = 0;
  c->selection_active = 1;
  c->has_rect_selection = 1;
  c->selection_rect = Rect{0, 0, 5, 5};  // a selection does not limit the clearing
  c->EmbedCloneSourceFromSelf();

  EXPECT_TRUE(c->changes);
  EXPECT_TRUE(c->IsEmbeddedCloneSourceInvalid());
  EXPECT_EQ(UnderpaintingBehavior::instance()->edgeType, kEdgeJagged);
  // The samples run far outside the 5 by 5 selection, and only the colour is compared, not the
  // mask byte.
  for (int y = 0; y < c->height; y += 5)
    for (int x = 0; x < c->width; x += 5) ASSERT_EQ(At(c, y, x) & 0xFFFFFF, kPaper) << y << "," << x;

  const std::vector<layer*> layers = CloneLayers(c);
  ASSERT_EQ(layers.size(), 1u);
  layer* l = layers.front();
  EXPECT_TRUE(l->attributes & kCruiserHidden);
  // The layer takes the colour but not the canvas's mask byte: Pixel(7, 9) has 9*3 + 7*5 = 62
  // there, and the layer must hold 0, which is opaque.
  EXPECT_EQ(AtCanvas(l, 7, 9), Pixel(7, 9) & 0x00FFFFFFu);

  // Embedding left the clone source marked invalid; this call builds the canvas, clears the mark
  // and sets the global clone_source.
  c->UpdateEmbeddedCloneSource();
  canvas* clone = c->GetEmbeddedCloneSource();
  ASSERT_NE(clone, nullptr);
  EXPECT_FALSE(c->IsEmbeddedCloneSourceInvalid());
  EXPECT_EQ(clone_source, clone);
  EXPECT_EQ(clone->width, c->width);
  EXPECT_EQ(clone->paper_color, kPaper);
  EXPECT_TRUE(clone->attributes & kCruiserCloneSource);
  for (int y = 0; y < c->height; y += 3)
    for (int x = 0; x < c->width; x += 3) ASSERT_EQ(At(clone, y, x), Pixel(y, x) | 0xFF000000u) << y << "," << x;
}

TEST_F(EmbeddedCloneSource, AnOffsetLayerLeavesPaperWhereItDoesNotReach) {
  c->EmbedCloneSourceFromSelf();
  layer* l = CloneLayers(c).front();
  // The shift is added to the offsets the embedding chose. Canvas pixel (y, x) then shows source
  // pixel (y + 4, x - 30), so (0, 199) shows (4, 169).
  l->offset_h = static_cast<SInt16>(l->offset_h + 30);
  l->offset_v = static_cast<SInt16>(l->offset_v - 4);
  c->UpdateEmbeddedCloneSource();
  canvas* clone = c->GetEmbeddedCloneSource();
  ASSERT_NE(clone, nullptr);
  for (int y = 0; y < c->height; y += 7) {
    for (int x = 0; x < 30; ++x) ASSERT_EQ(At(clone, y, x), kPaperOpaque) << y << "," << x;
    // The source's last row is 119, so canvas rows from 116 on would need row 120 or later.
    if (y < 116) {
      ASSERT_EQ(At(clone, y, 30), Pixel(y + 4, 0) | 0xFF000000u) << y;
      ASSERT_EQ(At(clone, y, 199), Pixel(y + 4, 169) | 0xFF000000u) << y;
    }
  }
  EXPECT_EQ(At(clone, 117, 100), kPaperOpaque) << "the layer's paper margin";

  // Rebuilding into the existing clone canvas repaints what the layer no longer covers.
  l->offset_v = static_cast<SInt16>(l->offset_v + 60);
  c->UpdateEmbeddedCloneSource();
  EXPECT_EQ(c->GetEmbeddedCloneSource(), clone);
  EXPECT_EQ(At(clone, 5, 100), kPaper) << "rows above the layer: the paper row";
  // The two vertical shifts add up to -4 + 60 = 56, so row 60 shows source row 4, and column 100
  // still shows column 70.
  EXPECT_EQ(At(clone, 60, 100), Pixel(4, 70) | 0xFF000000u);

  // A layer wholly off the canvas copies nothing.
  l->offset_h = 5000;
  c->UpdateEmbeddedCloneSource();
  EXPECT_EQ(At(clone, 60, 100), kPaper);
  EXPECT_EQ(At(clone, 0, 0), kPaper);
}

TEST_F(EmbeddedCloneSource, EmbeddingAgainReplacesTheOldLayer) {
  canvas* first = MakeCanvas(120, 200, 0x00111111);
  canvas* second = MakeCanvas(120, 200, 0x00222222);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  c->EmbedCloneSourceFromCanvas(*first);
  c->EmbedCloneSourceFromCanvas(*second);
  ASSERT_EQ(CloneLayers(c).size(), 1u);
  c->UpdateEmbeddedCloneSource();
  // Each source has one plain colour, so a single pixel tells which of the two was used.
  EXPECT_EQ(At(c->GetEmbeddedCloneSource(), 50, 50), 0xFF222222u) << "cloned from the latest embed";
  dispose_picture(first);
  dispose_picture(second);
}

TEST_F(EmbeddedCloneSource, ASmallerSourceIsCentred) {
  canvas* small = MakeCanvas(20, 40, 0x00333333);
  ASSERT_NE(small, nullptr);
  c->EmbedCloneSourceFromCanvas(*small);
  layer* l = CloneLayers(c).front();
  // The margins are halved: (200 - 40) / 2 = 80 columns and (120 - 20) / 2 = 50 rows.
  EXPECT_EQ(l->bounds.left, 80);
  EXPECT_EQ(l->bounds.top, 50);
  c->UpdateEmbeddedCloneSource();
  canvas* clone = c->GetEmbeddedCloneSource();
  EXPECT_EQ(At(clone, 55, 100), 0xFF333333u);
  EXPECT_EQ(At(clone, 40, 100), kPaperOpaque) << "paper around the centred source";
  dispose_picture(small);
}

TEST_F(EmbeddedCloneSource, SwitchingFollowsTheEmbeddedSourceAndLeavesOthers) {
  picture* pattern = make_picture_scrap(8, 8, 0);
  ASSERT_NE(pattern, nullptr);
  current_library_pattern = pattern;
  clone_source = pattern;

  // Without a clone-source layer there is nothing to switch to, and off leaves a pattern source alone.
  c->SwitchCloneSource(true);
  EXPECT_EQ(c->GetEmbeddedCloneSource(), nullptr);
  EXPECT_EQ(clone_source, pattern);
  c->SwitchCloneSource(false);
  EXPECT_EQ(clone_source, pattern);

  c->EmbedCloneSourceFromSelf();
  // No update is called here: switching on must itself build the clone canvas from the new layer.
  c->SwitchCloneSource(true);
  ASSERT_NE(c->GetEmbeddedCloneSource(), nullptr);
  EXPECT_EQ(clone_source, c->GetEmbeddedCloneSource());
  c->SwitchCloneSource(false);
  EXPECT_EQ(clone_source, pattern) << "back to the library's pattern";

  // With the layer gone, rebuilding deletes the embedded clone source.
  drop_all(c, false);
  c->UpdateEmbeddedCloneSource();
  EXPECT_EQ(c->GetEmbeddedCloneSource(), nullptr);
  // Both globals point at the pattern and outlive the test, so they are cleared before it is
  // disposed.
  clone_source = nullptr;
  current_library_pattern = nullptr;
  dispose_picture(pattern);
}

}  // namespace
