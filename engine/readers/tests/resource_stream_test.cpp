// The resource stream: the search for a record by type and id over a stream (names, padding, damaged and
// truncated records, a handle that cannot be had, the stream left usable), and the application of a
// document's resources to its canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/core/app_callbacks.h"
#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/databinding/data_source_names.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/media/impasto/emap.h"
#include "engine/panels/rulers_guides.h"
#include "engine/picture/tests/frisket_shapes.h"
#include "engine/picture/tests/model_fixture.h"
#include "engine/readers/files/resource_dictionaries.h"
#include "engine/readers/resources/resource_reading.h"
#include "engine/readers/resources/resource_stream.h"
#include "engine/readers/resources/resource_tags.h"
#include "engine/readers/tests/resource_area.h"

namespace {

using resource_area::Bytes;
using resource_area::Record;
using resource_area::Tag;

struct Found {
  bool found = false;
  Bytes data;
  std::string name;
  SInt32 offset = -1;
};

// Searches `area` (placed after `prefix` bytes of other content, the document at `base`) for the type and
// id, and checks that the stream is usable afterwards.
Found Search(const Bytes& area, const char* type, SInt16 id, SInt32 prefix = 5, SInt32 base = 0) {
  std::string content(static_cast<size_t>(base + prefix), 'x');
  content.append(area.begin(), area.end());
  std::istringstream in(content);
  RIFF_IO_Block block{prefix, &in, base};
  UInt8 name[kResourceNameBytes];
  std::memset(name, 0xEE, sizeof name);
  SInt32 offset = -1, size = -1;
  Found result;
  Handle h = ri_GetResource(&block, Tag(type), id, name, &offset, &size);
  EXPECT_TRUE(in.good()) << "the stream's error state is cleared";
  if (h != nullptr) {
    result.found = true;
    result.data.assign(*h, *h + size);
    result.name.assign(reinterpret_cast<char*>(name) + 1, name[0]);
    result.offset = offset;
    DisposeHandle(h);
  } else {
    EXPECT_EQ(size, 0);
  }
  return result;
}

TEST(ResourceSearch, FindsTheFirstRecordOfTypeAndIdAndHandlesDamagedAreas) {
  const Record pcol{"PCOL", 0, "", {0x00, 0xFF, 0x80, 0x40}};
  struct Case {
    const char* what;
    std::vector<Record> records;
    const char* type;
    SInt16 id;
    std::optional<Bytes> data;  // none: not found
    std::string name;
  };
  const Case cases[] = {
      {"a first record of length 0 ends the list", {Record::End(), pcol}, "PCOL", 0, std::nullopt, ""},
      {"an empty area", {}, "PCOL", 0, std::nullopt, ""},
      {"the record of the matching id among two of one type",
       {{"XXXX", 0, "", {1, 2}}, {"XXXX", 7, "", {3, 4}}}, "XXXX", 7, Bytes{3, 4}, ""},
      {"with equal ids, the first", {{"XXXX", 1, "", {1}}, {"XXXX", 1, "", {2}}}, "XXXX", 1, Bytes{1}, ""},
      {"padding beyond name and data is skipped",
       {{"AAAA", 0, "pad", {9, 9, 9}, 11}, {"XXXX", 0, "", {5, 6}}}, "XXXX", 0, Bytes{5, 6}, ""},
      {"name length 0: an empty name", {{"XXXX", 0, "", {5}}}, "XXXX", 0, Bytes{5}, ""},
      {"the name is read", {{"XXXX", 0, "Canvas", {5}}}, "XXXX", 0, Bytes{5}, "Canvas"},
      {"no data", {{"XXXX", 0, "n", {}}}, "XXXX", 0, Bytes{}, "n"},
      {"a tag of the table is converted", {pcol}, "PCOL", 0, Bytes{0x40, 0x80, 0xFF, 0x00}, ""},
      {"other tags are delivered as stored", {{"WRAP", 0, "", {0, 1, 0, 2}}}, "WRAP", 0, Bytes{0, 1, 0, 2}, ""},
      {"a missing type", {pcol, Record::End()}, "FSPG", 0, std::nullopt, ""},
      {"a missing type at the end of the stream", {pcol}, "FSPG", 0, std::nullopt, ""},
      {"a record running past the stream", {Record::Truncated("XXXX", {1, 2, 3, 4, 5, 6}, 3)}, "XXXX", 0,
       std::nullopt, ""},
      {"a record length running past the stream before the one sought",
       {Record::WithLength({"AAAA", 0, "", {1}}, 1000), {"XXXX", 0, "", {5}}}, "XXXX", 0, std::nullopt, ""},
      {"a record length of 1 (would step backwards)", {Record::WithLength({"AAAA", 0, "", {1}}, 1), pcol}, "PCOL",
       0, std::nullopt, ""},
      {"a record length of 18 (would stay)", {Record::WithLength({"AAAA", 0, "", {}}, 18), pcol}, "PCOL", 0,
       Bytes{0x40, 0x80, 0xFF, 0x00}, ""},
      {"a record length below header, name and data", {Record::WithLength({"AAAA", 0, "ab", {1, 2, 3}}, 22), pcol},
       "PCOL", 0, std::nullopt, ""},
      {"a data size beyond the stream", {Record::WithDataSize({"XXXX", 0, "", {1, 2}}, 0x7FFFFFF0)}, "XXXX", 0,
       std::nullopt, ""},
      {"a negative name length counts as no name", {Record::WithNameLength({"XXXX", 0, "", {7}}, -5)}, "XXXX", 0,
       Bytes{7}, ""},
  };
  for (const Case& c : cases) {
    const Found found = Search(resource_area::Build(c.records), c.type, c.id);
    EXPECT_EQ(found.found, c.data.has_value()) << c.what;
    if (c.data) {
      EXPECT_EQ(found.data, *c.data) << c.what;
      EXPECT_EQ(found.name, c.name) << c.what;
    }
  }
}

TEST(ResourceSearch, NamesAreCutToTheNameOutAndItsLengthByteToWhatWasRead) {
  // A stored name of 300 bytes whose length byte says 255: 256 bytes are read, the rest skipped.
  Bytes long_name(300, 'n');
  long_name[0] = 255;
  Found found = Search(resource_area::Build({Record::WithRawName({"XXXX", 0, "", {1, 2}}, long_name)}), "XXXX", 0);
  ASSERT_TRUE(found.found);
  EXPECT_EQ(found.name, std::string(255, 'n'));
  EXPECT_EQ(found.data, (Bytes{1, 2}));
  // A length byte larger than the stored name counts only the characters there.
  found = Search(resource_area::Build({Record::WithRawName({"XXXX", 0, "", {3}}, Bytes{200, 'a', 'b'})}), "XXXX", 0);
  ASSERT_TRUE(found.found);
  EXPECT_EQ(found.name, "ab");
}

TEST(ResourceSearch, TheAreaStartsAtBasePlusItsOffsetAndTheDataOffsetIsAStreamPosition) {
  const Bytes area = resource_area::Build({{"AAAA", 0, "", {1, 2, 3}}, {"XXXX", 0, "abc", {4, 5}}});
  const Found found = Search(area, "XXXX", 0, 40, 100);
  ASSERT_TRUE(found.found);
  EXPECT_EQ(found.data, (Bytes{4, 5}));
  // Base 100, offset 40, first record 18 + 3 bytes, second header 18, name 4 bytes.
  EXPECT_EQ(found.offset, 100 + 40 + 21 + 18 + 4);

  // Without a resource area nothing is searched.
  std::istringstream in(std::string(area.begin(), area.end()));
  RIFF_IO_Block none{0, &in, 0};
  EXPECT_EQ(ri_GetResource(&none, FourCC("AAAA"), 0, nullptr, nullptr), nullptr);
  // An area beyond the stream's end.
  RIFF_IO_Block beyond{1000, &in, 0};
  EXPECT_EQ(ri_GetResource(&beyond, FourCC("AAAA"), 0, nullptr, nullptr), nullptr);
  EXPECT_TRUE(in.good());
  // A search after a failed one finds the record: every search starts at the area's start.
  std::string shifted = "z" + std::string(area.begin(), area.end());
  std::istringstream in2(shifted);
  RIFF_IO_Block shifted_block{1, &in2, 0};
  EXPECT_EQ(ri_GetResource(&shifted_block, FourCC("NONE"), 0, nullptr, nullptr), nullptr);
  Handle h = ri_GetResource(&shifted_block, FourCC("AAAA"), 0, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ((*h)[2], 3);
  DisposeHandle(h);
}

// A stream of `length` bytes whose first bytes are given and the rest zeros, held without the memory.
class SparseBuffer : public std::streambuf {
 public:
  SparseBuffer(Bytes head, std::streamoff length) : head_(std::move(head)), length_(length) {}

 protected:
  int_type underflow() override {
    if (position_ >= length_) return traits_type::eof();
    current_ = position_ < static_cast<std::streamoff>(head_.size()) ? static_cast<char>(head_[position_]) : 0;
    setg(&current_, &current_, &current_ + 1);
    ++position_;
    return traits_type::to_int_type(current_);
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const std::streamoff from = dir == std::ios_base::beg ? 0 : dir == std::ios_base::end ? length_ : Position();
    return seekpos(from + off, std::ios_base::in);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
    if (pos < 0 || pos > length_) return pos_type(off_type(-1));
    position_ = pos;
    setg(nullptr, nullptr, nullptr);
    return pos;
  }

 private:
  std::streamoff Position() const { return position_ - (egptr() - gptr()); }
  Bytes head_;
  std::streamoff length_;
  std::streamoff position_ = 0;
  char current_ = 0;
};

TEST(ResourceSearch, AHandleThatCannotBeHadGivesNoResultAndLeavesTheStreamUsable) {
  // A whole record of 2^31 data bytes in a stream that holds it: no handle of that size can be had.
  Bytes content = {'x'};
  const Bytes area = resource_area::Build(
      {Record::WithLength(Record::WithDataSize({"XXXX", 0, "", {}}, 0x80000000u), 0x80000012u)});
  content.insert(content.end(), area.begin(), area.end());
  SparseBuffer buffer(content, std::streamoff{0x80000100});
  std::istream in(&buffer);
  RIFF_IO_Block block{1, &in, 0};
  SInt32 size = -1;
  EXPECT_EQ(ri_GetResource(&block, FourCC("XXXX"), 0, nullptr, nullptr, &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(in.good());
}

TEST(ResourceHeader, IsConvertedFromBigEndianInPlace) {
  resource_header h;
  const UInt8 stored[18] = {0, 0, 1, 2, 'P', 'C', 'O', 'L', 0xFF, 0xFE, 0, 9, 0, 0, 0, 4, 0, 3};
  std::memcpy(&h.record_length, stored, 4);
  std::memcpy(&h.type, stored + 4, 4);
  std::memcpy(&h.id, stored + 8, 2);
  std::memcpy(&h.reserved, stored + 10, 2);
  std::memcpy(&h.data_size, stored + 12, 4);
  std::memcpy(&h.name_length, stored + 16, 2);
  swap_resource_header(&h);
  EXPECT_EQ(h.record_length, 258u);
  EXPECT_EQ(h.type, FourCC("PCOL"));
  EXPECT_EQ(h.id, -2);
  EXPECT_EQ(h.data_size, 4u);
  EXPECT_EQ(h.name_length, 3);
}

// The application's allocator, recording the sizes asked and refusing the request numbered `refuse`.
struct FakeAllocator {
  static inline std::vector<SInt32> asked;
  static inline size_t refuse = 99;
  static inline UInt8 memory[2][8192];
  static void* Allocate(SInt32 size) {
    asked.push_back(size);
    return asked.size() - 1 == refuse ? nullptr : memory[(asked.size() - 1) % 2];
  }
};

TEST(ResourceDictionaries, AreTakenFromTheApplicationDictionaryFirst) {
  const AllocateMemoryFromAppProc saved = dozovAllocateMemoryFromApp;
  dozovAllocateMemoryFromApp = &FakeAllocator::Allocate;
  for (size_t refuse : {size_t{99}, size_t{0}, size_t{1}}) {
    FakeAllocator::asked.clear();
    FakeAllocator::refuse = refuse;
    EXPECT_EQ(riff_init(), refuse == 99) << refuse;
    EXPECT_EQ(FakeAllocator::asked, (std::vector<SInt32>{2048, 8192})) << refuse;
    EXPECT_EQ(dictionary != nullptr, refuse != 0) << "the first block stays when the second is refused";
  }
  dictionary = nullptr;
  h_tree = nullptr;
  dozovAllocateMemoryFromApp = saved;
}

// Reading a document's resources into a canvas of 30 rows and 40 columns.
class ReadResources : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    c = MakeCanvas(30, 40);
    ASSERT_NE(c, nullptr);
    convert_paths_reply = 0;
  }
  void TearDown() override {
    dispose_picture(c);
    ModelTest::TearDown();
  }

  // Reads the records into the canvas; the block's stream lives for the call.
  bool Read(const std::vector<Record>& records, bool isPhotoShop = false, bool resolve = true, bool reuse = false) {
    const Bytes area = resource_area::Build(records);
    std::istringstream in(std::string("doc") + std::string(area.begin(), area.end()));
    RIFF_IO_Block block{3, &in, 0};
    return read_resources(c, &block, isPhotoShop, resolve, reuse);
  }

  static Bytes BE16s(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(static_cast<UInt8>(v >> 8)), b.push_back(static_cast<UInt8>(v));
    return b;
  }

  canvas* c = nullptr;
};

TEST_F(ReadResources, WithoutABlockOnlyThePaperColourIsSet) {
  c->paper_color = 0x123456;
  c->wrap_type = 3;
  c->marquee_rect = Rect{1, 2, 3, 4};
  EXPECT_TRUE(read_resources(c, nullptr, false, true, false));
  EXPECT_EQ(c->paper_color, 0xFFFFFFu);
  EXPECT_EQ(c->wrap_type, 3);
  ExpectRect(c->marquee_rect, 1, 2, 3, 4);
  {
    using namespace Ombrix::Tinvolo::DataBinding;
    DataSource<UInt32> paper(DataSourceNames::kCurrentPaperColor, 0xE0D0C0u, false);
    EXPECT_TRUE(read_resources(c, nullptr, false, true, false));
    EXPECT_EQ(c->paper_color, 0xE0D0C0u);
  }
}

TEST_F(ReadResources, AppliesEachRecordToTheCanvas) {
  // Stored lighting: one light; every field as the impasto record lays it out (native order).
  Bytes eimp(packed_emap_impasto::kSize, 0);
  auto put = [&](size_t at, auto v) { std::memcpy(eimp.data() + at, &v, sizeof v); };
  put(4, SInt16{1});
  put(6 + 2, SInt16{3}), put(6 + 4, 0.5f), put(6 + 16, 1.0f), put(6 + 20, 1.0f), put(6 + 24, 1.0f), put(6 + 28, 1.0f);
  put(646, 1.0f), put(662, 0.01f), put(666, SInt16{80});
  Bytes guides = {1, 0, 0, 0, 0, 5, 0, 0, 0, 6, 9, 0, /* second */ 0, 0, 0, 0, 0, 7, 0, 0, 0, 8, 4, 0};
  const Bytes ruler = {1, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 1, 1};

  c->wrap_type = 0;
  ASSERT_TRUE(Read({{"PCOL", 0, "", {0x00, 0xFF, 0x80, 0x40}},
                    {"FSPG", 0, "", BE16s({1, 2, 3, 4, 5, 0, 6, 0, 7, 0, 8})},
                    {"WRAP", 0, "", BE16s({0x1201, 2, 30, 4, 5})},
                    {"GUID", 0, "", guides},
                    {"RULR", 0, "", ruler},
                    {"EIMP", 0, "", eimp},
                    {"GGIO", 0, "", {1}},
                    {"MOSA", 0, "", {1, 2, 3}}}));
  EXPECT_EQ(c->paper_color, 0x00FF8040u);
  // The paper texture is the canvas's, converted by its layout.
  ASSERT_NE(c->paper_texture, nullptr);
  UInt16 first;
  UInt32 tenth;
  std::memcpy(&first, *c->paper_texture, 2);
  std::memcpy(&tenth, *c->paper_texture + 10, 4);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(tenth, 6u);
  // WRAP: the switch is the low byte of the first value.
  EXPECT_EQ(c->wraps, 0x01);
  EXPECT_EQ(c->wrap_type, 2);
  EXPECT_EQ(c->wrap_offset, 30);
  EXPECT_EQ(c->wrap_spare[0], 4);
  EXPECT_EQ(c->wrap_spare[1], 5);
  // Guides: their 32-bit values converted by the GUID layout.
  EXPECT_EQ(countqueue(&c->guide_info->horizontal), 1);
  EXPECT_EQ(countqueue(&c->guide_info->vertical), 1);
  const auto* horizontal = reinterpret_cast<guide_node*>(c->guide_info->horizontal.next);
  EXPECT_EQ(horizontal->first, 5);
  EXPECT_EQ(horizontal->second, 6);
  EXPECT_EQ(horizontal->flag, 9);
  EXPECT_EQ(reinterpret_cast<guide_node*>(c->guide_info->vertical.next)->first, 7);
  // Ruler settings, converted by the RULR layout.
  EXPECT_EQ(c->ruler_info->second, 2);
  EXPECT_EQ(c->ruler_info->words[0], 3);
  EXPECT_EQ(c->ruler_info->words[1], 4);
  EXPECT_EQ(c->guide_info->flags[0], 1);
  // Impasto lighting from the stored record.
  EXPECT_EQ(c->show_impasto, 1);
  ASSERT_NE(c->emap, nullptr);
  EXPECT_EQ(c->emap->light_count, 1);
  EXPECT_EQ(c->emap->lights[0].exponent, 3);
  EXPECT_EQ(c->emap->depth_percent, 80);
  // No friskets stored and none held: the frisket bounds are the whole canvas.
  ExpectRect(c->marquee_rect, 0, 0, 30, 40);
  EXPECT_TRUE(emptyqueue(&c->annotations));
  EXPECT_EQ(c->note.Length(), 0u);

  // Read again without those records: defaults, and the guides of the first read are gone (their nodes
  // and the first paper texture released).
  ASSERT_TRUE(Read({{"PCOL", 0, "", {0, 0, 0, 1}}, {"FSPG", 0, "", {0, 9}}}));
  EXPECT_EQ(c->paper_color, 1u);
  EXPECT_EQ(c->wraps, 0);
  EXPECT_EQ(c->wrap_type, 1);
  EXPECT_EQ(c->wrap_offset, 0);
  EXPECT_TRUE(emptyqueue(&c->guide_info->horizontal));
  EXPECT_TRUE(emptyqueue(&c->guide_info->vertical));
  ASSERT_NE(c->paper_texture, nullptr);
  EXPECT_EQ((*c->paper_texture)[0], 9);
  ASSERT_TRUE(Read({}));
  EXPECT_EQ(c->paper_texture, nullptr);
}

TEST_F(ReadResources, RecordsTooShortForWhatIsReadAreLeftUnused) {
  c->paper_color = 0;
  ASSERT_TRUE(Read({{"PCOL", 0, "", {1, 2, 3}},
                    {"WRAP", 0, "", BE16s({1, 2, 3, 4})},
                    {"RULR", 0, "", {1, 0, 0, 2}},
                    {"GUID", 0, "", {1, 0, 0, 0, 0, 5}},
                    {"EIMP", 0, "", Bytes(100, 0)}}));
  EXPECT_EQ(c->paper_color, 0xFFFFFFu);  // the new picture's colour
  EXPECT_EQ(c->wraps, 0);
  EXPECT_EQ(c->wrap_type, 1);
  EXPECT_EQ(c->ruler_info->second, 2);  // the constructor's value
  EXPECT_TRUE(emptyqueue(&c->guide_info->horizontal));
  EXPECT_EQ(c->show_impasto, 0);
  EXPECT_EQ(c->emap, nullptr);
}

TEST_F(ReadResources, FrisketsFollowTheReplyToTheConversionQuestion) {
  struct Case {
    const char* what;
    bool stored;        // the document has an "FSKT" record
    bool photoshop;
    bool resolve;
    bool reuse;
    SInt16 reply;       // the reply reused
    bool result;
    bool friskets_kept;
  };
  const Case cases[] = {
      {"asked: the answer 0 drops them", true, false, true, false, 2, true, false},
      {"reply 0 drops them", true, false, true, true, 0, true, false},
      {"reply 1 converts, then drops them", true, false, true, true, 1, true, false},
      {"reply 2 cancels the read after freeing them", true, false, true, true, 2, false, false},
      {"any other reply keeps them", true, false, true, true, 7, true, true},
      {"not resolving keeps them", true, false, false, false, 2, true, true},
      {"no stored friskets keeps them", false, false, true, true, 2, true, true},
      {"a foreign-format document keeps them", true, true, true, true, 2, true, true},
  };
  for (const Case& k : cases) {
    frisket_shapes::Append(&c->friskets, frisket_shapes::Box(1, 1, 5, 5));
    c->marquee_rect = Rect{1, 1, 5, 5};
    convert_paths_reply = k.reply;
    std::vector<Record> records = {{"PCOL", 0, "", {0, 0, 0, 0}}};
    if (k.stored) records.push_back({"FSKT", 0, "", Bytes(12, 0)});
    EXPECT_EQ(Read(records, k.photoshop, k.resolve, k.reuse), k.result) << k.what;
    EXPECT_EQ(!emptyqueue(&c->friskets), k.friskets_kept) << k.what;
    ExpectRect(c->marquee_rect, 1, 1, 5, 5);  // reset only when there are no friskets at all
    delete_all_friskets(c);
  }
  EXPECT_EQ(convert_paths_reply, 2);  // a reused reply stays
  // Asked: the question's answer (no) is kept as the reply.
  frisket_shapes::Append(&c->friskets, frisket_shapes::Box(1, 1, 5, 5));
  convert_paths_reply = 2;
  EXPECT_TRUE(Read({{"FSKT", 0, "", Bytes(12, 0)}}));
  EXPECT_EQ(convert_paths_reply, 0);
}

TEST_F(ReadResources, AForeignFormatDocumentKeepsItsGuidesAndFrisketState) {
  c->selection_active = 1;
  c->marquee_rect = Rect{2, 2, 3, 3};
  const Bytes guide = {1, 0, 0, 0, 0, 5, 0, 0, 0, 6, 9, 0};
  ASSERT_TRUE(Read({{"GUID", 0, "", guide}}));
  EXPECT_EQ(countqueue(&c->guide_info->horizontal), 1);
  EXPECT_EQ(c->selection_active, 0);
  ASSERT_TRUE(Read({{"GUID", 0, "", guide}, {"GUID", 0, "", guide}}, /*isPhotoShop=*/true));
  EXPECT_EQ(countqueue(&c->guide_info->horizontal), 1);
  c->selection_active = 1;
  ASSERT_TRUE(Read({}, true));
  EXPECT_EQ(c->selection_active, 1);
  EXPECT_EQ(countqueue(&c->guide_info->horizontal), 1);
}

}  // namespace
