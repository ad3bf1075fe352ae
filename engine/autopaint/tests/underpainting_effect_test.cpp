#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/tests/auto_painting_state.h"
#include "engine/autopaint/underpainting.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/picture/model/picture_fill.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/tests/fill_float_fixture.h"
#include "platform/graphics/image_codec.h"

namespace {

// The effect on the current canvas: a 120 x 200 picture of varied colours and mask bytes on white paper
// (FillFloatTest), or a flat one made for the test. Each test has its own underpainting object.
class UnderpaintingEffect : public FillFloatTest {
 protected:
  void TearDown() override {
    clone_source = nullptr;
    FillFloatTest::TearDown();
  }

  // A current canvas of one colour (mask bytes 255: nothing selected) on white paper.
  canvas* Flat(SInt16 height, SInt16 width, UInt32 colour) {
    canvas* flat = MakeCanvas(height, width, 0xFF000000u | colour);
    EXPECT_NE(flat, nullptr);
    EXPECT_TRUE(make_edit_window(flat, false, nullptr));
    flat->paper_color = kPaper;
    canvas::main_buffer = flat;
    return flat;
  }

  static std::vector<UInt32> Snapshot(picture* p) {
    std::vector<UInt32> all(static_cast<size_t>(p->height) * static_cast<size_t>(p->width));
    for (SInt16 y = 0; y < p->height; ++y) RIP_pb_get(p->image, y, 0, p->width, &all[static_cast<size_t>(y) * p->width]);
    return all;
  }
  static std::vector<UInt32> Colours(picture* p) {
    std::vector<UInt32> all = Snapshot(p);
    for (UInt32& v : all) v &= 0xFFFFFF;
    return all;
  }
  static std::vector<UInt32> Original() {
    std::vector<UInt32> all;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) all.push_back(Pixel(y, x));
    return all;
  }

  // The red byte of a picture at (y, x): on a black picture it is the share of the white paper.
  static int Red(picture* p, int y, int x) { return static_cast<int>((At(p, y, x) >> 16) & 0xFF); }

  UnderpaintingCloneBehavior u;
};

TEST_F(UnderpaintingEffect, DefaultsChangeNoPixelAndTheCommitDropsTheBackup) {
  u.Underpainting::DoUnderpainting();
  EXPECT_EQ(Snapshot(c), Original());
  EXPECT_TRUE(u.backupHeld);
  EXPECT_TRUE(u.partialBackup);
  EXPECT_EQ(u.target, c);
  c->changes.value = 0;
  u.ApplyEffect();
  EXPECT_FALSE(u.backupHeld);
  EXPECT_FALSE(u.backup.valid());
  EXPECT_TRUE(c->changes);
  EXPECT_EQ(Snapshot(c), Original());
  u.ApplyEffect();  // no backup: nothing
  EXPECT_FALSE(u.backupHeld);
}

TEST_F(UnderpaintingEffect, ASecondRunStartsFromThePreEffectPixelsAndAResetRestoresThem) {
  // The varied colours with every mask byte 255 (nothing selected), as in a clone source: a rectangle
  // selection then holds only its rectangle.
  std::vector<UInt32> before = Original();
  for (UInt32& v : before) v |= 0xFF000000u;
  for (SInt16 y = 0; y < 120; ++y) RIP_pb_put(c->image, y, 0, 200, &before[static_cast<size_t>(y) * 200]);
  u.colorScheme = 4;  // doubles every deviation: a second match on top of the first would differ
  u.edgeType = kEdgeRectangle;
  u.Underpainting::DoUnderpainting();
  const std::vector<UInt32> once = Colours(c);
  EXPECT_NE(Snapshot(c), before);
  ASSERT_TRUE(u.backupHeld);
  u.Underpainting::DoUnderpainting();
  EXPECT_EQ(Colours(c), once) << "two runs give the pixels of one";

  EXPECT_GT(Red(c, 0, 0), 240) << "a border of paper";

  u.ResetEffect();
  EXPECT_FALSE(u.backupHeld);
  EXPECT_EQ(Snapshot(c), before) << "colours and mask bytes as before the first run";
  ASSERT_TRUE(u.InitEffect(c));
  EXPECT_TRUE(u.backupHeld) << "a fresh backup";
  u.ResetEffect();
  EXPECT_EQ(Snapshot(c), before);
}

