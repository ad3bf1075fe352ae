// The engine hooks that do real work (packed samples, the cloning test, the mosaic table, the ruler and
// guide readers, the wand tables, string padding for the recorder, dye words, the ramp announcement) and
// the constant answers of the inert ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/app_callbacks.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/panels/brush_hooks.h"
#include "engine/foundation/panels/desktop_window_hooks.h"
#include "engine/foundation/panels/gradient_hooks.h"
#include "engine/panels/mosaic_table.h"
#include "engine/foundation/panels/recording_hooks.h"
#include "engine/panels/rulers_guides.h"
#include "engine/foundation/panels/text_layer.h"
#include "engine/panels/wand_hooks.h"
#include "engine/foundation/toolbox/dye_pixel.h"
#include "engine/foundation/toolbox/packed_samples.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/model/picture_model.h"

namespace {

// ---- packed samples ----

TEST(GetColor, SamplesOfEachWidthPlainAndScaled) {
  // Both expected lists are indexed by sample. Scaling stretches a sample to 0..255 and rounds to
  // nearest: with 3 bits, 5 * 255 / 7 is 182.1 and gives 182, while 6 * 255 / 7 is 218.6 and gives
  // 219.
  struct Case {
    std::vector<UInt8> row;
    UInt8 bits;
    std::vector<int> plain;
    std::vector<int> scaled;
  };
  // Samples are taken from the high bit down: 0xB4 is 10 11 01 00 in pairs, hence 2, 3, 1, 0, and
  // with 2 bits each step is worth 255 / 3 = 85 when scaled.
  const Case cases[] = {
      {{0xB4}, 2, {2, 3, 1, 0}, {170, 255, 85, 0}},
      {{0xA5}, 1, {1, 0, 1, 0, 0, 1, 0, 1}, {255, 0, 255, 0, 0, 255, 0, 255}},
      {{0x3C}, 4, {3, 12}, {51, 204}},
      {{0xB8}, 3, {5, 6}, {182, 219}},  // two 3-bit samples from the top, the low 2 bits unused
      {{0x80}, 8, {128}, {128}},
      {{0x1B, 0xE4}, 2, {0, 1, 2, 3, 3, 2, 1, 0}, {0, 85, 170, 255, 255, 170, 85, 0}},  // across bytes
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.plain.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "bits " << int(c.bits) << " index " << i);
      EXPECT_EQ(getColor(c.row.data(), static_cast<SInt32>(i), c.bits, false), c.plain[i]);
      EXPECT_EQ(getColor(c.row.data(), static_cast<SInt32>(i), c.bits, true), c.scaled[i]);
    }
  }
}

TEST(GetColor, WidthsOutsideOneToEightGiveZero) {
  // Every bit is set, so a zero answer must come from the width check and not from the data.
  // Widths 0 and 9 lie just outside the accepted range.
  const UInt8 row[2] = {0xFF, 0xFF};
  for (UInt8 bits : {0, 9, 16, 255}) {
    EXPECT_EQ(getColor(row, 0, bits, false), 0) << int(bits);
    EXPECT_EQ(getColor(row, 0, bits, true), 0) << int(bits);
  }
}

// ---- cloning and plug-in brushes ----

class BrushHooks : public ::testing::Test {
 protected:
  // The tests write to the global brush, so it is saved here and put back in TearDown, even after
  // a failed assertion.
  void SetUp() override { saved = bdef; }
  void TearDown() override {
    bdef = saved;
    // A test may have pointed these globals at its own local objects, which are gone by now, so
    // they must not outlive the test.
    clone_source = nullptr;
    plugin_brush_pcp = nullptr;
  }
  BrushDefinition saved;
};

