#include "engine/picture/compositing/random_data.h"

#include "engine/picture/compositing/raster_interface.h"

#include <gtest/gtest.h>

#include <vector>

TEST(RandomData, OneInstanceReachedThroughTheRasterInterface) {
  EXPECT_EQ(RIP_instance(), RIP_instance());
  EXPECT_EQ(RIP_instance()->GetRandomData(), RIP::RRandomData::instance());
}

TEST(RandomData, ResetDrawsTokensFromTheJitterGenerator) {
  RIP::RRandomData* data = RIP::RRandomData::instance();
  // From seed 1 the generator gives 16807, 282475249, 1622650073: bits 15-30 are 0, 8620 and
  // 49519, whose low 15 bits (0, 8620, 16751) all pass and are shifted up by 5461.
  data->Reset(1);
  EXPECT_EQ(data->get_airrand_token(), 5461);
  EXPECT_EQ(data->get_airrand_token(), 14081);
  EXPECT_EQ(data->get_airrand_token(), 22212);
}

TEST(RandomData, TokensRepeatEvery191DrawsAndStayInTheMiddleTwoThirds) {
  RIP::RRandomData* data = RIP::RRandomData::instance();
  data->Reset(20240611);
  std::vector<SInt32> first;
  for (int i = 0; i < RIP::RRandomData::kTokenCount; ++i) {
    const SInt32 token = data->get_airrand_token();
    EXPECT_GE(token, 5461);
    EXPECT_LE(token, 27306);
    first.push_back(token);
  }
  for (int i = 0; i < RIP::RRandomData::kTokenCount; ++i)
    EXPECT_EQ(data->get_airrand_token(), first[i]) << "draw " << 192 + i;
  // The same seed gives the same table; another seed another one.
  data->Reset(20240611);
  EXPECT_EQ(data->get_airrand_token(), first[0]);
  data->Reset(7);
  std::vector<SInt32> other;
  for (int i = 0; i < RIP::RRandomData::kTokenCount; ++i) other.push_back(data->get_airrand_token());
  EXPECT_NE(other, first);
}

TEST(RandomData, ATakenRunDrawsTheSameSequenceAndHandsBackItsPlace) {
  RIP::RRandomData* data = RIP::RRandomData::instance();
  data->Reset(20240611);
  std::vector<SInt32> one_by_one;
  for (int i = 0; i < 2 * RIP::RRandomData::kTokenCount + 5; ++i) one_by_one.push_back(data->get_airrand_token());

  // 3 draws one by one, 300 through a run (wrapping past the table's end once), then one by one again.
  data->Reset(20240611);
  std::vector<SInt32> mixed;
  for (int i = 0; i < 3; ++i) mixed.push_back(data->get_airrand_token());
  DitherTokens run = data->take_tokens();
  for (int i = 0; i < 300; ++i) mixed.push_back(run.next());
  data->return_tokens(run);
  while (mixed.size() < one_by_one.size()) mixed.push_back(data->get_airrand_token());
  EXPECT_EQ(mixed, one_by_one);

  // A gated fill: the next token where the gate is open, 0 (and no draw) where it is shut. 250 places,
  // every third shut, take 167 tokens and wrap past the table's end.
  data->Reset(20240611);
  std::vector<UInt8> gate(250);
  for (size_t j = 0; j < gate.size(); ++j) gate[j] = j % 3 == 2 ? 0 : static_cast<UInt8>(1 + j % 200);
  std::vector<SInt32> filled(gate.size());
  run = data->take_tokens();
  run.fill(gate.data(), static_cast<SInt32>(gate.size()), filled.data());
  data->return_tokens(run);
  size_t drawn = 0;
  for (size_t j = 0; j < gate.size(); ++j) EXPECT_EQ(filled[j], gate[j] ? one_by_one[drawn++] : 0) << j;
  EXPECT_EQ(data->get_airrand_token(), one_by_one[drawn]) << "the place after the fill";

  // With every gate open the tokens are read straight on, through the table's end: from place 150, 200
  // tokens reach place 350 = 191 + 159.
  data->Reset(20240611);
  for (int i = 0; i < 150; ++i) data->get_airrand_token();
  std::vector<UInt8> open(200, 255);
  filled.assign(open.size(), -1);
  run = data->take_tokens();
  run.fill(open.data(), static_cast<SInt32>(open.size()), filled.data());
  data->return_tokens(run);
  for (size_t j = 0; j < open.size(); ++j) EXPECT_EQ(filled[j], one_by_one[150 + j]) << j;
  EXPECT_EQ(data->get_airrand_token(), one_by_one[350]);
}

TEST(RandomData, ResetWithAStuckSeedDoesNotHang) {
  // Seeds 0 and 2^31 − 1 leave the generator on a value above the accepted range for ever.
  RIP::RRandomData* data = RIP::RRandomData::instance();
  for (SInt32 seed : {0, 0x7FFFFFFF, -0x7FFFFFFF}) {
    data->Reset(seed);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(data->get_airrand_token(), 16384) << seed;
  }
  data->Reset(1);
  EXPECT_EQ(data->get_airrand_token(), 5461);
}

namespace {
struct TablelessData : RIP::RRandomData {
  TablelessData() { release(); }
};
}  // namespace

TEST(RandomData, WithoutATableDrawsAnswerTheNeutralHalf) {
  TablelessData data;
  EXPECT_EQ(data.get_airrand_token(), RIP::RRandomData::kNeutralToken);
  EXPECT_EQ(data.get_airrand_token(), 16384);
  // A later rebuild brings the tokens back.
  data.Reset(1);
  EXPECT_EQ(data.get_airrand_token(), 5461);
}

TEST(RasterInterface, OpacityAndCoordinateHook) {
  IRIP* rip = RIP_instance();
  rip->SetFloatCombineOpacity(0xBEEF);
  EXPECT_EQ(rip->GetFloatCombineOpacity(), 0xBEEF);
  // No hook: nothing happens.
  IRIP::set_combine_coords = nullptr;
  rip->SetCombineCoordinates(3, 4);
  static SInt32 seen_x = 0, seen_y = 0;
  IRIP::set_combine_coords = [](SInt32 x, SInt32 y) {
    seen_x = x;
    seen_y = y;
  };
  rip->SetCombineCoordinates(-12, 345678);
  EXPECT_EQ(seen_x, -12);
  EXPECT_EQ(seen_y, 345678);
  IRIP::set_combine_coords = nullptr;
}
