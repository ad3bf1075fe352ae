// The resource stream and byte order inputs the fuzzers keep as regressions, read through the same entry
// points as the fuzz targets.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fuzz/byte_swapper_input.h"
#include "fuzz/regressions.h"
#include "fuzz/resource_stream_input.h"

namespace {

TEST(FuzzRegressions, ResourceStreams) {
  // Records found by each input: its own search, then the area's first record.
  const std::map<std::string, int> found = {{"two-records-with-names-and-padding.bin", 2},
                                            {"record-length-1-then-a-record.bin", 0},
                                            {"data-size-beyond-the-stream.bin", 0},
                                            {"name-length-byte-beyond-the-name.bin", 2},
                                            {"strk-count-3-size-66.bin", 2}};
  const auto inputs = fuzz::RegressionInputs("resource_stream");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    const std::vector<uint8_t> data = fuzz::ReadBytes(path);
    const fuzz::ResourceSearchResult result = fuzz::SearchResourceInput(data.data(), data.size());
    EXPECT_TRUE(result.stream_usable) << path;
    EXPECT_TRUE(result.within_stream) << path;
    EXPECT_TRUE(result.name_within) << path;
    if (const auto it = found.find(path.filename().string()); it != found.end()) {
      EXPECT_EQ(result.found, it->second) << path;
    }
  }
}

TEST(FuzzRegressions, ByteSwaps) {
  const auto inputs = fuzz::RegressionInputs("byte_swapper");
  EXPECT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    const std::vector<uint8_t> data = fuzz::ReadBytes(path);
    const fuzz::ByteSwapResult result = fuzz::SwapBytesInput(data.data(), data.size());
    EXPECT_TRUE(result.permutation) << path;
    // Only the index past the table converts nothing.
    EXPECT_EQ(result.changed, path.filename() != "index-past-the-table.bin") << path;
  }
}

}  // namespace