TEST_F(UnderpaintingEffect, TheRectangleEdgeLeavesAFeatheredBorderOfPaperAQuarterOfAQuarterOfTheShorterSide) {
  // 1024 x 768 black on white paper, edge size 0.25: inset m = 0.25 x 0.25 x 768 = 48, feather radius 48
  // (two box passes of 2 x 34 + 1 pixels, so the edge spreads 68 pixels each way). The border is paper,
  // half of it at the inset, none of it from 48 + 68 + 1 = 117 pixels in.
  canvas* flat = Flat(768, 1024, 0x000000);
  u.edgeType = kEdgeRectangle;
  u.Underpainting::DoUnderpainting();

  const auto check_profile = [&](auto red_at, int length, const char* what) {
    EXPECT_GE(red_at(0), 230) << what;
    EXPECT_GE(red_at(length - 1), 230) << what;
    EXPECT_NEAR(red_at(48), 128, 10) << what;
    EXPECT_NEAR(red_at(length - 1 - 48), red_at(48), 2) << what;
    for (int i = 1; i <= 117; ++i) ASSERT_LE(red_at(i), red_at(i - 1)) << what << " fades inwards at " << i;
    for (int i = 117; i < length - 117; ++i) ASSERT_EQ(red_at(i), 0) << what << " untouched at " << i;
  };
  check_profile([&](int x) { return Red(flat, 384, x); }, 1024, "row 384");
  check_profile([&](int y) { return Red(flat, y, 512); }, 768, "column 512");
  // Grey paper: the three colour bytes move together.
  EXPECT_EQ(At(flat, 384, 20) & 0xFFFFFF, static_cast<UInt32>(Red(flat, 384, 20)) * 0x010101u);
  EXPECT_FLOAT_EQ(wk_offset, 1.0f) << "seven steps of 1/7";
  EXPECT_FALSE(wk_suppress_progress);
  EXPECT_EQ(flat->selection_active, 0) << "the selection is removed";
  EXPECT_FALSE(is_floating(flat)) << "the floater is dropped back";
}

TEST_F(UnderpaintingEffect, OnlyTheRectangleEdgeMakesASelection) {
  // Oval selections are not made on this platform and the jagged edge removes the selection and makes
  // none, so with them (and with no edge, or an edge size under half a hundredth) nothing is cleared.
  const struct {
    SInt32 type;
    double size;
    bool border;
  } cases[] = {{kEdgeNone, 0.25, false},     {kEdgeRectangle, 0.25, true}, {kEdgeOval, 0.25, false},
               {kEdgeJagged, 0.25, false},   {7, 0.25, false},             {kEdgeRectangle, 0.004, false}};
  for (const auto& k : cases) {
    canvas* flat = Flat(120, 200, 0x000000);
    UnderpaintingCloneBehavior fresh;
    fresh.edgeType = k.type;
    fresh.edgeSize = k.size;
    fresh.Underpainting::DoUnderpainting();
    // Inset double2int(0.25 x 0.25 x 120) = 8 (7.5 to even): the corner is paper with the border.
    EXPECT_EQ(Red(flat, 0, 0) > 200, k.border) << k.type << " " << k.size;
    EXPECT_EQ(Red(flat, 60, 100), 0) << k.type;
    if (!k.border) {
      for (UInt32 v : Colours(flat)) ASSERT_EQ(v, 0u) << k.type << " " << k.size;
    }
    fresh.ApplyEffect();
  }
}

TEST_F(UnderpaintingEffect, WithAFloaterTheBorderOfTheFloaterIsCleared) {
  // The floater is the target: its border becomes transparent (mask byte 255) and nothing is dropped. Five
  // progress steps of 0.2.
  canvas* flat = Flat(120, 200, 0x000000);
  Rect area{0, 0, 120, 200};
  layer* f = make_floating_picture(flat, &area, 0xFF000000u);
  ASSERT_NE(f, nullptr);
  f->bounds = area;
  insqueue(flat->children.prev, &f->link);
  set_floating_picture(flat, f);
  Rect whole{0, 0, f->height, f->width};
  fill_picture_rect(f, &whole, 0x00336699u, true, false);

  u.edgeType = kEdgeRectangle;
  u.Underpainting::DoUnderpainting();
  EXPECT_TRUE(u.hasFloater);
  EXPECT_EQ(u.target, f);
  EXPECT_FLOAT_EQ(wk_offset, 1.0f);
  EXPECT_GT(AtCanvas(f, 0, 0) >> 24, 200u) << "the corner is (nearly) transparent";
  EXPECT_EQ(AtCanvas(f, 60, 100), 0x00336699u) << "the middle stays";
  EXPECT_TRUE(is_floating(flat));
  EXPECT_EQ(Colours(flat), std::vector<UInt32>(120 * 200, 0u)) << "the canvas beneath is not touched";
  u.ResetEffect();
  EXPECT_EQ(AtCanvas(f, 0, 0), 0x00336699u);
}