TEST_F(BrushHooks, NowCloningNeedsACloneSourceAndACloningBrush) {
  clone_source = nullptr;
  // Both brush conditions are met here, which leaves the missing source as the one reason for
  // false.
  bdef.clone_sample = 1;
  bdef.pen_type = 12;
  EXPECT_FALSE(now_cloning());

  auto source = std::make_unique<picture>();
  clone_source = source.get();
  bdef.clone_sample = 0;
  // 10 and 15 are the neighbours of the range 11 to 14. The clone-sample flag is 0, so the method
  // code alone decides.
  for (SInt16 method : {10, 11, 12, 13, 14, 15}) {
    bdef.pen_type = method;
    EXPECT_EQ(now_cloning(), method >= 11 && method <= 14) << method;
  }
  // Method 1 is outside the cloning range, so the true answer has to come from the flag.
  bdef.pen_type = 1;
  bdef.clone_sample = 1;
  EXPECT_TRUE(now_cloning());
  clone_source = nullptr;
}

TEST_F(BrushHooks, NoPlugInBrushIsEverLoadedOrActive) {
  const unsigned char name[] = {3, 'a', 'b', 'c'};
  // 150 satisfies the method test (above 99), so false here shows that the null record is what
  // blocks it.
  bdef.pen_type = 150;
  EXPECT_FALSE(plugin_brush_is_active());
  EXPECT_EQ(lookup_plugin_brush(name), nullptr);
  EXPECT_FALSE(plugin_brush_is_loaded(name));
  // Taken after pen_type was changed, so the byte comparison below sees just what set_brush_type
  // does.
  BrushDefinition before = bdef;
  EXPECT_FALSE(set_brush_type(name, &bdef));
  EXPECT_EQ(std::memcmp(&before, &bdef, sizeof bdef), 0);
  // Any non-null address will do, because plugin_brush_is_active tests the pointer without reading
  // the record. The method code is still 150.
  plugin_brush_pcp = reinterpret_cast<plugin_brush_record*>(&before);
  EXPECT_TRUE(plugin_brush_is_active());  // only a set record could make it so
  // Method 3 is not above 99 and stroke type 9 is one below its limit of 10, so even a set record
  // does not count as active.
  bdef.pen_type = 3;
  bdef.stroke_type = 9;
  EXPECT_FALSE(plugin_brush_is_active());
  update_plugin_brushes();
  EXPECT_EQ(plugin_brush_pcp, nullptr);
  AIPluginData data;
  for (SInt16 v : data.values) EXPECT_EQ(v, 0);
  PBrushUnpackMessage message;
  for (SInt16 v : message.data.values) EXPECT_EQ(v, 0);
}

TEST(Pcomp, ComparesLengthFirstThenBytes) {
  const unsigned char abc[] = {3, 'a', 'b', 'c'};
  const unsigned char abc2[] = {3, 'a', 'b', 'c'};
  // Differs from abc in the case of its last letter alone, so the comparison has to reach the
  // final byte.
  const unsigned char abC[] = {3, 'a', 'b', 'C'};
  EXPECT_TRUE(pcomp(abc, abc2));
  EXPECT_FALSE(pcomp(abc, abC));
  // A different length byte decides without reading any character: the one-byte string has none.
  auto empty = std::make_unique<unsigned char[]>(1);
  empty[0] = 0;
  EXPECT_FALSE(pcomp(abc, empty.get()));
  EXPECT_FALSE(pcomp(empty.get(), abc));
  // Two zero lengths match with no character to compare, so the call reads nothing past the single
  // byte.
  EXPECT_TRUE(pcomp(empty.get(), empty.get()));
}

// ---- recording ----

TEST(Recording, PascalStringOfEvenLengthIsPaddedInPlace) {
  // The length byte and 4 characters make 5 bytes, so one zero at index 5 evens the total to 6.
  // The 0xEE bytes reveal any write, and the one at index 6 must survive. The caller's array needs
  // room for that pad byte.
  unsigned char even[7] = {4, 'a', 'b', 'c', 'd', 0xEE, 0xEE};
  rec_pascal_string(59, even);
  EXPECT_EQ(even[5], 0);
  EXPECT_EQ(even[6], 0xEE);
  // The length byte and 3 characters already make 4 bytes, so no pad is written and the 0xEE after
  // them stays.
  unsigned char odd[6] = {3, 'a', 'b', 'c', 0xEE, 0xEE};
  rec_pascal_string(59, odd);
  EXPECT_EQ(odd[4], 0xEE);
  // These two calls have no result to check; the test merely runs them.
  rec_token(57);
  rec_short_parameter_change(12, 3);
  static_assert(sizeof(token_record) == 8);
}

