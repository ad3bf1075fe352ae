// The marquee: tracing the selection outline from the canvas's mask bytes and the edge pool behind it.
#include "engine/picture/selection/marquee.h"
#include "engine/picture/tests/model_fixture.h"
#include "engine/picture/views/edit_area.h"

namespace {

constexpr SInt32 F(double v) { return static_cast<SInt32>(v * 65536); }

struct Segment {
  SInt32 x0, y0, x1, y1;
  bool operator==(const Segment&) const = default;
};

class Marquee : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    c = MakeCanvas(40, 40, 0xFF000000);  // nothing selected
    ASSERT_NE(c, nullptr);
    canvas::main_buffer = c;
    initqueue(&list);
  }
  void TearDown() override {
    invalidate_marquee(nullptr, &list);
    dispose_picture(c);
    ModelTest::TearDown();
  }

  void SetMask(int y, int x, UInt32 mask) {
    UInt32 p = (mask << 24) | 0x00808080;
    c->image->pb_put(static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &p);
  }

  std::vector<Segment> Edges(queue* q) const {
    std::vector<Segment> out;
    for (queue* e = q->next; e != q; e = e->next) {
      const edge* g = reinterpret_cast<const edge*>(e);
      out.push_back({g->x0, g->y0, g->x1, g->y1});
    }
    return out;
  }

  Rect Trace(Rect r) { return trace_marquee(c->image, &r, &list); }

  canvas* c = nullptr;
  queue list;
};

}  // namespace

TEST_F(Marquee, SinglePixelGivesTheUnitSquareAroundIt) {
  SetMask(7, 5, 0);
  const Rect bounds = Trace(Rect{0, 0, 40, 40});
  ExpectRect(bounds, 7, 5, 8, 6);
  // Corners (5, 7), (6, 7), (5, 8), (6, 8): codes 1, 2, 4 and 8, each giving two half edges.
  const std::vector<Segment> expected = {
      {F(4.5), F(6.5), F(5), F(6.5)},   {F(4.5), F(6.5), F(4.5), F(7)},  // code 1: V->R, V->B
      {F(5), F(6.5), F(5.5), F(6.5)},   {F(5.5), F(6.5), F(5.5), F(7)},  // code 2: L->V, V->B
      {F(4.5), F(7), F(4.5), F(7.5)},   {F(4.5), F(7.5), F(5), F(7.5)},  // code 4: T->V, V->R
      {F(5.5), F(7), F(5.5), F(7.5)},   {F(5), F(7.5), F(5.5), F(7.5)},  // code 8: T->V, L->V
  };
  EXPECT_EQ(Edges(&list), expected);
  EXPECT_EQ(gMarqueeRendered, 0);
}

TEST_F(Marquee, FilledRectangleHasEdgesOnlyOnItsBorderWithRunsJoined) {
  for (int y = 10; y < 14; ++y)
    for (int x = 20; x < 26; ++x) SetMask(y, x, 0);
  ExpectRect(Trace(Rect{0, 0, 40, 40}), 10, 20, 14, 26);
  SInt32 horizontal = 0, vertical = 0;
  for (const Segment& s : Edges(&list)) {
    const bool on_border_x = s.x0 == s.x1 && (s.x0 == F(19.5) || s.x0 == F(25.5));
    const bool on_border_y = s.y0 == s.y1 && (s.y0 == F(9.5) || s.y0 == F(13.5));
    EXPECT_TRUE(on_border_x || on_border_y) << s.x0 / 65536.0 << "," << s.y0 / 65536.0;
    (s.y0 == s.y1 ? horizontal : vertical) += std::abs(s.x1 - s.x0) + std::abs(s.y1 - s.y0);
  }
  EXPECT_EQ(horizontal, F(12));
  EXPECT_EQ(vertical, F(8));
  // Along the top: the corner's half edge, then one joined run over the rest of the row.
  int top_edges = 0;
  for (const Segment& s : Edges(&list)) top_edges += s.y0 == F(9.5) && s.y1 == F(9.5);
  EXPECT_EQ(top_edges, 2);
}