TEST_F(UnderpaintingEffect, AnEdgeInForceWidensTheBackupToTheWholePictureAndBack) {
  RenderBox(10, 10, 50, 50);  // an active selection: the edge is in force
  u.edgeType = kEdgeRectangle;
  ASSERT_TRUE(u.InitEffect(c));
  EXPECT_TRUE(u.frisketActive);
  EXPECT_FALSE(u.partialBackup);
  ExpectRect(u.backupRect, 0, 0, 120, 200);
  ExpectRect(u.matchRect, 10, 10, 50, 50);  // the colour match stays in the selection

  Put(c, 100, 150, 0x12345678u);  // outside the selection, inside the whole-picture backup
  c->selection_active = 0;
  ASSERT_TRUE(u.InitEffect(c));
  EXPECT_EQ(At(c, 100, 150), Pixel(100, 150)) << "the old backup was put back before it was dropped";
  EXPECT_TRUE(u.partialBackup);
  EXPECT_TRUE(u.backupHeld) << "and a new one taken";
  ExpectRect(u.backupRect, 0, 0, 120, 200);  // no selection: the effect covers the picture
  u.ResetEffect();
}

TEST_F(UnderpaintingEffect, WithoutACanvasNothingRunsAndTheCommitOnlyDropsTheBackup) {
  u.colorScheme = 1;
  ASSERT_TRUE(u.InitEffect(c));
  u.DoEffect();
  const std::vector<UInt32> matched = Snapshot(c);
  canvas::main_buffer = nullptr;
  u.Underpainting::DoUnderpainting();  // no canvas: nothing
  EXPECT_FALSE(u.InitEffect(nullptr));
  u.ApplyEffect();                      // becomes a reset, which cannot restore without a canvas
  EXPECT_FALSE(u.backupHeld);
  EXPECT_FALSE(u.backup.valid());
  EXPECT_EQ(Snapshot(c), matched);
  canvas::main_buffer = c;
}

// The behaviours around a painting: the auto-painting makes the canvas its own clone source first.
class UnderpaintingBehaviour : public UnderpaintingEffect {
 protected:
  void SetUp() override {
    UnderpaintingEffect::SetUp();
    painting = auto_painting_state::Reset();
  }
  void TearDown() override {
    auto_painting_state::Forget();
    UnderpaintingEffect::TearDown();
  }
  AutoPainting* painting = nullptr;
};

TEST_F(UnderpaintingBehaviour, APaintingStoresTheSettingsButLeavesTheCloneSourceAlone) {
  // Style 1 brings edge type 3, style 2 colour scheme 2; neither is applied.
  for (short style : {1, 2}) {
    Paint(c);
    g_CurrentAutoPaintingStyle = style;
    painting->set_play_state();
    ASSERT_TRUE(painting->StartUnderPainting());
    ASSERT_NE(clone_source, nullptr);
    painting->ApplyUnderPainting();
    painting->FinalizeUnderPainting();
    Underpainting* under = UnderpaintingBehavior::instance();
    EXPECT_EQ(under->edgeType, style == 1 ? kEdgeJagged : kEdgeNone);
    EXPECT_EQ(under->colorScheme, style == 2 ? 2 : 0);
    EXPECT_FALSE(under->backupHeld);
    for (int y : {0, 59, 119})
      for (int x : {0, 99, 199})
        EXPECT_EQ(AtCanvas(clone_source, y, x) & 0xFFFFFF, Pixel(y, x) & 0xFFFFFF) << style << " " << y << "," << x;
  }
}