TEST(Recording, BroadcastingSuspensionRestoresTheEarlierState) {
  broadcasting_suspended = false;
  // The call returns the state it found, and the caller must hand that value back to
  // temp_resume_broadcasting. This is what lets suspensions nest.
  const bool outer = temp_suspend_broadcasting();
  EXPECT_FALSE(outer);
  EXPECT_TRUE(broadcasting_suspended);
  const bool inner = temp_suspend_broadcasting();
  EXPECT_TRUE(inner);
  temp_resume_broadcasting(inner);
  // The inner pair found broadcasting already suspended, so its resume puts true back; the outer
  // resume is what ends the suspension.
  EXPECT_TRUE(broadcasting_suspended);
  temp_resume_broadcasting(outer);
  EXPECT_FALSE(broadcasting_suspended);
}

// ---- the mosaic table ----

class MosaicTable : public ::testing::Test {
 protected:
  // Static because the allocator hook is a plain function pointer, so Allocate has no fixture
  // object to reach. The list keeps each block with its requested size, for the size checks and
  // for TearDown.
  static inline std::vector<std::pair<void*, SInt32>> requests;
  static inline bool refuse = false;
  static void* Allocate(SInt32 size) {
    if (refuse) return nullptr;
    void* p = std::calloc(1, static_cast<std::size_t>(size));
    requests.emplace_back(p, size);
    return p;
  }
  void SetUp() override {
    requests.clear();
    refuse = false;
    dozovAllocateMemoryFromApp = &Allocate;
  }
  void TearDown() override {
    // The hook and mostab are globals. Both are cleared so that no later test allocates through
    // this fixture or follows mostab into a freed block.
    dozovAllocateMemoryFromApp = nullptr;
    mostab = nullptr;
    // Freeing the blocks frees the tables too, since header, chunk, descriptors and data lie
    // inside them; the fixture plays the application, which owns the memory.
    for (auto& [p, size] : requests) std::free(p);
    requests.clear();
  }
};

TEST_F(MosaicTable, StartUpMakesOneChunkWithOneApplicationBlock) {
  init_mosaic_allocation();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_NE(mostab, nullptr);
  auto* block = static_cast<UInt8*>(requests[0].first);
  const SInt32 size = requests[0].second;
  // The size asked of the application must match the public size function, with the table header
  // counted in for a first chunk.
  EXPECT_EQ(static_cast<std::size_t>(size), vlr_chunk_block_bytes(60000, 300, true));
  // With 4-byte pointers the same layout took 64,904 bytes; pointers stored whole take more.
  EXPECT_GE(size, 64904);
  EXPECT_EQ(vlr_bitmap_bytes(300), 40u);

  // The table is the header copy at the start of the block.
  EXPECT_EQ(reinterpret_cast<UInt8*>(mostab), block);
  EXPECT_EQ(mostab->chunkDataBytes, 60000);
  EXPECT_EQ(mostab->recordsPerChunk, 300);
  // One less than the starting 2147483647, for the chunk made together with the table.
  EXPECT_EQ(mostab->chunksLeft, 2147483646);
  vlr_chunk* chunk = mostab->currentChunk;
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(mostab->chunks.next, &chunk->link);  // the only chunk of the ring
  EXPECT_EQ(chunk->link.next, &mostab->chunks);
  EXPECT_EQ(chunk->owner, mostab);
  EXPECT_EQ(chunk->block, block);

  // Descriptor 0 is used and covers the whole data area, which ends where the block ends.
  EXPECT_EQ(chunk->bitmap[0], 1);
  // Starts at byte 1 because byte 0 holds the used bit of descriptor 0; the bytes added by
  // rounding must be zero as well.
  for (std::size_t i = 1; i < vlr_bitmap_bytes(300); ++i) EXPECT_EQ(chunk->bitmap[i], 0) << i;
  vlr_record* record = mostab->currentRecord;
  EXPECT_EQ(record, chunk->records);
  EXPECT_EQ(record->size, 60000);
  EXPECT_EQ(record->data, chunk->data);
  EXPECT_EQ(reinterpret_cast<UInt8*>(chunk->data) + 60000, block + size);
  // With the next check this closes the ring: head, record, head. The descriptor marked used in
  // the bitmap is thus also the one entry of the free ring.
  EXPECT_EQ(chunk->freeRecords.next, &record->link);
  EXPECT_EQ(record->link.next, &chunk->freeRecords);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chunk->records) % alignof(vlr_record), 0u);
}

