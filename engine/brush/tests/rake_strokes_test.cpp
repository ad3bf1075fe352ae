// Rake strokes: the bristle ring, and strokes painted bristle by bristle.
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/bristles.h"
#include "engine/brush/rake/bristle_ring.h"

#include <gtest/gtest.h>

#include <set>

TEST(BristleRing, BristlesSitEvenlyOnTheRingAndTheirCountIsClamped) {
  ASSERT_TRUE(init_bristles());
  ASSERT_NE(bristle_array(), nullptr);
  BrushDefinition& d = engine_bdef();
  const SInt16 saved = d.njitter;
  struct Case {
    SInt16 njitter;
    int count;
    int index;
    float angle;  // trunc(trunc(i / n × 2^30) × 411776 / 2^30)
  };
  const Case cases[] = {
      {4, 4, 1, 102944.0f},   // 2^28 × 411776 / 2^30 = 102944 (π/2)
      {4, 4, 3, 308832.0f},   // 805306368 × 411776 / 2^30 = 308832 (3π/2)
      {30, 30, 1, 13725.0f},  // trunc(2^30 / 30) = 35791394; × 411776 / 2^30 = 13725.87
      {40, 30, 1, 13725.0f},  // 40 is clamped to 30 bristles
      {40, 30, 29, 398050.0f},  // trunc(29 / 30 × 2^30) = 1037950429; × 411776 / 2^30 = 398050.13
      {0, 1, 0, 0.0f},        // at least one bristle
      {-5, 1, 0, 0.0f},
  };
  for (const auto& c : cases) {
    d.njitter = c.njitter;
    EXPECT_EQ(bristle_count(), c.count) << c.njitter;
    make_bristles();
    EXPECT_EQ(bristle_array()[c.index].ring_angle, c.angle) << c.njitter << " bristle " << c.index;
    // The bristles form a ring of their own: n steps from any of them visit each once.
    std::set<const queue*> seen;
    const queue* q = &bristle_array()[0].ring;
    for (int i = 0; i < c.count; ++i, q = q->next) seen.insert(q);
    EXPECT_EQ(q, &bristle_array()[0].ring) << c.njitter;
    EXPECT_EQ(static_cast<int>(seen.size()), c.count) << c.njitter;
  }
  d.njitter = saved;
}