TEST_F(UnderpaintingBehaviour, TheCloneBehaviourWorksOnTheCloneSourceAndCommits) {
  painting->set_play_state();
  ASSERT_TRUE(painting->StartUnderPainting());
  c->InvalidateEmbeddedCloneSource();
  u.DoEffectIfStyleChanged();  // settings as applied: nothing
  EXPECT_TRUE(c->IsEmbeddedCloneSourceInvalid());
  u.style.brightness = 50.004;
  u.DoEffectIfStyleChanged();  // the same to the hundredth
  EXPECT_TRUE(c->IsEmbeddedCloneSourceInvalid());
  u.style.brightness = 51;
  u.DoEffectIfStyleChanged();  // changed: the clone source is rebuilt as a canvas of its own
  EXPECT_FALSE(c->IsEmbeddedCloneSourceInvalid());
  auto* source = dynamic_cast<canvas*>(clone_source);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source, c->GetEmbeddedCloneSource());
  const std::vector<UInt32> canvas_before = Snapshot(c);

  u.colorScheme = 1;  // one flat colour
  u.edgeType = kEdgeRectangle;
  u.DoUnderpainting();
  EXPECT_EQ(canvas::main_buffer, c) << "the painting's canvas is current again";
  EXPECT_EQ(pCanvasMainBufferBackup, c);
  EXPECT_FALSE(u.backupHeld) << "committed";
  EXPECT_EQ(Snapshot(c), canvas_before) << "the canvas is not touched";
  EXPECT_TRUE(u.appliedStyle == u.style);
  // The clone source: paper (white) at its border, one flat colour inside.
  const UInt32 inside = At(source, 60, 100) & 0xFFFFFF;
  EXPECT_NE(inside, 0xFFFFFFu);
  for (int y = 40; y < 80; y += 7)
    for (int x = 40; x < 160; x += 11) EXPECT_EQ(At(source, y, x) & 0xFFFFFF, inside) << y << "," << x;
  EXPECT_GT(Red(source, 0, 0), 200);
  EXPECT_GT(Red(source, 119, 199), 200);

  // The default behaviour runs nothing.
  UnderpaintingDefaultBehavior idle;
  idle.colorScheme = 1;
  const std::vector<UInt32> source_before = Snapshot(source);
  idle.DoUnderpainting();
  idle.ApplyUnderpainting();
  idle.DoEffectIfStyleChanged();
  EXPECT_EQ(Snapshot(source), source_before);
  painting->FinalizeUnderPainting();
}

// The colour match and the edge of a demo photograph, written as PNG files into the folder that
// TINVOLO_TEST_PICTURES names (nothing is written without it).
TEST_F(UnderpaintingEffect, DemoPhotographMatchedAndEdged) {
  const platform::Image photo = platform::DecodeImageFile(std::string(TINVOLO_SOURCE_ROOT) + "/resources/demo/coffee.png");
  for (SInt32 scheme : {3, 6}) {
    canvas* p = Flat(static_cast<SInt16>(photo.height()), static_cast<SInt16>(photo.width()), 0);
    for (int y = 0; y < photo.height(); ++y) {
      std::vector<UInt32> row(photo.Row(y), photo.Row(y) + photo.width());
      for (UInt32& v : row) v = 0xFF000000u | (v & 0xFFFFFF);
      RIP_pb_put(p->image, static_cast<SInt16>(y), 0, static_cast<SInt16>(photo.width()), row.data());
    }
    UnderpaintingCloneBehavior fresh;
    fresh.colorScheme = scheme;
    fresh.edgeType = kEdgeRectangle;
    fresh.Underpainting::DoUnderpainting();
    fresh.ApplyEffect();
    // Scheme 6 is light (Y mean 175) and weighs it 0.75: the middle of the picture brightens on average.
    double sum = 0, original = 0;
    for (int y = 150; y < 250; ++y)
      for (int x = 200; x < 400; ++x) {
        sum += Red(p, y, x);
        original += platform::PixelRed(photo.Pixel(x, y));
      }
    if (scheme == 6) {
      EXPECT_GT(sum, original);
    }
    EXPECT_GT(Red(p, 0, 0), 230);

    if (const char* dir = std::getenv("TINVOLO_TEST_PICTURES"); dir != nullptr && *dir != 0) {
      platform::PixelBuffer out(photo.width(), photo.height());
      for (int y = 0; y < photo.height(); ++y) {
        RIP_pb_get(p->image, static_cast<SInt16>(y), 0, static_cast<SInt16>(photo.width()), out.Row(y));
        for (int x = 0; x < photo.width(); ++x) out.Row(y)[x] &= 0xFFFFFF;
      }
      platform::WritePngFile(platform::Image(std::move(out)),
                             std::filesystem::path(dir) / ("underpainting_scheme" + std::to_string(scheme) + ".png"));
    }
  }
}

}  // namespace