TEST_F(MosaicTable, LaterChunksJoinTheRing) {
  // 9 descriptors need (9 + 7) / 8 = 2 bitmap bytes, not a whole 32-bit word, so the rounding in
  // the layout comes into play.
  vlr_tab* table = init_vlrtab(100, 9);
  ASSERT_NE(table, nullptr);
  vlr_chunk* first = table->currentChunk;
  // The out pointer may be null here, as alloc_xchunk writes it for a first chunk alone.
  ASSERT_TRUE(alloc_xchunk(table, false, nullptr));
  ASSERT_EQ(requests.size(), 2u);
  // A later block carries no table header, so its expected size is computed with first set to
  // false.
  EXPECT_EQ(static_cast<std::size_t>(requests[1].second), vlr_chunk_block_bytes(100, 9, false));
  vlr_chunk* second = table->currentChunk;
  EXPECT_NE(second, first);
  // Read onwards, the ring is head, first, second, head: the new chunk stands behind the existing
  // one.
  EXPECT_EQ(first->link.next, &second->link);
  EXPECT_EQ(second->link.next, &table->chunks);
  EXPECT_EQ(table->chunksLeft, 2147483645);
  EXPECT_EQ(table->currentRecord->size, 100);
  EXPECT_EQ(second->owner, table);
}

TEST_F(MosaicTable, RefusedBlockLeavesNoTable) {
  // Two different failures are covered: here the hook is set but returns null, further down the
  // hook itself is null. Both must give a null table.
  refuse = true;
  init_mosaic_allocation();
  EXPECT_EQ(mostab, nullptr);
  dozovAllocateMemoryFromApp = nullptr;
  EXPECT_EQ(init_vlrtab(60000, 300), nullptr);
}

TEST(MosaicHooks, SetBitsAndInertReaders) {
  UInt8 bits[2] = {0, 0};
  mossetbit(bits, 0);
  // Bit 9 is 0x02 in byte 1 and bit 15 is 0x80 in the same byte, which together make the 0x82
  // expected below.
  mossetbit(bits, 9);
  mossetbit(bits, 15);
  EXPECT_EQ(bits[0], 0x01);
  EXPECT_EQ(bits[1], 0x82);
  const UInt8 data[4] = {1, 2, 3, 4};
  const UInt8* cursor = data;
  // The canvas may be null because the hook ignores it; the cursor must stay where it was.
  EXPECT_EQ(unpack_mosaic_tiles(nullptr, &cursor, 4), 0);
  EXPECT_EQ(cursor, data);
}

// ---- rulers and guides ----

class RulersGuides : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.ruler_info = &ruler;
    doc.guide_info = &guides;
    // An empty list is a head linked to itself, so both heads must be set up before a guide is
    // inserted or emptyqueue is asked.
    initqueue(&guides.horizontal);
    initqueue(&guides.vertical);
  }
  void TearDown() override {
    for (queue* list : {&guides.horizontal, &guides.vertical}) {
      while (!emptyqueue(list)) {
        queue* q = list->next;
        remqueue(q);
        // unpack_guides takes its nodes from NewPtr, so they go back through DisposePtr, after
        // unlinking.
        DisposePtr(reinterpret_cast<Ptr>(q));
      }
    }
    // The two records are members of the fixture, so the canvas lets go of them before it is
    // destroyed.
    doc.ruler_info = nullptr;
    doc.guide_info = nullptr;
  }
  // A heap copy of exactly the resource's bytes, so that a read past its end is caught.
  static std::unique_ptr<UInt8[]> Resource(const std::vector<UInt8>& bytes) {
    auto copy = std::make_unique<UInt8[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return copy;
  }
  static std::vector<const guide_node*> Nodes(queue* list) {
    std::vector<const guide_node*> nodes;
    // The cast relies on link being the node's first member; the walk ends on coming back to the
    // head, which is no node.
    for (queue* q = list->next; q != list; q = q->next) nodes.push_back(reinterpret_cast<const guide_node*>(q));
    return nodes;
  }

  canvas doc;
  ruler_record ruler;
  guide_record guides;
};