TEST_F(Marquee, PartlySelectedValuesAreOutsideTheOutlineButInsideTheBounds) {
  SetMask(3, 3, 128);
  SetMask(30, 31, 254);
  ExpectRect(Trace(Rect{0, 0, 40, 40}), 3, 3, 31, 32);
  EXPECT_TRUE(emptyqueue(&list));
}

TEST_F(Marquee, EmptySelectionOrRectangle) {
  ExpectRect(Trace(Rect{0, 0, 40, 40}), 0, 0, 0, 0);
  EXPECT_TRUE(emptyqueue(&list));
  SetMask(1, 1, 0);
  ExpectRect(Trace(Rect{5, 5, 5, 20}), 0, 0, 0, 0);
  // Pixels outside the traced rectangle count as not selected: the outline closes at its edge.
  ExpectRect(Trace(Rect{1, 1, 2, 2}), 1, 1, 2, 2);
  EXPECT_EQ(Edges(&list).size(), 8u);
}

TEST_F(Marquee, HorizontalEdgesJoinOnlyOnOneLine) {
  const SInt32 a0[2] = {0, 0}, a1[2] = {F(1), 0};
  const SInt32 b0[2] = {F(1), F(1)}, b1[2] = {F(2), F(1)};
  const SInt32 c1[2] = {F(3), F(1)};
  ASSERT_TRUE(add_edge(a0, a1, &list));
  ASSERT_TRUE(add_edge(b0, b1, &list));  // starts where the last ends, one line lower
  ASSERT_TRUE(add_edge(b1, c1, &list));  // continues it
  EXPECT_EQ(Edges(&list), (std::vector<Segment>{{0, 0, F(1), 0}, {F(1), F(1), F(3), F(1)}}));
}

TEST_F(Marquee, PoolChunksComeAndGo) {
  EXPECT_TRUE(emptyqueue(&c->edge_chunks));
  edge* e = new_edge();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(countqueue(&c->edge_chunks), 1);
  EXPECT_EQ(e->chunk->in_use, 1);
  EXPECT_EQ(countqueue(&c->free_edges), kEdgesPerChunk - 1);
  // Over a thousand edges take a second chunk.
  std::vector<edge*> taken{e};
  for (int i = 0; i < kEdgesPerChunk; ++i) taken.push_back(new_edge());
  EXPECT_EQ(countqueue(&c->edge_chunks), 2);
  for (edge* t : taken) free_edge(t);
  // A chunk whose last edge comes back is freed.
  EXPECT_TRUE(emptyqueue(&c->edge_chunks));
  EXPECT_TRUE(emptyqueue(&c->free_edges));

  // Without an active canvas there is no pool: the alert is raised and no edge given.
  canvas::main_buffer = nullptr;
  EXPECT_EQ(new_edge(), nullptr);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("11"), std::string::npos) << alerts[0];
  canvas::main_buffer = c;
}

TEST_F(Marquee, DirtySelectionRetracesTheWholeCanvasOnlyWithoutARectangle) {
  SetMask(2, 2, 0);
  dirty_selection(nullptr);
  ExpectRect(c->marquee_rect, 2, 2, 3, 3);
  EXPECT_EQ(Edges(&c->marquee_edges).size(), 8u);
  c->selection_in_mask = 1;
  Rect part{0, 0, 5, 5};
  dirty_selection(&part);
  EXPECT_TRUE(emptyqueue(&c->marquee_edges));
  EXPECT_EQ(c->selection_in_mask, 1);
  EXPECT_TRUE(emptyqueue(&c->edge_chunks));  // every edge went back, and with them the chunk
}

TEST_F(Marquee, ShowingTheMarqueeTracesOnce) {
  TnvliPadEditArea area(TKdRect(0, 0, 200, 200), *c, false);
  SetMask(4, 4, 0);
  set_marquee_state(area, true);
  EXPECT_EQ(c->marquee_shown, 1);
  EXPECT_EQ(Edges(&c->marquee_edges).size(), 8u);
  SetMask(4, 4, 255);
  set_marquee_state(area, true);
  EXPECT_EQ(Edges(&c->marquee_edges).size(), 8u);  // not traced again
  set_marquee_state(area, false);
  EXPECT_EQ(c->marquee_shown, 0);
  set_marquee_state(area, true);
  EXPECT_EQ(Edges(&c->marquee_edges).size(), 8u);  // the list was in use: no new trace
}