TEST_F(RulersGuides, GuidesAreReadUpToTheResourceLength) {
  // The 32-bit values are written low byte first, so 10, 0, 0, 0 reads as 10 on a little-endian
  // machine. The third record begins with 2 to show that any non-zero byte selects the first list.
  std::vector<UInt8> bytes = {
      1, 0, 10, 0, 0, 0, 20, 0, 0, 0, 7, 0xEE,   // first list
      0, 0, 30, 0, 0, 0, 40, 0, 0, 0, 8, 0xEE,   // second list
      2, 0, 50, 0, 0, 0, 60, 0, 0, 0, 9, 0xEE,   // first list
      1, 0, 1, 1, 1,                              // a part of a record: not read
  };
  auto resource = Resource(bytes);
  const UInt8* cursor = resource.get();
  EXPECT_EQ(unpack_guides(&doc, &cursor, static_cast<SInt32>(bytes.size())), 3);
  // 3 records of 12 bytes move the cursor by 36; the 5 bytes of the partial record stay unread.
  EXPECT_EQ(cursor, resource.get() + 36);

  auto first = Nodes(&guides.horizontal);
  ASSERT_EQ(first.size(), 2u);
  // Each guide goes to the front of its list.
  EXPECT_EQ(first[0]->first, 50);
  EXPECT_EQ(first[0]->second, 60);
  EXPECT_EQ(first[0]->flag, 9);
  EXPECT_EQ(first[1]->first, 10);
  auto second = Nodes(&guides.vertical);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]->first, 30);
  EXPECT_EQ(second[0]->second, 40);
  EXPECT_EQ(second[0]->flag, 8);
}

TEST_F(RulersGuides, ShortOrMissingGuideResourcesReadNothing) {
  // 11 bytes, one short of a record, in a heap block of exactly that size.
  auto resource = Resource({1, 0, 10, 0, 0, 0, 20, 0, 0, 0, 7});
  const UInt8* cursor = resource.get();
  EXPECT_EQ(unpack_guides(&doc, &cursor, 11), 0);
  EXPECT_EQ(unpack_guides(&doc, &cursor, 0), 0);
  // A negative length fails the same minimum check as a short one, before any record count is
  // computed.
  EXPECT_EQ(unpack_guides(&doc, &cursor, -12), 0);
  EXPECT_EQ(unpack_guides(nullptr, &cursor, 12), 0);
  EXPECT_EQ(cursor, resource.get());
  EXPECT_TRUE(emptyqueue(&guides.horizontal));
  EXPECT_TRUE(emptyqueue(&guides.vertical));
}

TEST_F(RulersGuides, SettingsRecordIsCopiedOnlyWhenWhole) {
  std::vector<UInt8> bytes = {1, 2, 0x34, 0x12, 1, 0, 0, 0, 2, 0, 0, 0, 5, 6};
  // Drops the last byte, leaving 13 of the 14 that a settings record needs.
  auto shorter = Resource(std::vector<UInt8>(bytes.begin(), bytes.end() - 1));
  const UInt8* cursor = shorter.get();
  EXPECT_FALSE(unpack_ruler_guide_prefs(&doc, &cursor, 13));
  EXPECT_EQ(ruler.first, 0);
  // The value the field held before the call; a copy would have made it 0x1234.
  EXPECT_EQ(ruler.second, 2);
  EXPECT_EQ(guides.flags[0], 0);

  auto whole = Resource(bytes);
  cursor = whole.get();
  EXPECT_TRUE(unpack_ruler_guide_prefs(&doc, &cursor, 14));
  EXPECT_EQ(cursor, whole.get());  // not advanced
  // The field holds two separate flag bytes, so it is checked bytewise, which gives the same
  // result in either byte order.
  const auto* flags = reinterpret_cast<const UInt8*>(&ruler.first);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 2);
  // The stored bytes are 0x34, 0x12, low byte first.
  EXPECT_EQ(ruler.second, 0x1234);
  EXPECT_EQ(ruler.words[0], 1);
  EXPECT_EQ(ruler.words[1], 2);
  // The settings record fills just the first two words, so this one keeps its earlier zero.
  EXPECT_EQ(ruler.words[2], 0);
  EXPECT_EQ(guides.flags[0], 5);
  EXPECT_EQ(guides.flags[1], 6);
}

// ---- wand, dye words, ramps and the inert hooks ----

TEST(WandHooks, TruncationTablesAndWandData) {
  wand_init();
  // The samples sit on both sides of a step: 3 and 4 give 0 and 1 when shifted by 2, and 7 and 8
  // give 0 and 1 when shifted by 3. 0 and 255 are the ends of the tables.
  for (int i : {0, 3, 4, 7, 8, 128, 255}) {
    EXPECT_EQ(hue_trunc_table[i], i >> 2);
    EXPECT_EQ(sat_trunc_table[i], i >> 2);
    EXPECT_EQ(val_trunc_table[i], i >> 3);
  }
  // A null canvas must be accepted without effect.
  destroy_wand_info(nullptr);
  canvas doc;
  doc.wand_info = NewPtr(32);
  destroy_wand_info(&doc);
  EXPECT_EQ(doc.wand_info, nullptr);
}

TEST(DyePixel, StorePacksThreeTenBitAmounts) {
  dyePixel dye;
  // The amounts land in bits 20 to 29, 10 to 19 and 0 to 9. 1023 fills its field, while 1 and 512
  // set the lowest and the highest bit of theirs, so a wrong shift would show.
  dye.Store(1023, 1, 512);
  EXPECT_EQ(dye.value, (1023u << 20) | (1u << 10) | 512u);
  // Put stores the word as given, without packing.
  dye.Put(0x12345678);
  EXPECT_EQ(dye.value, 0x12345678u);
}

TEST(GradientHooks, OnlyAnEditedRampIsAnnounced) {
  gradient_ramp ramp{0, 0};
  gradient_ramp* ramp_ptr = &ramp;
  gradient_ramp* no_ramp = nullptr;
  ramp_changed = false;
  global_ramp = nullptr;
  // The first three calls have nothing to announce: no handle, a handle to a null ramp, and a ramp
  // whose marker is not -1.
  update_global_ramp();
  global_ramp = &no_ramp;
  update_global_ramp();
  global_ramp = &ramp_ptr;
  update_global_ramp();
  EXPECT_FALSE(ramp_changed);
  // The marker -1 is what counts as edited, and the same call now sets ramp_changed.
  ramp.marker = -1;
  update_global_ramp();
  EXPECT_TRUE(ramp_changed);
  // The global holds the address of a local variable, so it is cleared before the test returns.
  global_ramp = nullptr;
}

TEST(InertHooks, AnswerTheirConstants) {
  Rect r{0, 0, 10, 10};
  EXPECT_EQ(weave_start(&r), 0);
  EXPECT_EQ(frisketextents(), 0);
  EXPECT_FALSE(is_group_of_all_shapes(nullptr));
  CText text;
  EXPECT_FALSE(text.Empty());
  // Used as an address to compare, not as a layer. The null b and the true changed likewise start
  // at values that would reveal a write by the call.
  layer* a = reinterpret_cast<layer*>(&r);
  layer* b = nullptr;
  bool changed = true;
  EXPECT_FALSE(text.RasterizeTextIntoLayers(a, b, changed, TKdStringUTF8("text")));
  EXPECT_EQ(a, reinterpret_cast<layer*>(&r));
  EXPECT_EQ(b, nullptr);
  EXPECT_TRUE(changed);
}

}  // namespace
